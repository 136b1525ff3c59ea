// veldmark: the window. Reads a WLD zone and writes its geometry as an ICAD script or an OBJ file.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"

int main(int argc, char** argv) {
    try {
        QApplication qt(argc, argv);
        // The application ends when its main window has closed, not when the last window does.
        QApplication::setQuitOnLastWindowClosed(false);
        veldmark::toolkit::QtWindowSystem windowSystem;
        veldmark::CVeldmarkApp app;
        return veldmark::toolkit::RunApplication(app);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldmark: %s\n", e.what());
        return 1;
    }
}
