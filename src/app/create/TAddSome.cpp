/*
 * Lets the user gather photos for an automatic collage: the upper grid shows one folder, the lower
 * one holds the photos chosen. Places and favourites go through ChooseFolder, which selects the
 * folder in the tree, and a new current folder in the tree is loaded into the upper grid. Buttons
 * and drops share CopyFrom, which fills the lower grid and, unless duplicates are enabled, empties
 * the upper one of the same photos. The advice text, the create button and the hint then follow
 * the lower grid's count. Photos and Settings hand out the result.
 */
#include "create/TAddSome.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/TPhotoGrid.h"
#include "widgets/AppFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtGui/QFileSystemModel>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <thread>

namespace tessaria {

// ---------------------------------------------------------------------------- the dialog
namespace {

// Places a user looks for photos in: home, pictures, desktop, the samples, mounted media.
void FillPlaces(QListWidget* places)
{
    // Empty paths, missing folders and paths already listed are skipped. Paths are compared as
    // text and the first name wins: a desktop location equal to the home folder leaves just
    // "Home".
    auto add = [places](const QString& name, const QString& path) {
        if (path.isEmpty() || !QDir(path).exists())
            return;
        for (int i = 0; i < places->count(); ++i)
            if (places->item(i)->data(Qt::UserRole).toString() == path)
                return;
        auto* it = new QListWidgetItem(name, places);
        it->setData(Qt::UserRole, path);
        it->setToolTip(path);
    };
    add(QStringLiteral("Home"), QDir::homePath());
    add(QStringLiteral("Pictures"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    add(QStringLiteral("Desktop"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    add(QStringLiteral("Samples"), QString::fromStdString(AppFolder()) + QStringLiteral("Samples"));
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        // Volumes mounted elsewhere, such as /boot, are left out; their folders can still be
        // reached through "Computer".
        if (v.isValid() && v.isReady() &&
            (root.startsWith("/media/") || root.startsWith("/mnt/") || root.startsWith("/run/media/")))
            add(v.displayName(), root);
    }
    add(QStringLiteral("Computer"), QStringLiteral("/"));
}

} // namespace

// Picks the top folder the tree shows for a given folder: home, a mounted medium or "/". It
// compares text, so it expects a cleaned absolute path. With a medium mounted at /media/usb,
// /media/usb/trip gives /media/usb, while /etc gives "/".
QString TreeRootFor(const QString& folder)
{
    const QString home = QDir::homePath();
    const auto within = [&folder](const QString& root) {
        // The added slash keeps neighbours apart: /home/u2 starts with /home/u but not with
        // /home/u/. A root that already ends in a slash is used as it is, so "/" does not turn
        // into "//".
        return folder == root || folder.startsWith(root.endsWith('/') ? root : root + '/');
    };
    if (within(home))
        return home;
    // A mounted medium shows from its own top.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString top = v.rootPath();
        if (top != QLatin1String("/") && within(top) &&
            (top.startsWith("/media/") || top.startsWith("/mnt/") || top.startsWith("/run/media/")))
            return top;
    }
    return QStringLiteral("/");
}

TAddSome::TAddSome(const std::string& favorites, QWidget* parent) : QDialog(parent), m_favoritesPath(favorites)
{
    setObjectName(QStringLiteral("TAddSome"));
    setWindowTitle(QStringLiteral("Make Auto Collage"));
    auto* outer = new QVBoxLayout(this);

    // Folders on the left, the folder's photos on the right.
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    m_places = new QListWidget(left);
    m_places->setObjectName(QStringLiteral("DCB"));
    m_places->setMaximumHeight(130);
    FillPlaces(m_places);
    ll->addWidget(m_places);
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The model covers the whole file system; what the tree shows of it is set apart from this, by
    // the view's root index. ChooseFolder can therefore move the top without a new model.
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(left);
    m_tree->setObjectName(QStringLiteral("Directa"));
    m_tree->setModel(m_model);
    // Column 0 holds the folder's name; the model's other columns are hidden.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    // The tree starts at the home folder: the system's own folders stay out of sight until
    // "Computer" is chosen among the places.
    m_tree->setRootIndex(m_model->index(QDir::homePath()));
    m_tree->header()->hide();
    ll->addWidget(m_tree, 1);
    auto* favRow = new QHBoxLayout;
    favRow->addWidget(new QLabel(QStringLiteral("Favorites:"), left));
    auto* favAdd = new QPushButton(QStringLiteral("Add"), left);
    favAdd->setObjectName(QStringLiteral("FavAdd"));
    favAdd->setToolTip(QStringLiteral("Add folder to Favorites"));
    auto* favLoad = new QPushButton(QStringLiteral("Load"), left);
    favLoad->setObjectName(QStringLiteral("FavLoad"));
    favLoad->setToolTip(QStringLiteral("Load folder from Favorites"));
    favRow->addWidget(favAdd);
    favRow->addWidget(favLoad);
    favRow->addStretch();
    ll->addLayout(favRow);
    m_back = new TPhotoGrid(split);
    m_back->setObjectName(QStringLiteral("Back"));
    m_back->setDragEnabled(true);
    // The upper grid only gives photos and the lower one only accepts them, so dragging works in
    // one direction.
    m_back->setDragDropMode(QAbstractItemView::DragOnly);
    split->addWidget(left);
    split->addWidget(m_back);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({230, 620});
    outer->addWidget(split, 3);

    auto* moves = new QHBoxLayout;
    const char* moveTexts[] = {"Add selected", "Add all photos", "Remove selected", "Remove all photos"};
    QPushButton* moveButtons[4];
    for (int i = 0; i < 4; ++i) {
        moveButtons[i] = new QPushButton(QString::fromLatin1(moveTexts[i]), this);
        moves->addWidget(moveButtons[i]);
    }
    moves->addStretch();
    m_doubFiles = new QCheckBox(QStringLiteral("Enable to duplicate files"), this);
    m_doubFiles->setObjectName(QStringLiteral("DoubFiles"));
    moves->addWidget(m_doubFiles);
    outer->addLayout(moves);

    m_photos = new TPhotoGrid(this);
    m_photos->setObjectName(QStringLiteral("CollagePhotos"));
    m_photos->setAcceptDrops(true);
    m_photos->setDragDropMode(QAbstractItemView::DropOnly);
    m_photos->setContextMenuPolicy(Qt::CustomContextMenu);
    outer->addWidget(m_photos, 2);
    // A child of the viewport that belongs to no layout, so it floats over the empty grid and
    // ShowHint has to place it. Clicks pass through it to the grid.
    m_hint = new QLabel(QStringLiteral("Drag photos for your collage to this panel"), m_photos->viewport());
    m_hint->setObjectName(QStringLiteral("Hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont hf = m_hint->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    m_hint->setFont(hf);
    m_hint->setStyleSheet(QStringLiteral("color: gray"));

    auto* bottom = new QHBoxLayout;
    auto* settings = new QPushButton(QStringLiteral("Settings"), this);
    m_createIt = new QPushButton(QStringLiteral("Make new collage"), this);
    m_createIt->setObjectName(QStringLiteral("CreateIt"));
    m_createIt->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {settings, m_createIt, close})
        b->setAutoDefault(false);
    bottom->addWidget(settings);
    bottom->addStretch();
    bottom->addWidget(m_createIt);
    bottom->addWidget(close);
    outer->addLayout(bottom);

    auto* stb = new QStatusBar(this);
    stb->setObjectName(QStringLiteral("STB"));
    stb->setSizeGripEnabled(false);
    const char* statusTexts[3] = {"You may drag photos using mouse", "No photos selected", "Add photos..."};
    const int widths[3] = {250, 175, 50};
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel(QString::fromLatin1(statusTexts[i]), stb);
        m_status[i]->setMinimumWidth(widths[i]);
        // The first two fields keep a fixed width; the third has a minimum only and stretches over
        // the rest of the bar.
        if (i < 2)
            m_status[i]->setFixedWidth(widths[i]);
        stb->addWidget(m_status[i], i == 2 ? 1 : 0);
    }
    outer->addWidget(stb);

    // Created once and kept as a member, because Settings asks it for the values after its own
    // window has closed.
    m_setup = new TSetupCollage(this);
    m_favor = new TFavor(this);

    // The lambda matters: clicked carries a bool, which a direct connection would pass to
    // AddSelected as the row.
    connect(moveButtons[0], &QPushButton::clicked, this, [this] { AddSelected(); });
    connect(moveButtons[1], &QPushButton::clicked, this, &TAddSome::AddAll);
    connect(moveButtons[2], &QPushButton::clicked, this, &TAddSome::RemoveSelected);
    connect(moveButtons[3], &QPushButton::clicked, this, &TAddSome::RemoveAll);
    connect(settings, &QPushButton::clicked, m_setup, &QDialog::exec);
    connect(m_createIt, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(favAdd, &QPushButton::clicked, this, &TAddSome::AddFavorite);
    connect(favLoad, &QPushButton::clicked, this, [this] {
        // Handed over at each opening, because AddFavorite may have lengthened the list since the
        // last one.
        m_favor->SetFolders(m_favorites);
        m_favor->exec();
    });
    connect(m_favor, &TFavor::FolderChosen, this, [this](const QString& folder) {
        ChooseFolder(folder);
        m_favor->accept();
    });
    connect(m_places, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { ChooseFolder(it->data(Qt::UserRole).toString()); });
    // setModel gives the view a new selection model, so this connection has to come after it.
    // Clicks in the tree and setCurrentIndex in ChooseFolder both arrive here, and the comparison
    // with Folder() avoids loading the same folder again.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        const QString path = m_model->filePath(index);
        if (!path.isEmpty() && path != m_back->Folder())
            m_back->Load(path);
    });
    // The tree fills in the background: once the folders round the current one are read, show it.
    connect(m_model, &QFileSystemModel::directoryLoaded, this,
            [this] { m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter); });
    m_photos->SetDropHandler([this](TPhotoGrid* source, int row) { CopyFrom(source, row); });
    m_photos->SetPaintedHandler([this] {
        // With no photos left, the status text and the hint are up to RemoveSelected and
        // RemoveAll.
        if (m_photos->count() == 0)
            return;
        m_status[1]->setText(QStringLiteral("There are %1 photos selected").arg(m_photos->count()));
        m_hint->hide();
        UpdateRecommendation();
    });
    // The view changed (a thumbnail came in, or it scrolled).
    auto viewChanged = [this] {
        m_status[1]->setText(QStringLiteral("There are  %1 photos selected").arg(m_photos->count() - 1));
    };
    connect(m_photos->model(), &QAbstractItemModel::rowsInserted, this, viewChanged);
    connect(m_photos->verticalScrollBar(), &QScrollBar::valueChanged, this, viewChanged);
    auto* popup = new QMenu(this);
    QAction* remove = popup->addAction(QStringLiteral("Удалить выделенные"));
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, &TAddSome::RemoveSelected);
    connect(m_photos, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& p) { popup->exec(m_photos->viewport()->mapToGlobal(p)); });
    // WidgetShortcut ties this shortcut to the lower grid having the focus itself.
    auto* del = new QShortcut(QKeySequence::Delete, m_photos, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &TAddSome::RemoveSelected);

    // The pictures folder when there is one, else home.
    QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // writableLocation may return an empty string or name a folder that does not exist; both cases
    // fall back to home.
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    // Comes after the connections, so selecting the folder in the tree already loads the upper
    // grid.
    ChooseFolder(start);
    resize(900, 680);
    UpdateRecommendation();
}

QString TAddSome::Folder() const { return m_back->Folder(); }

// Shows a folder in the tree and in the upper grid. An empty path is ignored and a missing folder
// is reported; in both cases the current folder stays.
void TAddSome::ChooseFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // The comparisons below are made on text, so the path is first brought to one form: /a/b/../c/
    // becomes /a/c.
    const QString clean = QDir::cleanPath(folder);
    if (!QDir(clean).exists()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The folder \"%1\" does not exist.").arg(clean));
        return;
    }
    const QString root = TreeRootFor(clean);
    // The top changes only when the folder lies under another one: going from home to a medium
    // moves it, going between two folders in home does not.
    if (m_model->filePath(m_tree->rootIndex()) != root)
        m_tree->setRootIndex(m_model->index(root));
    const QModelIndex index = m_model->index(clean);
    if (index.isValid()) {
        // Opens the ancestors so that the folder has a visible row to scroll to. The model reads
        // folders in the background, so rows may still shift; the directoryLoaded handler then
        // scrolls again.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            m_tree->expand(up);
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    // Needed where the tree sends no currentChanged: the index is invalid, or the folder was
    // already the current one.
    if (m_back->Folder() != clean)
        m_back->Load(clean); // when the tree did not already
}

std::vector<std::string> TAddSome::Photos() const
{
    std::vector<std::string> out;
    for (const QString& p : m_photos->Paths())
        out.push_back(p.toStdString());
    return out;
}

TAutoCollageSettings TAddSome::Settings() const { return m_setup->Settings(); }

// Works on the source's selection and does nothing when that is empty. The row comes from the
// drop, or from the caller when a button was pressed.
void TAddSome::CopyFrom(TPhotoGrid* source, int row)
{
    const std::vector<TPhotoGrid::TPhoto> chosen = source->Selected();
    if (chosen.empty())
        return;
    m_photos->Insert(chosen, row);
    // With duplicates off the photos move: they leave the source once they are inserted, so the
    // same entry cannot be added again from there. With the box checked they stay and can be added
    // repeatedly.
    if (!m_doubFiles->isChecked())
        source->RemoveSelected();
    UpdateRecommendation(); // at once, not only when the thumbnails are drawn
    ShowHint();
}

void TAddSome::AddSelected(int row) { CopyFrom(m_back, row); }

void TAddSome::AddAll()
{
    // CopyFrom works on the selection, so adding everything means selecting everything first. In
    // an empty folder nothing gets selected and CopyFrom returns at once.
    m_back->selectAll();
    CopyFrom(m_back, -1);
}

// Takes the selected photos out of the collage; they are not put back into the upper grid here.
void TAddSome::RemoveSelected()
{
    m_photos->RemoveSelected();
    const int n = m_photos->count();
    // Written here because the painted handler leaves the text alone once the grid is empty.
    m_status[1]->setText(n > 0 ? QStringLiteral("%1 photos selected").arg(n) : QStringLiteral("No photos selected"));
    UpdateRecommendation();
    ShowHint();
}

void TAddSome::RemoveAll()
{
    m_photos->RemoveAll();
    m_status[1]->setText(QStringLiteral("No photos selected"));
    UpdateRecommendation();
    ShowHint();
}

// Derives the advice, and whether the create button is enabled and bold, from the photo count
// alone. Call it after each change to the lower grid, or the button may keep the state of an
// earlier count.
void TAddSome::UpdateRecommendation()
{
    const TRecommendation r = AutoCollageRecommendation(m_photos->count());
    m_status[2]->setText(QString::fromStdString(r.Text));
    m_createIt->setEnabled(r.Enabled);
    QFont f = m_createIt->font();
    f.setBold(r.Bold);
    m_createIt->setFont(f);
}

// Fits the hint to the viewport's present size before deciding whether it shows, so it is also the
// method to call after a change of size.
void TAddSome::ShowHint()
{
    m_hint->setGeometry(m_photos->viewport()->rect());
    m_hint->setVisible(m_photos->count() == 0);
}

void TAddSome::AddFavorite()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return;
    m_favorites.push_back(folder.toStdString());
    try {
        // Writes the whole list, not just the new entry. A failure is shown with its reason, and
        // the confirmation below is then left out.
        WriteFavoriteFolders(m_favoritesPath, m_favorites);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
        return;
    }
    QMessageBox::information(this, windowTitle(), QStringLiteral("Selected folder has been added to Favorites."));
}

void TAddSome::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The file is read at each showing and replaces the list in memory, so changes made to it
    // while the dialog was hidden are picked up.
    m_favorites = ReadFavoriteFolders(m_favoritesPath);
    ShowHint();
}

// No layout manages the hint, so it has to be fitted to the viewport again after each resize.
void TAddSome::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowHint();
}

} // namespace tessaria
