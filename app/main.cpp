// veldmark: the window. Reads a WLD zone and writes its geometry as an ICAD script or an OBJ file.
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"

// The one application object, for the whole run of the program.
veldmark::CVeldmarkApp theApp;

int main(int argc, char** argv) {
    return veldmark::toolkit::AfxWinMain(argc, argv);
}
