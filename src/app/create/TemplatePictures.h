// The templates wizard's pictures: the illustration of each template type and the preview of a
// template's slots coloured by their state.
#pragma once
#include "create/TemplateFile.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <vector>

namespace tessaria {

// A tidy layout, or a collage of turned photos on a coloured page.
QPixmap TemplateTypePicture(bool collage);
// Each slot's state for the preview: -1 a decoration (not shown), 1 the next to fill (red),
// 0 a photo slot still empty (grey), 2 filled (green). The first photo slot starts red.
std::vector<int> InitialSlotStates(const TTemplate& t);
// The slots drawn over white at the preview's scale, each in its state's colour. Beside that, a
// filled slot with a picture in `pictures` (one per slot, null for none) shows that photo,
// cropped from its centre to the slot, inside a green outline; the slot being filled is marked
// by a dashed outline; and each photo slot carries its number among the photo slots.
void PaintTemplatePreview(QImage& preview, const TTemplate& t, const std::vector<int>& states,
                          const std::vector<QImage>& pictures = {});

} // namespace tessaria
