#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/dialog.h"
#include "app/toolkit/window_system.h"

namespace veldmark::toolkit {

// A window system without a display, for tests: no native windows, file dialogs answered from a
// queue, and a record of everything the windows asked for (message boxes, file dialogs, texts,
// modal dialogs, painting, beeps and quit requests).
class ScriptedWindowSystem final : public WindowSystem {
public:
    struct MessageBoxShown {
        const CWnd* owner = nullptr;  // null for the application's own
        std::string caption;
        std::string text;
        uint32_t type = MB_OK;
    };
    struct TextSet {
        const CWnd* window = nullptr;
        std::string text;
    };

    // The user's answers to the coming file dialogs, in order. A dialog with no answer left is
    // cancelled. An open dialog with OFN_FILEMUSTEXIST refuses a file that does not exist, as the
    // real one does, and takes the next answer instead.
    void AnswerFile(std::string path);
    void CancelFile();
    // The next file dialog throws std::bad_alloc, as when memory runs out.
    void FailFile();

    // What the user does while a modal dialog of the template runs; without it they press OK.
    void WhileModal(uint32_t templateId, std::function<void(CDialog&)> user);
    // A click on a control: false, and nothing happens, when it is no push button or is hidden
    // or disabled.
    bool Click(CDialog& dialog, int id);

    void SetIconic(bool iconic) { iconic_ = iconic; }
    // The client size of every window; otherwise a dialog's template size in pixels.
    void SetClientSize(CSize size) { clientSize_ = size; }

    // "MS Sans Serif" at 8 points on a 96 dpi screen.
    static constexpr CSize kBaseUnits{6, 13};
    static constexpr int kIconSize = 32;

    std::vector<FileDialogRequest> fileDialogs;
    std::vector<std::string> refusedFiles;
    std::vector<MessageBoxShown> messageBoxes;
    // The answers of the next message boxes with a choice, first first; Yes once they run out.
    std::deque<int> messageBoxAnswers;
    std::vector<TextSet> texts;
    std::vector<uint32_t> modalDialogs;  // template ids, in the order the dialogs ran
    std::vector<int> quitRequests;
    std::vector<uint32_t> systemCommands;  // those that reached the default processing
    std::vector<std::string> painting;     // "default", "erase icon background", "icon 2,2"
    int beeps = 0;

    void CreateDialogWindow(CDialog& dialog) override;
    void DestroyWindow(CDialog& dialog) override;
    void ShowDialog(CDialog& dialog) override;
    void RunModalLoop(CDialog& dialog) override;
    void EndModalLoop(CDialog& dialog) override;
    void WindowTextChanged(CWnd& window) override;
    void IconChanged(CWnd& window) override;
    bool IsIconic(const CWnd& window) const override;
    CRect ClientRect(const CWnd& window) const override;
    CSize DialogBaseUnits(const DialogTemplate& dialog) const override;
    int IconSize() const override;
    std::unique_ptr<PaintContext> BeginPaint(CWnd& window) override;
    void DefaultPaint(CWnd& window) override;
    void SystemCommand(CWnd& window, uint32_t command) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    int ShowMessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                       uint32_t type) override;
    void Beep() override;
    void PostQuit(int exitCode) override;

private:
    struct Answer {
        enum class Kind { kFile, kCancel, kFail } kind;
        std::string path;
    };

    std::deque<Answer> answers_;
    std::map<uint32_t, std::function<void(CDialog&)>> users_;
    std::vector<CDialog*> running_;
    bool iconic_ = false;
    std::optional<CSize> clientSize_;
};

}  // namespace veldmark::toolkit
