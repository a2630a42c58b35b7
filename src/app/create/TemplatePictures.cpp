/*
 * Draws the pictures of the templates wizard with QPainter: a fixed illustration for either
 * template type, and a preview of a template's slots. The preview is driven by a vector of states
 * that runs parallel to the template's slots; InitialSlotStates makes the first one, and
 * PaintTemplatePreview redraws the whole image from the states it is given. Nothing is kept
 * between calls.
 */
#include "create/TemplatePictures.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>

namespace tessaria {

namespace {

// A slot's picture in the preview: a 200 x 200 square of the colour with a black outline one
// pixel inside its border.
QImage SlotTile(QColor c)
{
    QImage tile(200, 200, QImage::Format_RGB32);
    tile.fill(c);
    QPainter p(&tile);
    p.setPen(Qt::black);
    // A one pixel pen covers a pixel more than the given size, here 1 to 198, so pixels 0 and 199
    // keep the slot's colour.
    p.drawRect(1, 1, 197, 197);
    return tile;
}

} // namespace

// The two type illustrations: a tidy layout, and a collage of turned photos on a coloured page.
QPixmap TemplateTypePicture(bool collage)
{
    QPixmap px(150, 110);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(5, 5, 140, 100);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    if (!collage) {
        p.setBrush(Qt::white);
        p.drawRect(page);
        const QColor photos[] = {QColor(80, 140, 200), QColor(110, 170, 90), QColor(220, 150, 70), QColor(170, 90, 150)};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(photos[i]);
            // Two columns and two rows: the last photo, i = 3, starts at 78, 60 and ends at 135,
            // 99, inside the page.
            p.drawRect(QRectF(15 + (i % 2) * 63, 13 + (i / 2) * 47, 57, 39));
        }
        return px;
    }
    QLinearGradient g(page.topLeft(), page.bottomRight());
    g.setColorAt(0, QColor(255, 220, 150));
    g.setColorAt(1, QColor(230, 120, 120));
    p.setBrush(g);
    p.drawRect(page);
    const struct {
        double x, y, angle;
        QColor c;
    } photos[] = {{45, 38, -12, QColor(80, 140, 200)}, {100, 40, 9, QColor(110, 170, 90)}, {70, 75, -4, QColor(170, 90, 150)}};
    for (const auto& ph : photos) {
        p.save();
        // The origin moves to the photo's middle before turning, so each photo turns about itself;
        // save and restore keep the turns from adding up.
        p.translate(ph.x, ph.y);
        p.rotate(ph.angle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 70));
        // Drawn first and 3 further right and down than the photo, so it shows as a shadow along
        // two edges.
        p.drawRect(QRectF(-24, -16, 52, 36));
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(ph.c);
        p.drawRect(QRectF(-27, -19, 50, 34));
        p.restore();
    }
    return px;
}

std::vector<int> InitialSlotStates(const TTemplate& t)
{
    std::vector<int> states(t.Slots.size(), 0);
    // Photo, decoration, photo gives 1, -1, 0.
    for (size_t i = 0; i < t.Slots.size(); ++i)
        states[i] = !t.Slots[i].IsPhoto() ? -1 : (i == 0 ? 1 : 0);
    return states;
}

void PaintTemplatePreview(QImage& preview, const TTemplate& t, const std::vector<int>& states,
                          const std::vector<QImage>& pictures)
{
    preview.fill(Qt::white);
    QPainter p(&preview);
    // Template units to preview pixels, separately for each axis; a size of zero counts as 1 to
    // avoid dividing by it.
    const double sx = double(preview.width()) / std::max(1, t.X);
    const double sy = double(preview.height()) / std::max(1, t.Y);
    int photoNumber = 0;
    for (size_t i = 0; i < t.Slots.size() && i < states.size(); ++i) {
        const int state = states[i];
        const TTemplateSlot& s = t.Slots[i];
        // Counted before decorations are skipped and whatever the state, so a photo slot keeps its
        // number as slots are filled.
        if (s.IsPhoto())
            ++photoNumber;
        if (state < 0)
            continue; // a decoration slot is not shown until it is painted
        const QRectF r(s.X0 * sx, s.Y0 * sy, (s.X1 - s.X0) * sx, (s.Y1 - s.Y0) * sy);
        const QColor c = state == 2 ? QColor(0, 127, 0) : state == 1 ? QColor(255, 0, 0) : QColor(128, 128, 128);
        // `pictures` may be shorter than the slots; a filled slot without a picture gets the plain
        // green tile.
        const QImage* picture = i < pictures.size() && !pictures[i].isNull() ? &pictures[i] : nullptr;
        if (state == 2 && picture && r.width() >= 1 && r.height() >= 1) {
            // The photo, its centre part of the slot's proportions.
            const double k = std::min(picture->width() / r.width(), picture->height() / r.height());
            const QRectF part((picture->width() - r.width() * k) / 2, (picture->height() - r.height() * k) / 2,
                              r.width() * k, r.height() * k);
            p.drawImage(r, *picture, part);
            p.setPen(QPen(c, 2));
            p.setBrush(Qt::NoBrush);
            // Moved in by half the pen's width, so the outline stays inside the slot.
            p.drawRect(r.adjusted(1, 1, -1, -1));
        } else {
            p.drawImage(r, SlotTile(c));
        }
        if (state == 1) { // the slot being filled
            p.setPen(QPen(QColor(255, 220, 0), 3, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(2, 2, -2, -2));
        }
        // Slots too small for a readable label go without a number.
        if (s.IsPhoto() && r.width() >= 16 && r.height() >= 14) {
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(11);
            p.setFont(f);
            const QRectF label(r.left() + 4, r.top() + 4, 18, 14);
            p.fillRect(label, QColor(0, 0, 0, 150));
            p.setPen(Qt::white);
            p.drawText(label, Qt::AlignCenter, QString::number(photoNumber));
        }
    }
}

} // namespace tessaria
