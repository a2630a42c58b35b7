/*
 * Mirrors the document's content layers in a list and sends selection and reordering back to it.
 * Refresh rewrites the rows from the document and FollowSelection marks the selected one; both
 * raise m_updating, so the list's own change signals aren't taken for clicks. A drop never moves
 * list items directly: it reorders the document, and the rows are then filled again from it.
 * Thumbnails are kept by layer id and change stamp between refreshes.
 */
#include "document/TLayersPanel.h"

#include "edit/LayerCommands.h"
#include "raster/Draw.h"
#include "recipes/Recipe.h"
#include "view/QtBitmap.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace tessaria {

namespace {
constexpr int kThumb = 48;      // logical pixels
// Rows hold the layer's id, not a pointer, and look the layer up on use, so a row can't leave a
// dangling pointer behind.
constexpr int kIdRole = Qt::UserRole + 1;
} // namespace

TLayersPanel::TLayersPanel(TDocument& doc, QWidget* parent) : QListWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("LayersList"));
    setIconSize(QSize(kThumb, kThumb));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const quint64 id = item->data(kIdRole).toULongLong();
        if (TBitmapLayer* l = AsBitmapLayer(m_doc.LayerById(id)))
            emit LayerDoubleClicked(l);
    });
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Skips changes made by Refresh and FollowSelection; without this, filling the rows could
        // select another layer in the document.
        if (m_updating || !item)
            return;
        if (TPositionedLayer* l = m_doc.LayerById(item->data(kIdRole).toULongLong()); l && l != m_doc.SelectedLayer())
            m_doc.SelectLayer(l);
    });
}

QSize TLayersPanel::sizeHint() const
{
    // Room for three to six rows of 56 pixels: an empty list still asks for 168 plus its frame,
    // and ten layers ask for 336 and scroll.
    const int rows = std::clamp(count(), 3, 6);
    return QSize(QListWidget::sizeHint().width(), rows * (kThumb + 8) + 2 * frameWidth());
}

QIcon TLayersPanel::Thumbnail(const TBitmapLayer* layer)
{
    const quint64 id = layer->Id.Value();
    const uint64_t stamp = layer->Bitmap.ChangeStamp();
    auto it = m_thumbs.find(id);
    // The stamp stands for the bitmap's contents, so an unchanged picture skips the scaling below.
    if (it != m_thumbs.end() && it->Stamp == stamp)
        return it->Icon;
    const double dpr = devicePixelRatioF();
    // The thumbnail is made in device pixels to stay sharp: at a ratio of 1.5, 48 becomes 72.
    const int side = int(std::lround(kThumb * dpr));
    const TBitmap32& b = layer->Bitmap;
    TBitmap32 thumb(side, side, 0);
    // An empty bitmap would divide by zero below; its icon stays blank.
    if (!b.Empty()) {
        // The smaller ratio fits the whole picture in, centred. With a side of 48, a 400 x 100
        // bitmap gets s = 0.12, so it is drawn 48 x 12 at y = 18.
        const double s = std::min(double(side) / b.Width(), double(side) / b.Height());
        // Keeps very long, thin pictures visible: 4800 x 10 would otherwise come out 0.1 pixel
        // high.
        const double w = std::max(1.0, b.Width() * s), h = std::max(1.0, b.Height() * s);
        const double x = (side - w) / 2, y = (side - h) / 2;
        StretchDraw(thumb, TDoubleRect{x, y, x + w, y + h}, b,
                    TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
    }
    const QIcon icon = ToIcon(thumb, QImage::Format_ARGB32, dpr);
    m_thumbs.insert(id, TCached{stamp, icon});
    return icon;
}

namespace {
// A live photo's steps, one a line, for its row's tooltip.
QString StepsTip(const TBitmapLayer& l)
{
    const TLayerRecipe* r = LiveRecipe(l);
    if (!r || r->Kind != TRecipeKind::Photo || r->Steps.empty())
        return {};
    QString tip = QStringLiteral("Steps (each can be taken off from the pop-up menu):");
    for (const TRecipeStep& s : r->Steps)
        tip += QStringLiteral("\n") + QString::fromStdString(StepCaption(s));
    return tip;
}
} // namespace

void TLayersPanel::Refresh()
{
    m_updating = true;
    const std::vector<TBitmapLayer*> layers = ContentLayersTopFirst(m_doc);
    // Surplus rows go from the end and the rest are reused. takeItem gives up ownership, so the
    // item must be deleted here.
    while (count() > int(layers.size()))
        delete takeItem(count() - 1);
    QHash<quint64, TCached> keep;
    for (int row = 0; row < int(layers.size()); ++row) {
        const TBitmapLayer* l = layers[size_t(row)];
        // An item built with the list as its parent appends itself, so it lands at this row.
        QListWidgetItem* item = row < count() ? this->item(row) : new QListWidgetItem(this);
        item->setData(kIdRole, QVariant::fromValue<qulonglong>(l->Id.Value()));
        item->setIcon(Thumbnail(l));
        item->setText(QStringLiteral("%1\n%2 \u00D7 %3")
                          .arg(QString::fromLatin1(LayerKindName(l->Kind)))
                          .arg(l->Bitmap.Width())
                          .arg(l->Bitmap.Height()));
        // Hidden wins over the other tips. An empty StepsTip matters too: it clears what a reused
        // row showed for another layer.
        item->setToolTip(!l->Visible       ? QStringLiteral("Hidden")
                         : LiveCaption(*l) ? QStringLiteral("Double-click to edit the caption")
                                           : StepsTip(*l));
        // A hidden layer is listed greyed, in the palette's own disabled colour.
        item->setForeground(palette().brush(l->Visible ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        keep.insert(l->Id.Value(), m_thumbs.value(l->Id.Value()));
    }
    // Only thumbnails of layers still listed are carried over, so those of removed layers don't
    // pile up.
    m_thumbs = keep;
    m_updating = false;
    // Called after the flag is lowered, as it raises and lowers the same flag itself. The geometry
    // follows because sizeHint depends on the row count.
    FollowSelection();
    updateGeometry();
}

void TLayersPanel::FollowSelection()
{
    m_updating = true;
    const TPositionedLayer* sel = m_doc.SelectedLayer();
    int row = -1;
    for (int i = 0; i < count(); ++i)
        if (sel && item(i)->data(kIdRole).toULongLong() == sel->Id.Value())
            row = i;
    if (row >= 0) {
        setCurrentRow(row);
        scrollToItem(item(row));
    } else {
        // Nothing selected, or a selected layer that has no row here: both the highlight and the
        // current item go, so no old row can be dragged by mistake.
        clearSelection();
        setCurrentItem(nullptr);
    }
    m_updating = false;
}

void TLayersPanel::dropEvent(QDropEvent* event)
{
    // Only rows of this list are dropped here; pictures dragged in from elsewhere go to the window.
    if (!currentItem() || !event->mimeData()->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist"))) {
        event->ignore();
        return;
    }
    // Had the drag ended as a move, the view would remove the dragged row by itself.
    event->setDropAction(Qt::IgnoreAction); // the list is rebuilt from the document
    event->accept();
    DropCurrentRowAt(event->position().toPoint());
}

void TLayersPanel::DropCurrentRowAt(QPoint p)
{
    QListWidgetItem* moving = currentItem();
    if (!moving)
        return;
    const int from = row(moving);
    const QModelIndex at = indexAt(p);
    // A drop below the last row goes to the end.
    int to = count() - 1;
    if (at.isValid()) {
        // The lower half of a row drops after it, the upper half before it.
        const bool after = p.y() >= visualRect(at).center().y();
        to = at.row();
        // `to` is the row the layer will have once taken out of its old place. From row 3, the
        // lower half of row 1 gives 2 and the upper half 1; from row 0, the upper half of row 2
        // gives 1 and the lower half 2.
        if (after && to < from)
            ++to;
        else if (!after && to > from)
            --to;
    }
    if (TBitmapLayer* l = AsBitmapLayer(m_doc.LayerById(moving->data(kIdRole).toULongLong())); l && to != from) {
        MoveLayerToRow(m_doc, l, to);
        emit Reordered();
    }
    // Runs even when nothing moved, so the rows match the document after any drop.
    Refresh();
}

} // namespace tessaria
