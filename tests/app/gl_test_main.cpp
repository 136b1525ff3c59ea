// The preview's drawing tests: they need OpenGL, which CTest gives them on Xvfb with Mesa's
// software renderer (xvfb-run); elsewhere they run on the display there is, or skip.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <QApplication>

#include "app/preview/surface_format.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELDMARK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDMARK_LEAK_CHECK 1
#endif
#endif
#ifdef VELDMARK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Under LeakSanitizer: what the OpenGL driver and the libraries of the display keep until the
// process ends is theirs.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:libX11.so\n"
           "leak:libxcb\n"
           "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    // The software driver stays loaded to the end, where LeakSanitizer names what it keeps
    // (it cannot name a library that is gone). Elsewhere the driver is another or not there.
    dlopen(VELDMARK_DRI_DIR "/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    }
    veldmark::UsePreviewSurfaceFormat();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef VELDMARK_LEAK_CHECK
    // The leak check, while the driver's threads wait for work: at exit they are torn down as
    // LeakSanitizer stops the threads to look at their stacks, and its tracer may crash on one.
    __lsan_do_leak_check();
#endif
    return result;
}
