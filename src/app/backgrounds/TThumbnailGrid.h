// A grid of thumbnails of a data folder's pictures, filled one picture per event-loop turn so
// the window stays responsive; the position of a thumbnail indexes the sorted file list.
#pragma once
#include <QtCore/QStringList>
#include <QtWidgets/QListWidget>

namespace tessaria {

class TThumbnailGrid : public QListWidget {
    Q_OBJECT
public:
    TThumbnailGrid(int thumbnailWidth, QWidget* parent = nullptr);
    // Clears the grid and starts loading the pictures of `folder` in name order.
    void Load(const QString& folder);
    const QString& Folder() const { return m_folder; }
    // The chosen picture's path, or empty.
    QString CurrentPath() const;
    int CurrentPosition() const { return currentRow(); }
    bool Loading() const { return !m_queue.isEmpty(); }
    // The picture files of a folder, as the grid lists them.
    static QStringList PictureFiles(const QString& folder);

signals:
    void Loaded();

private:
    void LoadNext();
    int m_thumbWidth;
    QString m_folder;
    QStringList m_queue;
    int m_generation = 0;
};

} // namespace tessaria
