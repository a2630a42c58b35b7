/*
 * Shows picture files as thumbnails, fills in their icons as worker threads deliver them, and lets
 * photos be dragged to another grid. Load and Insert create the items at once, give each a unique
 * id and pass those without an icon to a TThumbnailLoader, whose results return as queued calls
 * that look the item up by id. A generation number tells results of an earlier Load from current
 * ones, and m_pending counts down to the Loaded signal. The order of selection is stored on the
 * items, and painting is noticed through the item delegate.
 */
#include "create/TPhotoGrid.h"

#include "backgrounds/Backgrounds.h"
#include "codecs/ThumbnailLoader.h"
#include "files/NameFilters.h"
#include "view/QtBitmap.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QStyledItemDelegate>

#include <cmath>

namespace tessaria {

namespace {

constexpr const char* kThumbnailMime = "application/x-tessaria-thumbnails";
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kOrderRole = Qt::UserRole + 2; // when the item was selected

// Tells the grid when it paints thumbnails.
class TPaintNotice : public QStyledItemDelegate {
public:
    explicit TPaintNotice(TPhotoGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        m_grid->NotePainted();
    }

private:
    TPhotoGrid* m_grid;
};

// Shared by all grids and only counting up, so a later selection sorts after an earlier one.
qint64 g_selectionClock = 0;

} // namespace

TPhotoGrid::TPhotoGrid(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kThumbWidth, kThumbWidth * 3 / 4));
    setGridSize(QSize(kThumbWidth + 14, kThumbWidth * 3 / 4 + fontMetrics().height() + 16));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Relies on MakeItem giving each item the same size hint.
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new TPaintNotice(this));
    // Newly selected items get the next number and deselected ones lose theirs: selecting A, then
    // adding C, then B numbers them 1, 2, 3. An item that stays selected keeps its number.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        for (QListWidgetItem* it : selectedItems())
            if (!it->data(kOrderRole).isValid())
                it->setData(kOrderRole, ++g_selectionClock);
        for (int i = 0; i < count(); ++i)
            if (!item(i)->isSelected() && item(i)->data(kOrderRole).isValid())
                item(i)->setData(kOrderRole, QVariant());
    });
}

// The loaders' callbacks use `this`, so the loaders go while the grid is still whole.
TPhotoGrid::~TPhotoGrid() { m_loaders.clear(); }

QStringList TPhotoGrid::PhotoFiles(const QString& folder)
{
    // QDir takes an empty path for the working directory, whose pictures must not be listed here.
    if (folder.isEmpty())
        return {};
    // Every picture type the loader reads, not only BMP, JPEG and GIF.
    return QDir(folder).entryList(PhotoPatterns(), QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
}

// The item belongs to no list yet: the caller has to insert it, as m_items already points to it.
QListWidgetItem* TPhotoGrid::MakeItem(const TPhoto& photo)
{
    auto* it = new QListWidgetItem(QFileInfo(photo.Path).fileName());
    it->setData(Qt::UserRole, photo.Path);
    it->setToolTip(photo.Path);
    it->setSizeHint(QSize(kThumbWidth + 10, kThumbWidth * 3 / 4 + fontMetrics().height() + 12));
    const qint64 id = m_nextId++;
    it->setData(kIdRole, id);
    if (!photo.Icon.isNull())
        it->setIcon(photo.Icon);
    m_items.insert(id, it);
    return it;
}

qint64 TPhotoGrid::IdOf(const QListWidgetItem* item) const { return item->data(kIdRole).toLongLong(); }

void TPhotoGrid::Load(const QString& folder)
{
    // Results queued by the old loaders may still arrive; the new generation makes them ignored,
    // so m_pending can restart from zero.
    m_loaders.clear();
    m_pending = 0;
    ++m_generation;
    RemoveAll();
    m_folder = folder;
    std::vector<TPhoto> photos;
    for (const QString& f : PhotoFiles(folder))
        photos.push_back({QDir(folder).filePath(f), QIcon()});
    Insert(photos);
    // Without photos no thumbnail counts down, so Loaded is sent from here, queued to come after
    // Load has returned. A newer Load in between cancels it.
    if (photos.empty())
        QTimer::singleShot(0, this, [this, g = m_generation] {
            if (g == m_generation)
                emit Loaded();
        });
}

void TPhotoGrid::Insert(const std::vector<TPhoto>& photos, int row)
{
    if (row < 0 || row > count())
        row = count();
    std::vector<std::pair<qint64, QString>> wanted;
    for (const TPhoto& p : photos) {
        QListWidgetItem* it = MakeItem(p);
        // Advancing the row keeps the given order: three photos inserted at 2 land on rows 2, 3
        // and 4.
        insertItem(row++, it);
        if (p.Icon.isNull())
            wanted.emplace_back(IdOf(it), p.Path);
    }
    if (!wanted.empty())
        MakeThumbnails(wanted);
}

void TPhotoGrid::MakeThumbnails(const std::vector<std::pair<qint64, QString>>& wanted)
{
    std::vector<std::string> paths;
    std::vector<qint64> ids;
    for (const auto& [id, path] : wanted) {
        ids.push_back(id);
        paths.push_back(path.toStdString());
    }
    m_pending += int(ids.size());
    const int generation = m_generation;
    QPointer<TPhotoGrid> self(this);
    // Sizes are in device pixels: at a ratio of 1.5 the 105 x 78 thumbnail is made as 158 x 117,
    // 78 being 105 * 3 / 4 in whole numbers.
    m_loaders.push_back(std::make_unique<TThumbnailLoader>(
        std::move(paths), int(std::lround(kThumbWidth * devicePixelRatioF())),
        int(std::lround(kThumbWidth * 3 / 4 * devicePixelRatioF())),
        [this, self, ids, generation](int index, TBitmap32 thumb, const std::string&) {
            // The shared pointer lets the queued call carry the pixels without copying them; the
            // icon is then set on the grid's own thread.
            auto picture = std::make_shared<TBitmap32>(std::move(thumb));
            const qint64 id = ids[size_t(index)];
            QMetaObject::invokeMethod(
                this,
                [this, generation, id, picture] {
                    // Returns before the count, because m_pending now belongs to a newer Load.
                    if (generation != m_generation)
                        return;
                    // An unreadable picture keeps an empty thumbnail; building the collage reports it.
                    if (QListWidgetItem* it = m_items.value(id, nullptr); it && !picture->Empty())
                        it->setIcon(ToIcon(*picture, QImage::Format_RGB32, devicePixelRatioF()));
                    // Removed items and unreadable pictures count too, otherwise Loaded would not
                    // come.
                    if (--m_pending == 0)
                        emit Loaded();
                },
                Qt::QueuedConnection);
        },
        0));
}

std::vector<TPhotoGrid::TPhoto> TPhotoGrid::Selected() const
{
    QList<QListWidgetItem*> items = selectedItems();
    std::stable_sort(items.begin(), items.end(), [](const QListWidgetItem* a, const QListWidgetItem* b) {
        return a->data(kOrderRole).toLongLong() < b->data(kOrderRole).toLongLong();
    });
    std::vector<TPhoto> out;
    for (const QListWidgetItem* it : items)
        out.push_back({it->data(Qt::UserRole).toString(), it->icon()});
    return out;
}

std::vector<TPhotoGrid::TPhoto> TPhotoGrid::All() const
{
    std::vector<TPhoto> out;
    for (int i = 0; i < count(); ++i)
        out.push_back({item(i)->data(Qt::UserRole).toString(), item(i)->icon()});
    return out;
}

QStringList TPhotoGrid::Paths() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->data(Qt::UserRole).toString();
    return out;
}

int TPhotoGrid::RemoveSelected()
{
    const QList<QListWidgetItem*> items = selectedItems();
    for (QListWidgetItem* it : items) {
        // The id is read before the item is deleted; a thumbnail arriving later then finds no
        // item.
        m_items.remove(IdOf(it));
        delete it;
    }
    return int(items.size());
}

void TPhotoGrid::RemoveAll()
{
    m_items.clear();
    clear();
}

// The delegate calls this for each thumbnail painted. The flag folds those calls into one queued
// run of the handler, outside painting, where the handler is checked again as it may have been
// replaced meanwhile.
void TPhotoGrid::NotePainted()
{
    if (m_paintQueued || !m_onPainted)
        return;
    m_paintQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_paintQueued = false;
        if (m_onPainted)
            m_onPainted();
    });
}

QStringList TPhotoGrid::mimeTypes() const { return {QString::fromLatin1(kThumbnailMime)}; }

void TPhotoGrid::startDrag(Qt::DropActions)
{
    if (selectedItems().isEmpty())
        return;
    auto* mime = new QMimeData;
    // The format only marks the drag; the receiver gets the photos by asking the source grid.
    mime->setData(QString::fromLatin1(kThumbnailMime), QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const std::vector<TPhoto> chosen = Selected();
    if (!chosen.front().Icon.isNull())
        drag->setPixmap(chosen.front().Icon.pixmap(iconSize() / 2));
    drag->exec(Qt::CopyAction);
}

void TPhotoGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_onDrop && event->mimeData()->hasFormat(QString::fromLatin1(kThumbnailMime)) &&
        qobject_cast<TPhotoGrid*>(event->source()) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPhotoGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_onDrop && qobject_cast<TPhotoGrid*>(event->source()) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPhotoGrid::dropEvent(QDropEvent* event)
{
    auto* source = qobject_cast<TPhotoGrid*>(event->source());
    if (!m_onDrop || !source || source == this) {
        event->ignore();
        return;
    }
    // The grid inserts nothing itself: the handler gets the source and the row under the pointer,
    // or the end when dropped on free space.
    const QListWidgetItem* under = itemAt(event->position().toPoint());
    event->acceptProposedAction();
    m_onDrop(source, under ? row(under) : count());
}

} // namespace tessaria
