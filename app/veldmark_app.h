#pragma once

#include <filesystem>

#include "app/desktop.h"
#include "app/toolkit/application.h"

namespace veldmark {

// The application: runs the main window as a modal dialog and ends when it closes.
class CVeldmarkApp : public toolkit::CWinApp {
public:
    CVeldmarkApp();

    // Runs the main window; false, so that the application ends when the window closes.
    bool InitInstance() override;
    bool OnCmdMsg(uint32_t id) override;

    // What the main window gets: its desktop (null for none) and the file to open at start.
    Desktop* desktop = nullptr;
    std::filesystem::path fileAtStart;
};

}  // namespace veldmark
