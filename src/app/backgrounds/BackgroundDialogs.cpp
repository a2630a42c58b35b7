/*
 * Builds three modal choosers around thumbnail grids that read folders below the application's
 * own. The callers keep a dialog after it closes and read its grid and check boxes, so the grids
 * are filled when first needed and then keep their thumbnails and current row between showings. A
 * double click on a thumbnail accepts the dialog just as the OK button would.
 */
#include "backgrounds/BackgroundDialogs.h"

#include "backgrounds/Backgrounds.h"
#include "widgets/AppFolder.h"
#include "widgets/DialogButtons.h"
#include "widgets/TThumbnailGrid.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

namespace {
// Joins the two parts with no separator, so it relies on AppFolder() ending in one.
QString DataFolder(const char* relative) { return QString::fromStdString(AppFolder()) + QString::fromLatin1(relative); }

} // namespace

QString TAlbum::FolderOfTab(int tab)
{
    // The order must match the tab labels added in the constructor, because only the index links
    // them; the names themselves differ, as "Holidays" reads from Cards/Holiday. An index outside
    // 0 to 4, such as the -1 of a tab bar without a current tab, falls back to the first folder.
    static const char* folders[] = {"Cards/Nature", "Cards/Fantasy", "Cards/Holiday", "Cards/Abstro", "Cards/Simple"};
    return DataFolder(folders[tab < 0 || tab > 4 ? 0 : tab]);
}

TAlbum::TAlbum(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Backgrounds"));
    resize(600, 480);
    auto* layout = new QVBoxLayout(this);
    m_bcc = new QTabBar(this);
    for (const char* t : {"Nature", "Fantasy", "Holidays", "Abstraction", "Simple"})
        m_bcc->addTab(QString::fromLatin1(t));
    layout->addWidget(m_bcc);
    m_back = new TThumbnailGrid(105, this);
    layout->addWidget(m_back, 1);
    m_setProp = new QCheckBox(QStringLiteral("Fit to canvas size"), this);
    m_setProp->setChecked(true);
    m_blenda = new QCheckBox(QStringLiteral("Pale background"), this);
    m_textura = new QCheckBox(QStringLiteral("Texturize"), this);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_setProp);
    checks->addWidget(m_blenda);
    checks->addWidget(m_textura);
    layout->addLayout(checks);
    layout->addLayout(OkCancelRow(this, QStringLiteral("Close")));
    // Connected after the tabs are added, since adding the first tab already changes the current
    // index and would start a load during construction.
    connect(m_bcc, &QTabBar::currentChanged, this, [this](int tab) { m_back->Load(FolderOfTab(tab)); });
    connect(m_back, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TAlbum::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An empty grid means nothing has been loaded yet or the folder had no pictures, so an empty
    // folder is read again at the next showing.
    if (m_back->count() == 0)
        m_back->Load(FolderOfTab(m_bcc->currentIndex()));
}

TAlbum2::TAlbum2(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Albums"));
    resize(600, 480);
    auto* layout = new QVBoxLayout(this);
    m_view = new TThumbnailGrid(120, this);
    layout->addWidget(m_view, 1);
    m_setProp = new QCheckBox(QStringLiteral("Fit canvas size to album"), this);
    layout->addWidget(m_setProp);
    layout->addLayout(OkCancelRow(this, QStringLiteral("Cancel")));
    connect(m_view, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TAlbum2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_view->count() == 0)
        m_view->Load(DataFolder("Albums"));
}

TTextur::TTextur(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Texture"));
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);
    m_view = new TThumbnailGrid(80, this);
    layout->addWidget(m_view, 1);
    m_rtx = new QComboBox(this);
    for (const char* s : kTextureSizes)
        m_rtx->addItem(QString::fromLatin1(s));
    // Callers pass this index on as the size option, so the order of kTextureSizes carries
    // meaning.
    m_rtx->setCurrentIndex(2);
    layout->addWidget(m_rtx);
    layout->addLayout(OkCancelRow(this, QStringLiteral("Cancel")));
    connect(m_view, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    m_view->Load(DataFolder("Textures"));
}

void TTextur::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_view->count() == 0)
        m_view->Load(DataFolder("Textures"));
}

bool TTextur::HasChoice() const { return m_view->currentRow() >= 0; }

QString TTextur::ChosenPath() const
{
    if (m_view->currentRow() >= 0)
        return m_view->CurrentPath();
    // Reads the folder itself instead of the grid, so a path is found even while thumbnails are
    // still loading. HasChoice() stays false in this case.
    const QStringList files = TThumbnailGrid::PictureFiles(DataFolder("Textures"));
    return files.isEmpty() ? QString() : DataFolder("Textures") + '/' + files.first();
}

} // namespace tessaria
