// Masks: a grey picture stretched over a layer becomes its alpha; and the backup that every
// decoration and adjustment dialog keeps while it previews.
#pragma once
#include "document/Document.h"

#include <string>

namespace tessaria {

// Loads a mask picture: parts that are transparent in the file count as black (each pixel is
// laid over black by its alpha), so only what the file shows opaque keeps the photo.
TBitmap32 LoadMaskPicture(const std::string& path);
// Stretches the mask (nearest, alpha ignored) over the target and sets each target pixel's
// alpha to the mask's intensity there; colours stay. Replaces any earlier mask.
void ApplyMaskBitmap(TBitmap32 mask, TBitmap32& target);
// Each byte b of every pixel becomes 255 - b ("Invert mask").
void InvertAllChannels(TBitmap32& bmp);
// "Remove Mask": the effect snapshot, then alpha 255 on every pixel of the selected layer.
void RemoveMask(TDocument& doc);

// A dialog's copy of its target (the selected content layer, or the canvas) taken on activation,
// put back by Cancel and before OK applies for real.
class TTargetBackup {
public:
    void Take(const TDocument& doc);
    // Puts the copy back (bitmap and, for a layer, location); nothing when empty.
    void Restore(TDocument& doc) const;
    void Clear();
    bool Empty() const { return m_bitmap.Empty() && !m_taken; }
    const TBitmap32& Bitmap() const { return m_bitmap; }

private:
    TBitmap32 m_bitmap;
    int m_index = kRestoreCanvasIndex;
    TFloatRect m_location;
    bool m_taken = false;
};

} // namespace tessaria
