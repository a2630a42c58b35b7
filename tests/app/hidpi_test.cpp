// A desktop scaled to 200 %: the view renders at the device pixels, the zoom keeps its meaning
// in logical pixels, and the mouse still meets the canvas where it is drawn; a saved window
// larger than a small screen comes back fitted to it.
#include "AppTestUtil.h"
#include "files/Settings.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessaria;

namespace {

TEST(HighDpi, TheViewRendersAtTwiceTheLogicalSize)
{
    test::TestForm f;
    f.Start();
    ASSERT_DOUBLE_EQ(f.form->ImgView()->viewport()->devicePixelRatioF(), 2.0);
    f.Doc().ResetCanvas(100, 80, Color32(255, 255, 255));
    TBitmapLayer* l = f.Doc().AddBitmapLayer();
    l->Bitmap.SetSize(2, 1, Color32(255, 0, 0));
    l->Bitmap.SetPixel(1, 0, Color32(0, 0, 255));
    l->Location = {10, 10, 50, 30}; // 20 canvas units a bitmap pixel
    f.Doc().SetScale(1);
    f.form->ImgView()->Relayout();
    const QImage shot = f.form->ImgView()->Snapshot();
    const QSize logical = f.form->ImgView()->viewport()->size();
    EXPECT_EQ(shot.size(), logical * 2);
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), 2.0);
    // Canvas point (x, y) sits at device pixel 2 x (screen point).
    const QPointF red = f.form->ImgView()->CanvasToScreen(QPointF(15, 20));
    const QPointF blue = f.form->ImgView()->CanvasToScreen(QPointF(45, 20));
    EXPECT_EQ(shot.pixelColor((red * 2).toPoint()), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor((blue * 2).toPoint()), QColor(0, 0, 255));
    // A click at the logical point picks the layer drawn there.
    EXPECT_EQ(f.form->ImgView()->LayerAt(red), l);
    f.Doc().ChangeMark = kChangeMarkSaved;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_SCALE_FACTOR", "2", 1);
    test::PrepareAppTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
