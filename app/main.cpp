// veldmark [FILE]: the window. Reads a WLD zone and writes its geometry as an ICAD script or an
// OBJ file; FILE, when given, is opened once the window shows.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "app/preview/surface_format.h"
#include "app/qt_desktop.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"
#include "io/temporary_files.h"

int main(int argc, char** argv) {
    try {
        // Interrupted, an export leaves none of the files it was writing behind.
        veldmark::RemoveTemporaryFilesOnSignals();
        veldmark::UsePreviewSurfaceFormat();
        QApplication qt(argc, argv);
        // The application ends when its main window has closed, not when the last window does.
        QApplication::setQuitOnLastWindowClosed(false);
        veldmark::toolkit::QtWindowSystem windowSystem;
        veldmark::QtDesktop desktop(windowSystem, veldmark::QtDesktop::DefaultSettingsFile());
        veldmark::CVeldmarkApp app;
        app.desktop = &desktop;
        // Qt has taken its own options out of the command line; a file manager may hand over
        // several files, of which the first is opened.
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1) {
            app.fileAtStart = arguments[1].toStdString();
        }
        return veldmark::toolkit::RunApplication(app);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldmark: %s\n", e.what());
        return 1;
    }
}
