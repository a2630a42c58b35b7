// Writes small valid files as the fuzzers' starting corpora: make_seeds <project-dir> <picture-dir>
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "files/ProjectFile.h"

#include <string>

using namespace tessaria;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string projects = argv[1], pictures = argv[2];
    TBitmap32 pic(6, 4);
    for (int i = 0; i < 24; ++i)
        pic.Bits()[i] = 0x80000000u | (uint32_t(i) * 0x0A0B0C);
    TDocument doc;
    doc.Canvas = pic;
    WriteProject(projects + "/empty.tsa", doc);
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap = pic;
    l->Location = TFloatRect{1, 2, 7, 6};
    doc.CreateToolRectangle(3, 3)->Tag = kTagCutRect;
    WriteProject(projects + "/layers.tsa", doc);
    SaveBmp32(pictures + "/a.bmp", pic);
    SavePng24(pictures + "/a.png", pic);
    SaveJpeg(pictures + "/a.jpg", pic, 50);
    SaveGif(pictures + "/a.gif", pic, TGifDepth::Bits4);
    SaveTiff24(pictures + "/a.tif", pic);
    return 0;
}
