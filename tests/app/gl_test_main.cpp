// The preview's drawing tests: they need OpenGL, which CTest gives them on Xvfb with Mesa's
// software renderer (xvfb-run); elsewhere they run on the display there is, or skip.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/preview/surface_format.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    }
    veldmark::UsePreviewSurfaceFormat();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
