/*
 * Alters the tones of the selected content layer, or of the canvas when no such layer is selected.
 * The slider functions restart from the backup on each call, so repeated slider moves don't add
 * up, while the commands change the current pixels in place. Except in ColorizeWith, a command's
 * snapshot comes before its first pixel change.
 */
#include "effects/Adjustments.h"

#include "codecs/Picture.h"
#include "decorations/Masks.h"
#include "effects/PixelEffects.h"
#include "history/History.h"
#include "raster/Draw.h"

namespace tessaria {

TBitmap32& AdjustmentTarget(TDocument& doc)
{
    if (TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer()))
        return l->Bitmap;
    return doc.Canvas;
}

void RestoreFromBackup(TBitmap32& target, const TBitmap32& backup)
{
    const uint8_t master = target.MasterAlpha;
    const TStretchFilter filter = target.StretchFilter;
    const TDrawMode mode = target.DrawMode;
    // The assignment replaces the drawing settings together with the pixels, which is why the
    // target's own three are saved above and put back below.
    target = backup;
    target.MasterAlpha = master;
    target.StretchFilter = filter;
    target.DrawMode = mode;
}

void ApplyBrightnessContrast(TBitmap32& target, const TBitmap32& backup, int brightness, int contrast,
                             bool brightnessReleasedLast)
{
    RestoreFromBackup(target, backup);
    if (brightnessReleasedLast) {
        AdjustBrightness(target, brightness);
        AdjustContrast(target, contrast);
    } else {
        AdjustContrast(target, contrast);
        AdjustBrightness(target, brightness);
    }
}

void ApplyColorBalance(TBitmap32& target, const TBitmap32& backup, int red, int green, int blue, bool highSpeed)
{
    RestoreFromBackup(target, backup);
    if (highSpeed)
        BalanceFast(target, red, green, blue);
    else
        BalanceSmooth(target, red, green, blue);
}

void GrayscaleCommand(TDocument& doc)
{
    RecordEffectUndo(doc);
    ApplyEffectToTarget(doc, ToGrayscale);
}

void InvertCommand(TDocument& doc)
{
    RecordEffectUndo(doc);
    ApplyEffectToTarget(doc, InvertChannels);
}

void ColorizeWith(TDocument& doc, uint32_t winColor)
{
    ApplyEffectToTarget(doc, [winColor](TWorkBitmap& b) { Colorize(b, winColor); });
    AdjustBrightness(AdjustmentTarget(doc), 70);
    doc.Changed();
}

void SimpleSepiaCommand(TDocument& doc)
{
    RecordEffectUndo(doc);
    ApplyEffectToTarget(doc, [](TWorkBitmap& b) { Colorize(b, kSepiaColor); });
    AdjustBrightness(AdjustmentTarget(doc), 150);
    doc.Changed();
}

void AncientPhotoCommand(TDocument& doc, const std::string& maskPath)
{
    // This takes the only snapshot of the command, so it holds the picture from before both the
    // sepia and the vignette.
    SimpleSepiaCommand(doc);
    TBitmap32 mask = LoadMaskPicture(maskPath); // a missing mask stops here; the sepia stays
    const bool layer = AsBitmapLayer(doc.SelectedLayer()) != nullptr;
    TBitmap32& target = AdjustmentTarget(doc);
    ApplyMaskBitmap(std::move(mask), target);
    // Fade to white where the mask is dark.
    TBitmap32 s(target.Width(), target.Height(), 0xFFFFFFFFu);
    // Blending onto opaque white works the target's alpha and master alpha into the colours: at
    // master alpha 128, an opaque pixel ends up about halfway to white. Master alpha is then set
    // to 255 so that it isn't applied a second time.
    Draw(s, 0, 0, target.BoundsRect(), target, TDrawSettings{target.StretchFilter, TDrawMode::Blend, target.MasterAlpha});
    s.MasterAlpha = 255;
    s.StretchFilter = TStretchFilter::Nearest;
    s.DrawMode = layer ? TDrawMode::Blend : TDrawMode::Opaque;
    target = std::move(s); // opaque now: a layer draws in blend mode again, the canvas stays opaque
    doc.Changed();
}

} // namespace tessaria
