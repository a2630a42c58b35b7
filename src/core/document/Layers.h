// The kinds of entries in a collage's layer list: content layers with a bitmap, tool
// rectangles that mark an area for a command, and the one selection frame.
#pragma once
#include "raster/Bitmap32.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace tessaria {

// A number no other layer of this run has; a copy of a layer gets a number of its own. The undo
// history names layers by it, whatever their place in the list.
class TLayerId {
public:
    TLayerId();
    TLayerId(const TLayerId&) : TLayerId() {}
    TLayerId& operator=(const TLayerId&) { return *this; }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value;
};

class TPositionedLayer {
public:
    virtual ~TPositionedLayer() = default;
    TLayerId Id;
    // The rectangle the layer covers, in canvas pixels; may reach outside the canvas.
    TFloatRect Location;
    bool Scaled = true;
    bool Visible = true;
    bool MouseEvents = true;
    int Tag = 0;
};

// Tool rectangle tags.
inline constexpr int kTagSelectionRect = 3;
inline constexpr int kTagCutRect = 4;
inline constexpr int kTagDuplicateRect = 2;

// How a tool rectangle paints itself on screen.
enum class TToolPaint { Nothing, GreyMarker };

class TToolRectangle : public TPositionedLayer {
public:
    TToolPaint Paint = TToolPaint::Nothing;
};

// What a content layer was made as (shown in the Layers panel; not kept in project files, so
// an opened project's layers are all photos).
enum class TLayerKind { Photo, Caption, ClipArt, Selector };

// How a live layer was made, so that its picture can be made again (recipes/Recipe.h). Opaque
// below the recipes module: the document and the history only keep and move it.
struct TLayerRecipe;

class TBitmapLayer : public TPositionedLayer {
public:
    TBitmapLayer() { Bitmap.DrawMode = TDrawMode::Blend; }
    TBitmap32 Bitmap;
    TLayerKind Kind = TLayerKind::Photo;
    // Drawn clipped to the canvas rectangle (set on every layer by a canvas cut).
    bool Cropped = false;
    // The recipe that made Bitmap; null for a baked layer. It holds the fingerprint of the
    // picture it made, so a picture changed in any other way is never taken for its recipe's.
    std::shared_ptr<const TLayerRecipe> Recipe;
    // The last look at whether Recipe made Bitmap: the recipe and the picture's change stamp then,
    // and the answer (a look at the pixels costs a pass over them).
    mutable const TLayerRecipe* RecipeLooked = nullptr;
    mutable uint64_t RecipeLookedStamp = 0;
    mutable bool RecipeMatched = false;
};

// The frame with eight handles that carries the selected layer.
class TRubberbandLayer : public TPositionedLayer {
public:
    TPositionedLayer* ChildLayer = nullptr;
    float MinWidth = 1;
    float MinHeight = 1;
};

// A location whose four sides are finite and within a billion canvas units. A project file
// may hold anything there (the bits are kept for saving); a layer with an unusable location
// draws nothing and the commands that move or reshape it refuse it.
inline bool LocationIsUsable(const TFloatRect& r)
{
    for (const float v : {r.Left, r.Top, r.Right, r.Bottom})
        if (!(std::fabs(v) <= 1e9f))
            return false;
    return true;
}
inline constexpr const char* kUnusableLocationMessage =
    "The position of this layer in the project file is damaged, so it is not shown and cannot be moved or "
    "changed. Delete the layer, or open another copy of the project.";

inline TBitmapLayer* AsBitmapLayer(TPositionedLayer* l) { return dynamic_cast<TBitmapLayer*>(l); }
inline const TBitmapLayer* AsBitmapLayer(const TPositionedLayer* l) { return dynamic_cast<const TBitmapLayer*>(l); }
inline bool IsToolRectangle(const TPositionedLayer* l)
{
    return l && !dynamic_cast<const TBitmapLayer*>(l) && (l->Tag == kTagSelectionRect || l->Tag == kTagCutRect);
}

} // namespace tessaria
