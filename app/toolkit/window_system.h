#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/resources.h"
#include "app/toolkit/types.h"

namespace veldmark::toolkit {

class CDialog;
class CWnd;

// One entry of a file dialog's filter: "WLD Files (*.wld)" with the patterns {"*.wld"}.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;
    bool operator==(const FileFilter&) const = default;
};

// The entry as a name filter of the form "Description (pattern pattern)": the description alone
// when it already ends with its patterns in parentheses ("WLD Files (*.wld)").
std::string NameFilter(const FileFilter& filter);

// What a file dialog is asked for.
struct FileDialogRequest {
    bool open = true;              // open a file, or save one
    std::string defaultExtension;  // without the dot; empty for none
    std::string fileName;          // the name the dialog starts with
    std::string folder;            // the folder it starts in; empty for the working folder
    uint32_t flags = 0;            // OFN_ flags
    std::vector<FileFilter> filters;
    CWnd* owner = nullptr;
    bool folders = false;  // a folder to write files into, not a file
};

// A device context that is open for painting one window.
class PaintContext {
public:
    virtual ~PaintContext() = default;
    // Fills the background behind a minimised window's icon.
    virtual void EraseIconBackground() = 0;
    virtual void DrawIcon(int x, int y, HICON icon) = 0;
};

// The window system under the toolkit: it makes the native windows of the dialogs that the
// toolkit models, runs their modal loops, shows file dialogs and message boxes, and answers the
// questions about windows that only it can answer. The toolkit keeps every window's state (texts,
// styles, icons, system menu) itself and tells the window system what changed.
//
// While a window system exists it is the current one (the one made last); the toolkit's
// functions use it.
class WindowSystem {
public:
    WindowSystem();
    virtual ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // The current window system; the program ends with a message when there is none.
    static WindowSystem& Current();

    // Makes the native window of a dialog whose controls the toolkit has just made.
    virtual void CreateDialogWindow(CDialog& dialog) = 0;
    // Removes the native window of a dialog and its controls.
    virtual void DestroyWindow(CDialog& dialog) = 0;
    // Shows a modeless dialog.
    virtual void ShowDialog(CDialog& dialog) = 0;
    // Shows the dialog and handles its messages until EndModalLoop; returns at once when the
    // dialog has already ended.
    virtual void RunModalLoop(CDialog& dialog) = 0;
    virtual void EndModalLoop(CDialog& dialog) = 0;

    virtual void WindowTextChanged(CWnd& window) = 0;
    virtual void IconChanged(CWnd& window) = 0;

    virtual bool IsIconic(const CWnd& window) const = 0;
    virtual CRect ClientRect(const CWnd& window) const = 0;
    // The base units of a dialog template's font: its average character width and its height.
    virtual CSize DialogBaseUnits(const DialogTemplate& dialog) const = 0;
    // The width and height of large icons.
    virtual int IconSize() const = 0;

    virtual std::unique_ptr<PaintContext> BeginPaint(CWnd& window) = 0;
    // The default processing of a paint message: the dialog and its controls as they are.
    virtual void DefaultPaint(CWnd& window) = 0;
    // A standard system command other than SC_CLOSE (SC_MINIMIZE, SC_RESTORE...), its low four
    // bits clear.
    virtual void SystemCommand(CWnd& window, uint32_t command) = 0;

    // The full path of the file that the user chose, or none when they cancelled. An open
    // dialog with OFN_FILEMUSTEXIST only returns files that exist.
    virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
    // A modal message box; `owner` is null for the application's own. Returns the button pressed.
    virtual int ShowMessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                               uint32_t type) = 0;
    virtual void Beep() = 0;

    // Asks the application to end with the exit code: the running modal loops end.
    virtual void PostQuit(int exitCode);
    // The exit code of the last quit request, if one was made.
    std::optional<int> quitCode() const { return quitCode_; }

private:
    WindowSystem* previous_ = nullptr;
    std::optional<int> quitCode_;
};

}  // namespace veldmark::toolkit
