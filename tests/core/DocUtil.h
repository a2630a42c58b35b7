// A content layer added to a test document and selected: the fixture most decoration tests start from.
#pragma once
#include "document/Document.h"

#include <utility>

namespace tessaria::test {

inline TBitmapLayer* AddSelectedLayer(TDocument& doc, TBitmap32 bitmap, TFloatRect where)
{
    TBitmapLayer* l = doc.AddBitmapLayer();
    bitmap.DrawMode = TDrawMode::Blend;
    l->Bitmap = std::move(bitmap);
    l->Location = where;
    doc.SelectLayer(l);
    return l;
}

} // namespace tessaria::test
