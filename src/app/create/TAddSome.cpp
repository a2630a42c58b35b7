#include "create/TAddSome.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/TPhotoGrid.h"
#include "shell/AppFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <thread>

namespace tessaria {

// ---------------------------------------------------------------------------- Settings
TSetupCollage::TSetupCollage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSetupCollage"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_preset = new QComboBox(this);
    m_preset->setObjectName(QStringLiteral("CollagePreset"));
    for (const char* p : kAutoCollagePresets)
        m_preset->addItem(QString::fromLatin1(p));
    form->addRow(QStringLiteral("Presets"), m_preset);
    auto spin = [this](const char* name, int max, int value) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(1, max);
        s->setValue(value);
        return s;
    };
    m_canvasPole = spin("CanvasPole", 150, 20);
    m_photoPole = spin("PhotoPole", 150, 20);
    form->addRow(QStringLiteral("Canvas spacing"), m_canvasPole);
    form->addRow(QStringLiteral("Spacing between photos"), m_photoPole);
    outer->addLayout(form);

    auto* location = new QGroupBox(QStringLiteral("Location"), this);
    auto* lf = new QFormLayout(location);
    m_randPos = new QCheckBox(QStringLiteral("Enable random location"), location);
    m_randPos->setObjectName(QStringLiteral("RandPos"));
    m_posAmp = spin("PosAmp", 150, 20);
    lf->addRow(m_randPos);
    lf->addRow(QStringLiteral("Amplitude from 1 to..."), m_posAmp);
    outer->addWidget(location);
    auto* angle = new QGroupBox(QStringLiteral("Angle"), this);
    auto* af = new QFormLayout(angle);
    m_randAngle = new QCheckBox(QStringLiteral("Enable random angle"), angle);
    m_randAngle->setObjectName(QStringLiteral("RandAngle"));
    m_angleAmp = spin("AngleAmp", 100, 15);
    af->addRow(m_randAngle);
    af->addRow(QStringLiteral("Amplitude from 1 to..."), m_angleAmp);
    outer->addWidget(angle);

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("\u041E\u041A"), this); // "ОК"
    ok->setDefault(true);
    row->addWidget(ok);
    outer->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_randPos, &QCheckBox::toggled, this, &TSetupCollage::FollowChecks);
    connect(m_randAngle, &QCheckBox::toggled, this, &TSetupCollage::FollowChecks);
    connect(m_preset, &QComboBox::currentIndexChanged, this, [this](int index) {
        TAutoCollageSettings s = Settings();
        ApplyAutoCollagePreset(index, s);
        SetSettings(s);
    });
    FollowChecks();
}

void TSetupCollage::FollowChecks()
{
    m_posAmp->setEnabled(m_randPos->isChecked());
    m_angleAmp->setEnabled(m_randAngle->isChecked());
}

TAutoCollageSettings TSetupCollage::Settings() const
{
    return TAutoCollageSettings{m_canvasPole->value(), m_photoPole->value(), m_randPos->isChecked(),
                                m_posAmp->value(),     m_randAngle->isChecked(), m_angleAmp->value()};
}

void TSetupCollage::SetSettings(const TAutoCollageSettings& s)
{
    m_canvasPole->setValue(s.CanvasPole);
    m_photoPole->setValue(s.PhotoPole);
    m_randPos->setChecked(s.RandPos);
    m_posAmp->setValue(s.PosAmp);
    m_randAngle->setChecked(s.RandAngle);
    m_angleAmp->setValue(s.AngleAmp);
    FollowChecks();
}

// ---------------------------------------------------------------------------- Favourites
TFavor::TFavor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFavor"));
    setWindowTitle(QStringLiteral("Favorite Folders"));
    auto* outer = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("FVL"));
    outer->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    auto* load = new QPushButton(QStringLiteral("Load this folder"), this);
    load->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    row->addStretch();
    row->addWidget(load);
    row->addWidget(close);
    outer->addLayout(row);
    auto choose = [this] {
        const QListWidgetItem* it = m_list->currentItem();
        if (!it || it->text().trimmed().isEmpty())
            return; // nothing chosen, or an empty line
        emit FolderChosen(it->text());
    };
    connect(load, &QPushButton::clicked, this, choose);
    connect(m_list, &QListWidget::itemDoubleClicked, this, choose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 300);
}

void TFavor::SetFolders(const std::vector<std::string>& folders)
{
    m_list->clear();
    for (const std::string& f : folders)
        m_list->addItem(QString::fromStdString(f));
}

// ---------------------------------------------------------------------------- Please wait
TGenWait::TGenWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGenWait"));
    setWindowTitle(QStringLiteral("Please wait..."));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("Making the collage..."), this));
    m_bar = new QProgressBar(this);
    m_bar->setMinimumWidth(320);
    outer->addWidget(m_bar);
}

// ---------------------------------------------------------------------------- the dialog
namespace {

// Places a user looks for photos in: home, pictures, desktop, the samples, mounted media.
void FillPlaces(QListWidget* places)
{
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
        if (v.isValid() && v.isReady() &&
            (root.startsWith("/media/") || root.startsWith("/mnt/") || root.startsWith("/run/media/")))
            add(v.displayName(), root);
    }
    add(QStringLiteral("Computer"), QStringLiteral("/"));
}

} // namespace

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
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(left);
    m_tree->setObjectName(QStringLiteral("Directa"));
    m_tree->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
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
        if (i < 2)
            m_status[i]->setFixedWidth(widths[i]);
        stb->addWidget(m_status[i], i == 2 ? 1 : 0);
    }
    outer->addWidget(stb);

    m_setup = new TSetupCollage(this);
    m_favor = new TFavor(this);

    connect(moveButtons[0], &QPushButton::clicked, this, [this] { AddSelected(); });
    connect(moveButtons[1], &QPushButton::clicked, this, &TAddSome::AddAll);
    connect(moveButtons[2], &QPushButton::clicked, this, &TAddSome::RemoveSelected);
    connect(moveButtons[3], &QPushButton::clicked, this, &TAddSome::RemoveAll);
    connect(settings, &QPushButton::clicked, m_setup, &QDialog::exec);
    connect(m_createIt, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(favAdd, &QPushButton::clicked, this, &TAddSome::AddFavorite);
    connect(favLoad, &QPushButton::clicked, this, [this] {
        m_favor->SetFolders(m_favorites);
        m_favor->exec();
    });
    connect(m_favor, &TFavor::FolderChosen, this, [this](const QString& folder) {
        ChooseFolder(folder);
        m_favor->accept();
    });
    connect(m_places, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { ChooseFolder(it->data(Qt::UserRole).toString()); });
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
    auto* del = new QShortcut(QKeySequence::Delete, m_photos, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &TAddSome::RemoveSelected);

    // The pictures folder when there is one, else home.
    QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    ChooseFolder(start);
    resize(900, 680);
    UpdateRecommendation();
}

QString TAddSome::Folder() const { return m_back->Folder(); }

void TAddSome::ChooseFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QString clean = QDir::cleanPath(folder);
    if (!QDir(clean).exists()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The folder \"%1\" does not exist.").arg(clean));
        return;
    }
    const QModelIndex index = m_model->index(clean);
    if (index.isValid()) {
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            m_tree->expand(up);
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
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

void TAddSome::CopyFrom(TPhotoGrid* source, int row)
{
    const std::vector<TPhotoGrid::TPhoto> chosen = source->Selected();
    if (chosen.empty())
        return;
    m_photos->Insert(chosen, row);
    if (!m_doubFiles->isChecked())
        source->RemoveSelected();
    UpdateRecommendation(); // at once, not only when the thumbnails are drawn
    ShowHint();
}

void TAddSome::AddSelected(int row) { CopyFrom(m_back, row); }

void TAddSome::AddAll()
{
    m_back->selectAll();
    CopyFrom(m_back, -1);
}

void TAddSome::RemoveSelected()
{
    m_photos->RemoveSelected();
    const int n = m_photos->count();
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

void TAddSome::UpdateRecommendation()
{
    const TRecommendation r = AutoCollageRecommendation(m_photos->count());
    m_status[2]->setText(QString::fromStdString(r.Text));
    m_createIt->setEnabled(r.Enabled);
    QFont f = m_createIt->font();
    f.setBold(r.Bold);
    m_createIt->setFont(f);
}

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
    m_favorites = ReadFavoriteFolders(m_favoritesPath);
    ShowHint();
}

void TAddSome::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowHint();
}

// ---------------------------------------------------------------------------- building
bool RunAutoCollage(TDocument& doc, const std::vector<std::string>& files, const TAutoCollageSettings& settings,
                    QWidget* parent, const std::function<void()>& repaint)
{
    const QString title = QStringLiteral("Make Auto Collage");
    auto letRepaint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    std::unique_ptr<TAutoCollageBuilder> builder;
    try {
        const uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        builder = std::make_unique<TAutoCollageBuilder>(doc, files, settings, seed, LoadPicture);
    } catch (const Error& e) {
        QMessageBox::warning(parent, title, QString::fromStdString(e.what()));
        return false;
    }
    builder->Start();
    repaint();
    TGenWait wait(parent);
    wait.Bar()->setRange(0, builder->Count() - 1);
    wait.Bar()->setValue(0);
    wait.show();
    letRepaint();
    QString failure;
    try {
        while (!builder->AllPlaced()) {
            while (!builder->NextReady()) {
                letRepaint();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            builder->PlaceNext();
            wait.Bar()->setValue(std::min(builder->Placed(), builder->Count() - 1));
            repaint();
            letRepaint();
        }
        wait.hide();
        builder->Finish([&] {
            repaint();
            letRepaint();
        });
    } catch (const Error& e) {
        failure = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("There is not enough memory to load the photos.");
    }
    wait.hide();
    repaint();
    if (!failure.isEmpty()) {
        QMessageBox::critical(parent, title, failure);
        return false;
    }
    return true;
}

} // namespace tessaria
