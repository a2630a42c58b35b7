// A grid of photo thumbnails for choosing the photos of a collage. Each thumbnail keeps its
// file's full path; thumbnails are made on worker threads and arrive while the window stays
// responsive. Thumbnails can be dragged from one grid and dropped on another.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QIcon>
#include <QtWidgets/QListWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tessaria {

class TThumbnailLoader;

class TPhotoGrid : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 105;
    TPhotoGrid(QWidget* parent = nullptr);
    ~TPhotoGrid() override;

    // Clears the grid and fills it with the folder's "*.bmp;*.jpg;*.jpeg;*.gif" in name order.
    void Load(const QString& folder);
    const QString& Folder() const { return m_folder; }
    static QStringList PhotoFiles(const QString& folder);

    struct TPhoto {
        QString Path;
        QIcon Icon; // null while the thumbnail is still being made
    };
    // Inserts copies at `row` (the end when outside the grid); thumbnails still missing are made.
    void Insert(const std::vector<TPhoto>& photos, int row = -1);
    // The selected thumbnails, in the order they were selected.
    std::vector<TPhoto> Selected() const;
    std::vector<TPhoto> All() const;
    QStringList Paths() const;
    // Removes the selected thumbnails; returns how many.
    int RemoveSelected();
    void RemoveAll();
    // Whether thumbnails are still being made.
    bool Loading() const { return m_pending > 0; }

    // Drops: only thumbnails dragged from a photo grid are taken.
    void SetDropHandler(std::function<void(TPhotoGrid* source, int row)> f) { m_onDrop = std::move(f); }
    // Called (queued, at most once per paint) after thumbnails were painted.
    void SetPaintedHandler(std::function<void()> f) { m_onPainted = std::move(f); }
    void NotePainted();

signals:
    void Loaded();

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;

private:
    QListWidgetItem* MakeItem(const TPhoto& photo);
    void MakeThumbnails(const std::vector<std::pair<qint64, QString>>& wanted);
    qint64 IdOf(const QListWidgetItem* item) const;
    QString m_folder;
    int m_pending = 0;
    qint64 m_nextId = 1;
    int m_generation = 0;
    QHash<qint64, QListWidgetItem*> m_items; // by id; removed items leave
    std::vector<std::unique_ptr<TThumbnailLoader>> m_loaders;
    std::function<void(TPhotoGrid*, int)> m_onDrop;
    std::function<void()> m_onPainted;
    bool m_paintQueued = false;
};

} // namespace tessaria
