#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/background_work.h"

namespace veldmark {

class CVeldmarkDlg;
class Scene;
struct ZoneModel;

// What the main window has beyond its template's controls, made on Qt directly (QtDesktop):
// the preview, the read line, recent files, dropped files and the settings kept between runs.
// Without one the window is its template alone, as on the scripted window system.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The window and its controls exist (from OnInitDialog); what the desktop adds to the
    // window goes with it. The desktop opens the window's fileAtStart once the window shows.
    virtual void WindowMade(CVeldmarkDlg& window) = 0;
    // An import has read `scene` and `model` (empty when the file gave nothing): called off the
    // window's thread, within the import's background work, for what the desktop makes of them
    // that takes long. ZoneOpened follows on the window's thread unless the user cancelled.
    virtual void ZoneRead(const Scene& scene, const ZoneModel& model) = 0;
    // An import has ended: `scene` and `model` hold what was read of `file` (nothing when it
    // could not be read at all) until the next import.
    virtual void ZoneOpened(const std::filesystem::path& file, const Scene& scene,
                            const ZoneModel& model) = 0;
    // The folder that file dialogs start in; empty for the working folder.
    virtual std::string DialogFolder() const = 0;
    // A file dialog chose `file`.
    virtual void FileChosen(const std::filesystem::path& file) = 0;
    // The window's notes on the open zone have grown: an export told what it left out.
    virtual void NotesChanged() {}
    // Runs `work` off the window's thread while the window answers, shows that it is busy and
    // how far the work has come, and lets the user cancel it (the work then stops at its next
    // step). Returns once the work has ended; false when the user cancelled it.
    virtual bool RunInBackground(const std::string& what,
                                 const std::function<void(WorkProgress&)>& work) = 0;
};

}  // namespace veldmark
