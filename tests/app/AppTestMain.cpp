// The app tests' main: a QApplication on the offscreen platform, then GoogleTest.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        static char tmpl[] = "/tmp/tessaria-runtime-XXXXXX";
        if (char* dir = mkdtemp(tmpl))
            setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
