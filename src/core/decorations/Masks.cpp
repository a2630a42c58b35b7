/*
 * Turns a grey picture into a bitmap's alpha channel, and keeps a copy of a layer or the canvas
 * that can be put back. A mask is flattened when loaded, may be inverted, and is then stretched
 * over the target, whose colours stay as they are. The backup works in the order take, restore as
 * often as needed, clear.
 */
#include "decorations/Masks.h"

#include "codecs/Picture.h"
#include "common/Parallel.h"
#include "history/History.h"
#include "raster/Blend.h"
#include "raster/Draw.h"
#include "raster/Sampling.h"

#include <utility>
#include <vector>

namespace tessaria {

TBitmap32 LoadMaskPicture(const std::string& path)
{
    // Transparency has to be folded into the colours here, because the stretching later ignores
    // the mask's alpha.
    TBitmap32 mask = LoadPicture(path);
    for (TColor32& p : mask.Pixels())
        p = BlendPixel(p, 0xFF000000u, 255);
    return mask;
}

void ApplyMaskBitmap(TBitmap32 mask, TBitmap32& target)
{
    if (mask.Empty() || target.Empty())
        return;
    // The mask is stretched to the target by nearest sampling (alpha ignored) and its intensity
    // becomes the target's alpha; each mask row's intensities are worked out once per run of
    // target rows that sample it.
    const int w = target.Width(), h = target.Height();
    const AxisMap mx(0, w, 0, mask.Width(), 0, w, TStretchFilter::Nearest);
    const AxisMap my(0, h, 0, mask.Height(), 0, h, TStretchFilter::Nearest);
    ParallelFor(h, RowsPerTask(w), [&](int begin, int end) {
        std::vector<uint8_t> alpha(static_cast<size_t>(w));
        // No row index is -1, so each task fills its own buffer on its first row and shares
        // nothing with the others.
        int cached = -1;
        for (int y = begin; y < end; ++y) {
            const int sy = my.index0[static_cast<size_t>(y)];
            if (sy != cached) {
                const TColor32* m = std::as_const(mask).Row(sy);
                for (int x = 0; x < w; ++x)
                    alpha[static_cast<size_t>(x)] = static_cast<uint8_t>(MaskIntensity(m[mx.index0[static_cast<size_t>(x)]]));
                cached = sy;
            }
            // The old alpha is replaced, not multiplied: 0x80112233 under intensity 64 becomes
            // 0x40112233.
            TColor32* out = target.Row(y);
            for (int x = 0; x < w; ++x)
                out[x] = (out[x] & 0x00FFFFFFu) | (uint32_t(alpha[static_cast<size_t>(x)]) << 24);
        }
    });
}

// Alpha flips too, so opaque black 0xFF000000 becomes 0x00FFFFFF; a second call restores the
// bitmap.
void InvertAllChannels(TBitmap32& bmp)
{
    for (TColor32& p : bmp.Pixels())
        p = ~p;
}

void RemoveMask(TDocument& doc)
{
    TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
    if (!l)
        return;
    // Must come before the reset, which overwrites the alpha that undo needs.
    RecordEffectUndo(doc);
    l->Bitmap.ResetAlpha(255);
    doc.Changed();
}

void TTargetBackup::Take(const TDocument& doc)
{
    const TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
    if (l) {
        m_bitmap = l->Bitmap;
        m_index = doc.IndexOf(l);
        m_location = l->Location;
    } else {
        m_bitmap = doc.Canvas;
        m_index = kRestoreCanvasIndex;
    }
    m_taken = true;
}

// The layer is addressed by its index from Take, not by the current selection, so the list order
// must not change in between.
void TTargetBackup::Restore(TDocument& doc) const
{
    if (!m_taken)
        return;
    RestoreLayerBitmap(doc, m_bitmap, m_index, m_location);
}

void TTargetBackup::Clear()
{
    m_bitmap = TBitmap32();
    // This flag alone turns Restore into a no-op; the old index and location stay behind until the
    // next Take.
    m_taken = false;
}

} // namespace tessaria
