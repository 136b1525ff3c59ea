#include "app/toolkit/scripted_window_system.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace veldmark::toolkit {
namespace {

class ScriptedPaintContext final : public PaintContext {
public:
    // Writes straight into the window system's record, so the context must not outlive it.
    explicit ScriptedPaintContext(std::vector<std::string>& log) : log_(log) {}
    void EraseIconBackground() override { log_.push_back("erase icon background"); }
    void DrawIcon(int x, int y, HICON) override {
        log_.push_back("icon " + std::to_string(x) + "," + std::to_string(y));
    }

private:
    std::vector<std::string>& log_;
};

}  // namespace

void ScriptedWindowSystem::AnswerFile(std::string path) {
    answers_.push_back({Answer::Kind::kFile, std::move(path)});
}

void ScriptedWindowSystem::CancelFile() {
    answers_.push_back({Answer::Kind::kCancel, {}});
}

void ScriptedWindowSystem::FailFile() {
    answers_.push_back({Answer::Kind::kFail, {}});
}

void ScriptedWindowSystem::WhileModal(uint32_t templateId, std::function<void(CDialog&)> user) {
    // A second callback for the same template replaces the first. Unlike a file answer it is not
    // used up, and serves each later run.
    users_[templateId] = std::move(user);
}

// An id that the dialog does not have also gives false. True says only that the click was made,
// not that the dialog acted on it.
bool ScriptedWindowSystem::Click(CDialog& dialog, int id) {
    const CWnd* control = dialog.GetDlgItem(id);
    if (control == nullptr || control->controlTemplate() == nullptr) {
        return false;
    }
    const ControlKind kind = control->controlTemplate()->kind;
    if ((kind != ControlKind::kPushButton && kind != ControlKind::kDefPushButton) ||
        !control->IsWindowVisible() || !control->IsWindowEnabled()) {
        return false;
    }
    // Runs the command before returning, including any modal dialog that it opens.
    dialog.OnCmdMsg(static_cast<uint32_t>(id));
    return true;
}

void ScriptedWindowSystem::CreateDialogWindow(CDialog&) {}

void ScriptedWindowSystem::DestroyWindow(CDialog& dialog) {
    std::erase(running_, &dialog);
}

void ScriptedWindowSystem::ShowDialog(CDialog&) {}

void ScriptedWindowSystem::RunModalLoop(CDialog& dialog) {
    // Recorded before the test below, so a dialog that ended before its loop is listed too.
    modalDialogs.push_back(dialog.templateId());
    if (dialog.endResult()) {
        return;
    }
    // Listed while the user acts, so that a PostQuit from inside the callback reaches this dialog.
    running_.push_back(&dialog);
    const auto user = users_.find(dialog.templateId());
    if (user != users_.end()) {
        // The loop is over when the callback returns, even if it did not end the dialog.
        user->second(dialog);
    } else {
        // If OK is missing, hidden or disabled, nothing happens and the loop still returns.
        Click(dialog, IDOK);
    }
    std::erase(running_, &dialog);
}

void ScriptedWindowSystem::EndModalLoop(CDialog& dialog) {
    std::erase(running_, &dialog);
}

void ScriptedWindowSystem::WindowTextChanged(CWnd& window) {
    texts.push_back({&window, window.GetWindowText()});
}

void ScriptedWindowSystem::IconChanged(CWnd&) {}

bool ScriptedWindowSystem::IsIconic(const CWnd&) const {
    return iconic_;
}

CRect ScriptedWindowSystem::ClientRect(const CWnd& window) const {
    // A size set by the test wins for controls and dialogs alike. After it come the control's
    // template and then the dialog's; a window with neither gets an empty rectangle.
    if (clientSize_) {
        return {0, 0, clientSize_->cx, clientSize_->cy};
    }
    if (const ControlTemplate* control = window.controlTemplate()) {
        return MapDialogRect({0, 0, control->cx, control->cy}, kBaseUnits);
    }
    const auto* dialog = dynamic_cast<const CDialog*>(&window);
    if (dialog == nullptr || dialog->dialogTemplate() == nullptr) {
        return {};
    }
    return MapDialogRect({0, 0, dialog->dialogTemplate()->cx, dialog->dialogTemplate()->cy},
                         kBaseUnits);
}

CSize ScriptedWindowSystem::DialogBaseUnits(const DialogTemplate&) const {
    return kBaseUnits;
}

int ScriptedWindowSystem::IconSize() const {
    return kIconSize;
}

// Gives a context at any time, so a test can call OnPaint directly without a paint event.
std::unique_ptr<PaintContext> ScriptedWindowSystem::BeginPaint(CWnd&) {
    return std::make_unique<ScriptedPaintContext>(painting);
}

void ScriptedWindowSystem::DefaultPaint(CWnd&) {
    painting.push_back("default");
}

void ScriptedWindowSystem::SystemCommand(CWnd&, uint32_t command) {
    systemCommands.push_back(command);
}

std::optional<std::string> ScriptedWindowSystem::ChooseFile(const FileDialogRequest& request) {
    // Recorded once per dialog, before any answer is taken, so cancelled and failing dialogs are
    // listed too.
    fileDialogs.push_back(request);
    while (!answers_.empty()) {
        Answer answer = std::move(answers_.front());
        // Removed before it is acted on, so that an answer that throws is used up and the next
        // dialog gets the following one.
        answers_.pop_front();
        switch (answer.kind) {
            case Answer::Kind::kCancel:
                return std::nullopt;
            case Answer::Kind::kFail:
                throw std::bad_alloc();
            case Answer::Kind::kFile:
                break;
        }
        std::error_code ignored;
        // With the answers "gone.txt" and "here.txt", of which only the second exists, the first
        // goes to refusedFiles and the second is returned. A directory is refused as well, and the
        // error code makes a failing check count as a refusal instead of throwing.
        if (request.open && (request.flags & OFN_FILEMUSTEXIST) != 0 &&
            !std::filesystem::is_regular_file(answer.path, ignored)) {
            refusedFiles.push_back(std::move(answer.path));
            continue;
        }
        return std::move(answer.path);
    }
    return std::nullopt;
}

int ScriptedWindowSystem::ShowMessageBox(CWnd* owner, const std::string& text,
                                         const std::string& caption, uint32_t type) {
    messageBoxes.push_back({owner, caption, text, type});
    if ((type & MB_TYPEMASK) != MB_YESNO) {
        return IDOK;
    }
    if (messageBoxAnswers.empty()) {
        return IDYES;
    }
    const int answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}

void ScriptedWindowSystem::Beep() {
    ++beeps;
}

void ScriptedWindowSystem::PostQuit(int exitCode) {
    WindowSystem::PostQuit(exitCode);
    quitRequests.push_back(exitCode);
    // The quit request ends every modal loop; the dialogs stay until their DoModal returns.
    const std::vector<CDialog*> running = running_;
    // Walks a copy, because EndDialog can come back through EndModalLoop, which erases from
    // running_. Unlike the Qt version this happens at once, inside the command that asked to quit.
    for (CDialog* dialog : running) {
        if (!dialog->endResult()) {
            dialog->EndDialog(-1);
        }
    }
}

}  // namespace veldmark::toolkit
