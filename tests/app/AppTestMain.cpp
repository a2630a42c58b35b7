// The app tests' main: a QApplication on the offscreen platform, then GoogleTest.
#include "AppTestUtil.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    tessaria::test::PrepareAppTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
