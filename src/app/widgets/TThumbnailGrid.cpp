/*
 * Puts an empty item in the list for each picture file, then has a loader decode the files and
 * queue each result to the window's thread, where it becomes the item's icon. A generation number,
 * raised by each load and carried by each result, tells late results of an earlier folder from
 * current ones. The pending count is changed on the window's thread, so it needs no lock.
 */
#include "widgets/TThumbnailGrid.h"

#include "backgrounds/Backgrounds.h"
#include "codecs/Picture.h"
#include "codecs/ThumbnailLoader.h"
#include "common/Error.h"
#include "view/QtBitmap.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <cmath>
#include <utility>

namespace tessaria {

TThumbnailGrid::TThumbnailGrid(int thumbnailWidth, QWidget* parent, int thumbnailHeight)
    : QListWidget(parent), m_thumbWidth(thumbnailWidth),
      m_thumbHeight(thumbnailHeight > 0 ? thumbnailHeight : thumbnailWidth * 3 / 4)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(thumbnailWidth, m_thumbHeight));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(4);
    setStyleSheet(QString::fromLatin1(kMarkedSelectionStyle));
}

QStringList TThumbnailGrid::PictureFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.png"}, QDir::Files,
                                  QDir::Name | QDir::IgnoreCase);
}

TThumbnailGrid::~TThumbnailGrid() = default; // the loader stops and waits before the items go

void TThumbnailGrid::Load(const QString& folder)
{
    // The old loader goes before the items it was filling; results it has already queued still
    // arrive and fail the generation test.
    m_loader.reset();
    clear();
    m_folder = folder;
    const QStringList files = PictureFiles(folder);
    const int generation = ++m_generation;
    // Every file gets its place at once, so positions match the file list even when a
    // picture cannot be read; the pictures follow as the workers finish them.
    std::vector<std::string> paths;
    for (const QString& f : files) {
        auto* item = new QListWidgetItem(QString(), this);
        item->setToolTip(QString::fromStdString(GalleryName(f.toStdString())));
        item->setData(Qt::UserRole, folder + '/' + f);
        item->setSizeHint(QSize(m_thumbWidth + 8, m_thumbHeight + 8));
        paths.push_back((folder + '/' + f).toStdString());
    }
    m_pending = static_cast<int>(paths.size());
    if (paths.empty()) {
        // An empty folder reports Loaded from the event loop, not from inside Load, so a caller
        // may connect to the signal after Load returns.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                emit Loaded();
        });
        return;
    }
    // Decodes at device pixels: a width of 100 at a screen ratio of 1.5 asks for 150.
    m_loader = std::make_unique<TThumbnailLoader>(
        std::move(paths), int(std::lround(m_thumbWidth * devicePixelRatioF())),
        int(std::lround(m_thumbHeight * devicePixelRatioF())),
        [this, generation](int index, TBitmap32 thumb, const std::string&) {
            // Shared ownership carries the pixels to the other thread without copying them.
            auto picture = std::make_shared<TBitmap32>(std::move(thumb));
            QMetaObject::invokeMethod(
                this,
                [this, generation, index, picture] {
                    if (generation != m_generation)
                        return;
                    // An unreadable picture keeps an empty place; choosing it reports the error.
                    if (!picture->Empty())
                        if (QListWidgetItem* it = item(index))
                            it->setIcon(ToIcon(*picture, QImage::Format_RGB32, devicePixelRatioF()));
                    // Unreadable pictures count too, otherwise Loaded would not come for a folder
                    // that holds one.
                    if (--m_pending == 0)
                        emit Loaded();
                },
                Qt::QueuedConnection);
        });
}

QString TThumbnailGrid::CurrentPath() const
{
    const QListWidgetItem* it = currentItem();
    return it ? it->data(Qt::UserRole).toString() : QString();
}

} // namespace tessaria
