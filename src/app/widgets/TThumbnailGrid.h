// A grid of thumbnails of a data folder's pictures, decoded on worker threads and shown as
// they arrive, so the window stays responsive; the position of a thumbnail indexes the sorted
// file list.
#pragma once
#include <QtCore/QStringList>
#include <QtWidgets/QListWidget>

#include <memory>

namespace tessaria {

class TThumbnailLoader;

// Marks the chosen thumbnail of a grid with a frame in the palette's highlight colour, which a
// plain selection tint over a picture does not show clearly.
inline constexpr const char* kMarkedSelectionStyle =
    "QListView::item:selected { border: 3px solid palette(highlight); border-radius: 3px;"
    " background: palette(highlight); color: palette(highlighted-text); }";

class TThumbnailGrid : public QListWidget {
    Q_OBJECT
public:
    // `thumbnailHeight` 0: three quarters of the width.
    TThumbnailGrid(int thumbnailWidth, QWidget* parent = nullptr, int thumbnailHeight = 0);
    ~TThumbnailGrid() override;
    // Clears the grid and starts loading the pictures of `folder` in name order.
    void Load(const QString& folder);
    const QString& Folder() const { return m_folder; }
    // The chosen picture's path, or empty.
    QString CurrentPath() const;
    int CurrentPosition() const { return currentRow(); }
    bool Loading() const { return m_pending > 0; }
    // The picture files of a folder, as the grid lists them.
    static QStringList PictureFiles(const QString& folder);

signals:
    void Loaded();

private:
    int m_thumbWidth;
    int m_thumbHeight;
    QString m_folder;
    int m_pending = 0;
    int m_generation = 0;
    std::unique_ptr<TThumbnailLoader> m_loader;
};

} // namespace tessaria
