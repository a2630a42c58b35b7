#include "decorations/Masks.h"

#include "history/History.h"
#include "raster/Draw.h"

namespace tessaria {

void ApplyMaskBitmap(TBitmap32 mask, TBitmap32& target)
{
    if (mask.Empty() || target.Empty())
        return;
    mask.ResetAlpha(255);
    mask.StretchFilter = TStretchFilter::Nearest;
    mask.DrawMode = TDrawMode::Opaque;
    TBitmap32 stretched;
    stretched.SetSizeUninitialized(target.Width(), target.Height());
    StretchDraw(stretched, TDoubleRect{0, 0, double(target.Width()), double(target.Height())}, mask);
    auto out = target.Pixels();
    auto in = stretched.Pixels();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (out[i] & 0x00FFFFFFu) | (MaskIntensity(in[i]) << 24);
}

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

void TTargetBackup::Restore(TDocument& doc) const
{
    if (!m_taken)
        return;
    RestoreLayerBitmap(doc, m_bitmap, m_index, m_location);
}

void TTargetBackup::Clear()
{
    m_bitmap = TBitmap32();
    m_taken = false;
}

} // namespace tessaria
