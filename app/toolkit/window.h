#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/resources.h"
#include "app/toolkit/types.h"
#include "app/toolkit/window_system.h"

namespace veldmark::toolkit {

// Something that commands are routed to.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Runs the handler of command `id`; false when there is none here.
    virtual bool OnCmdMsg(uint32_t id);
};

struct MenuItem {
    uint32_t flags = MF_STRING;
    uint32_t id = 0;
    std::string text;
};

// A menu: the entries that an application has appended to a window's system menu.
class CMenu {
public:
    bool AppendMenu(uint32_t flags, uint32_t id = 0, const std::string& text = {});
    const std::vector<MenuItem>& items() const { return items_; }

private:
    std::vector<MenuItem> items_;
};

// A window: a dialog or one of its controls. The toolkit keeps its state (text, style, icons,
// system menu) and the window system mirrors it in a native window. Messages reach the window
// through SendMessage, which hands them to WindowProc and from there to the handlers; what a
// handler does not do itself it leaves to the default processing (Default).
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A dialog's title or a control's caption.
    void SetWindowText(const std::string& text);
    const std::string& GetWindowText() const { return text_; }

    // The control with the id, or null (also while the window does not exist).
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return id_; }
    CWnd* GetParent() const { return parent_; }
    uint32_t GetStyle() const { return style_; }
    bool IsWindowVisible() const { return (style_ & WS_VISIBLE) != 0; }
    bool IsWindowEnabled() const { return (style_ & WS_DISABLED) == 0; }
    // Whether the window exists, from its creation to its destruction.
    bool IsCreated() const { return created_; }

    bool IsIconic() const;
    void GetClientRect(CRect* rect) const;
    // The window's system menu, to which entries can be appended; null when the window has
    // none. `revert` drops the appended entries (and returns null).
    CMenu* GetSystemMenu(bool revert);
    // Sets the large (title bar, task switcher) or small icon; returns the one it replaces.
    HICON SetIcon(HICON icon, bool bigIcon);
    HICON GetIcon(bool bigIcon) const { return bigIcon ? bigIcon_ : smallIcon_; }
    // A modal message box owned by this window; without a caption the window system's default
    // caption "Error" shows.
    int MessageBox(const std::string& text, const char* caption = nullptr, uint32_t type = MB_OK);

    // Hands a message to the window.
    LResult SendMessage(uint32_t message, WParam wParam = 0, LParam lParam = 0);
    // The same for a message that comes from the window system: an exception that escapes the
    // handlers ends with a message box here instead of unwinding through the window system.
    LResult DeliverMessage(uint32_t message, WParam wParam = 0, LParam lParam = 0) noexcept;

    // What a control was made from; null for a dialog.
    const ControlTemplate* controlTemplate() const { return control_; }
    const std::vector<std::unique_ptr<CWnd>>& controls() const { return controls_; }

    // Handlers of the messages that WindowProc routes.
    virtual bool OnCommand(WParam wParam, LParam lParam);
    virtual void OnSysCommand(uint32_t id, LParam lParam);
    virtual void OnPaint();
    virtual HICON OnQueryDragIcon();

protected:
    virtual LResult WindowProc(uint32_t message, WParam wParam, LParam lParam);
    // The window system's processing of a message that no handler took.
    virtual LResult DefWindowProc(uint32_t message, WParam wParam, LParam lParam);
    // The default processing of the message being handled.
    LResult Default();

private:
    friend class CDialog;

    struct Message {
        uint32_t message = 0;
        WParam wParam = 0;
        LParam lParam = 0;
    };

    std::string text_;
    int id_ = 0;
    uint32_t style_ = 0;
    bool created_ = false;
    CWnd* parent_ = nullptr;
    const ControlTemplate* control_ = nullptr;
    std::vector<std::unique_ptr<CWnd>> controls_;
    std::optional<CMenu> systemMenu_;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    Message current_;
};

// A device context for painting a window, open while the object lives.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    bool DrawIcon(int x, int y, HICON icon);
    PaintContext* GetSafeHdc() const { return context_.get(); }

private:
    std::unique_ptr<PaintContext> context_;
};

// A system metric (SM_CXICON...) of the window system.
int GetSystemMetrics(int index);

}  // namespace veldmark::toolkit
