// The Layers panel: the content layers, the top one first, each with a thumbnail and its kind;
// a click selects the layer on the canvas (and the canvas's selection shows here), a drag
// reorders, a hidden layer stays in the list greyed.
#pragma once
#include "document/Document.h"

#include <QtCore/QHash>
#include <QtGui/QIcon>
#include <QtWidgets/QListWidget>

namespace tessaria {

class TLayersPanel : public QListWidget {
    Q_OBJECT
public:
    explicit TLayersPanel(TDocument& doc, QWidget* parent = nullptr);
    // Rebuilds the rows from the document (thumbnails are made again only for changed pictures).
    void Refresh();
    // Marks the selected layer's row.
    void FollowSelection();
    QSize sizeHint() const override;
    // The selected row dropped at `p` (viewport coordinates): what a drag within the list ends in.
    void DropCurrentRowAt(QPoint p);

signals:
    // A row was dragged to another place (the document is already reordered).
    void Reordered();
    // A row was double-clicked.
    void LayerDoubleClicked(tessaria::TBitmapLayer* layer);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    QIcon Thumbnail(const TBitmapLayer* layer);
    TDocument& m_doc;
    bool m_updating = false;
    struct TCached {
        uint64_t Stamp = 0;
        QIcon Icon;
    };
    QHash<quint64, TCached> m_thumbs;
};

} // namespace tessaria
