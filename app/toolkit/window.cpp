/*
 * Models windows, menus and paint contexts as state that the toolkit holds, and passes changes on
 * to the current window system. The text and icon setters store first and notify only when
 * created_ is set, so both can be set before a native window exists. Exceptions that Deliver
 * catches reach ReportUncaught, which turns them into a message box through Tell.
 */
#include "app/toolkit/window.h"

#include <exception>
#include <new>
#include <utility>

#include "app/toolkit/application.h"

namespace veldmark::toolkit {
namespace {

// Tells the user about a failure that no handler caught; a failure to tell is dropped.
void Tell(const std::string& text) noexcept {
    try {
        AfxMessageBox(text);
    } catch (...) {
    }
}

}  // namespace

bool CCmdTarget::OnCmdMsg(uint32_t) {
    return false;
}

bool CMenu::AppendMenu(uint32_t flags, uint32_t id, const std::string& text) {
    // The separator flag wins over the others: id, text and any further flags passed with it are
    // dropped.
    if ((flags & MF_SEPARATOR) != 0) {
        items_.push_back({MF_SEPARATOR, 0, {}});
    } else {
        items_.push_back({flags, id, text});
    }
    return true;
}

void CWnd::SetWindowText(const std::string& text) {
    text_ = text;
    if (created_) {
        WindowSystem::Current().WindowTextChanged(*this);
    }
}

CWnd* CWnd::GetDlgItem(int id) const {
    // Searches this window's own controls, not theirs; with duplicate ids the first in the list
    // wins.
    for (const auto& control : controls_) {
        if (control->id_ == id) {
            return control.get();
        }
    }
    return nullptr;
}

bool CWnd::IsIconic() const {
    return created_ && WindowSystem::Current().IsIconic(*this);
}

void CWnd::GetClientRect(CRect* rect) const {
    *rect = created_ ? WindowSystem::Current().ClientRect(*this) : CRect{};
}

CMenu* CWnd::GetSystemMenu(bool revert) {
    if (!systemMenu_) {
        return nullptr;
    }
    // Empties the menu but keeps it present, so a later call without `revert` still returns one to
    // append to.
    if (revert) {
        *systemMenu_ = CMenu();
        return nullptr;
    }
    return &*systemMenu_;
}

HICON CWnd::SetIcon(HICON icon, bool bigIcon) {
    const HICON previous = std::exchange(bigIcon ? bigIcon_ : smallIcon_, icon);
    if (created_) {
        WindowSystem::Current().IconChanged(*this);
    }
    return previous;
}

int CWnd::MessageBox(const std::string& text, const char* caption, uint32_t type) {
    return WindowSystem::Current().ShowMessageBox(this, text, caption ? caption : "Error", type);
}

void CWnd::ReportUncaught(std::exception_ptr failure) noexcept {
    try {
        // Rethrowing recovers the exception's type. bad_alloc derives from std::exception, so its
        // handler has to come first.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        Tell("Out of memory.");
    } catch (const std::exception& e) {
        Tell(std::string("The command failed: ") + e.what());
    } catch (...) {
        Tell("The command failed.");
    }
}

void CWnd::OnSysCommand(uint32_t id) {
    // The mask keeps bits 4 to 15: 0xF063 becomes 0xF060.
    const uint32_t command = id & 0xFFF0;
    if (command == SC_CLOSE) {
        OnClose();
    } else {
        WindowSystem::Current().SystemCommand(*this, command);
    }
}

void CWnd::OnPaint() {
    WindowSystem::Current().DefaultPaint(*this);
}

CPaintDC::CPaintDC(CWnd* window) : context_(WindowSystem::Current().BeginPaint(*window)) {}

void CPaintDC::EraseIconBackground() {
    if (context_) {
        context_->EraseIconBackground();
    }
}

bool CPaintDC::DrawIcon(int x, int y, HICON icon) {
    // False means that nothing was drawn, for want of a context or an icon.
    if (!context_ || icon == nullptr) {
        return false;
    }
    context_->DrawIcon(x, y, icon);
    return true;
}

int GetIconSize() {
    return WindowSystem::Current().IconSize();
}

}  // namespace veldmark::toolkit
