// veldmark [FILE]: the window. Reads a WLD zone and writes its geometry as an ICAD script or an
// OBJ file; FILE, when given, is opened once the window shows.
//
// With VELDMARK_QUIT_AT_FIRST_FRAME set, the window prints a line once the first frame of FILE
// (textured) has reached the screen, then quits: the launch benchmark's end mark.
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "app/preview/surface_format.h"
#include "app/qt_desktop.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"
#include "io/temporary_files.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    try {
        // Interrupted, an export leaves none of the files it was writing behind.
        veldmark::RemoveTemporaryFilesOnSignals();
        veldmark::UsePreviewSurfaceFormat();
        QApplication qt(argc, argv);
        // The application ends when its main window has closed, not when the last window does.
        QApplication::setQuitOnLastWindowClosed(false);
        veldmark::toolkit::QtWindowSystem windowSystem;
        veldmark::QtDesktop desktop(windowSystem, veldmark::QtDesktop::DefaultSettingsFile());
        if (qEnvironmentVariableIsSet("VELDMARK_QUIT_AT_FIRST_FRAME")) {
            desktop.onZoneShown = [&desktop, &sinceStart] {
                const veldmark::PreviewUploadReport& shown =
                    desktop.preview()->view().uploadReport();
                std::printf("veldmark: first frame after %lld ms, %llu triangles, %u impostors\n",
                            static_cast<long long>(sinceStart.elapsed()),
                            static_cast<unsigned long long>(shown.triangles), shown.impostors);
                std::fflush(stdout);
                desktop.Quit();
            };
        }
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
