/*
 * Lists a folder's pictures as empty cells at once and then decodes them one by one, each from its
 * own zero-delay timer. Load() fills m_queue and starts the chain; LoadNext() takes one file, sets
 * its icon and schedules itself again until the queue is empty, then emits Loaded(). A generation
 * number ties each chain to the Load() that began it.
 */
#include "backgrounds/TThumbnailGrid.h"

#include "codecs/Picture.h"
#include "common/Error.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

namespace tessaria {

TThumbnailGrid::TThumbnailGrid(int thumbnailWidth, QWidget* parent) : QListWidget(parent), m_thumbWidth(thumbnailWidth)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(thumbnailWidth, thumbnailWidth * 3 / 4));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(4);
}

QStringList TThumbnailGrid::PictureFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.png"}, QDir::Files,
                                  QDir::Name | QDir::IgnoreCase);
}

void TThumbnailGrid::Load(const QString& folder)
{
    clear();
    m_folder = folder;
    m_queue = PictureFiles(folder);
    // A second Load() while a timer is pending makes that timer stale; otherwise two chains would
    // drain the same queue.
    const int generation = ++m_generation;
    // Every file gets its place at once, so positions match the file list even when a
    // picture cannot be read; the pictures follow one per event-loop turn.
    for (const QString& f : m_queue) {
        auto* item = new QListWidgetItem(QString(), this);
        item->setToolTip(f);
        item->setData(Qt::UserRole, folder + '/' + f);
        item->setSizeHint(QSize(m_thumbWidth + 8, m_thumbWidth * 3 / 4 + 8));
    }
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            LoadNext();
    });
}

void TThumbnailGrid::LoadNext()
{
    if (m_queue.isEmpty()) {
        emit Loaded();
        return;
    }
    // Must be worked out before takeFirst(): with 10 cells and 7 files still queued, the next
    // picture belongs to cell 3.
    const int index = count() - static_cast<int>(m_queue.size());
    const QString file = m_queue.takeFirst();
    try {
        const TBitmap32 t = LoadThumbnail((m_folder + '/' + file).toStdString(), m_thumbWidth, m_thumbWidth * 3 / 4);
        const QImage img(reinterpret_cast<const uchar*>(t.Bits()), t.Width(), t.Height(), t.Width() * 4,
                         QImage::Format_RGB32);
        // The QImage only borrows the pixels of t, which dies with this block, hence the copy.
        if (QListWidgetItem* it = item(index))
            it->setIcon(QIcon(QPixmap::fromImage(img.copy())));
    } catch (const Error&) {
        // An unreadable picture keeps an empty place; choosing it reports the error.
    }
    // Also scheduled after the last file, so Loaded() comes one turn after Loading() has turned
    // false.
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            LoadNext();
    });
}

QString TThumbnailGrid::CurrentPath() const
{
    const QListWidgetItem* it = currentItem();
    return it ? it->data(Qt::UserRole).toString() : QString();
}

} // namespace tessaria
