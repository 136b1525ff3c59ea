#include "app/toolkit/window.h"

#include <exception>
#include <new>
#include <utility>

#include "app/toolkit/application.h"

namespace veldmark::toolkit {
namespace {

// Tells the user about a failure that no handler caught; a failure to tell is dropped.
void ReportUncaught(const std::string& text) noexcept {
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

LResult CWnd::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
    // The message in hand is what Default passes on; a nested message has its own.
    struct Current {
        Message& slot;
        Message outer;
        ~Current() { slot = outer; }
    } current{current_, std::exchange(current_, Message{message, wParam, lParam})};
    return WindowProc(message, wParam, lParam);
}

LResult CWnd::DeliverMessage(uint32_t message, WParam wParam, LParam lParam) noexcept {
    try {
        return SendMessage(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        ReportUncaught("Out of memory.");
    } catch (const std::exception& e) {
        ReportUncaught(std::string("The command failed: ") + e.what());
    } catch (...) {
        ReportUncaught("The command failed.");
    }
    return 0;
}

bool CWnd::OnCommand(WParam wParam, LParam) {
    return OnCmdMsg(static_cast<uint32_t>(wParam & 0xFFFF));
}

void CWnd::OnSysCommand(uint32_t, LParam) {
    Default();
}

void CWnd::OnPaint() {
    Default();
}

HICON CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HICON>(Default());
}

LResult CWnd::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_COMMAND:
            if (OnCommand(wParam, lParam)) {
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<uint32_t>(wParam), lParam);
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LResult>(OnQueryDragIcon());
        default:
            break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LResult CWnd::DefWindowProc(uint32_t message, WParam wParam, LParam) {
    WindowSystem& system = WindowSystem::Current();
    switch (message) {
        case WM_SYSCOMMAND: {
            const auto command = static_cast<uint32_t>(wParam & 0xFFF0);
            if (command == SC_CLOSE) {
                return SendMessage(WM_CLOSE);
            }
            system.SystemCommand(*this, command);
            return 0;
        }
        case WM_PAINT:
            system.DefaultPaint(*this);
            return 0;
        case WM_ICONERASEBKGND:
            if (auto* context = reinterpret_cast<PaintContext*>(wParam)) {
                context->EraseIconBackground();
            }
            return 1;
        default:
            // WM_QUERYDRAGICON among them: null asks for the window system's own drag image.
            return 0;
    }
}

LResult CWnd::Default() {
    return DefWindowProc(current_.message, current_.wParam, current_.lParam);
}

CPaintDC::CPaintDC(CWnd* window) : context_(WindowSystem::Current().BeginPaint(*window)) {}

bool CPaintDC::DrawIcon(int x, int y, HICON icon) {
    if (!context_ || icon == nullptr) {
        return false;
    }
    context_->DrawIcon(x, y, icon);
    return true;
}

int GetSystemMetrics(int index) {
    return WindowSystem::Current().SystemMetric(index);
}

}  // namespace veldmark::toolkit
