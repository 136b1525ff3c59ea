#pragma once

#include <exception>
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
// system menu) and the window system mirrors it in a native window. What comes from the window
// system (commands, system commands, painting) calls the handlers below; what a handler does
// not do itself it leaves to the base class's.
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

    // Runs a handler for something that comes from the window system: an exception that
    // escapes it ends with a message box here instead of unwinding through the window system.
    template <typename Handler>
    static void Deliver(Handler&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            ReportUncaught(std::current_exception());
        }
    }

    // What a control was made from; null for a dialog.
    const ControlTemplate* controlTemplate() const { return control_; }
    const std::vector<std::unique_ptr<CWnd>>& controls() const { return controls_; }

    // A system command: the window system uses the low four bits of each, so they are masked
    // off before a command is compared. SC_CLOSE closes the window (OnClose); the window system
    // does the other standard ones.
    virtual void OnSysCommand(uint32_t id);
    virtual void OnClose() {}
    // Paints the window; by default as it is, controls and all.
    virtual void OnPaint();
    // The image that dragging the minimised window shows; null for the window system's own.
    virtual HICON OnQueryDragIcon() { return nullptr; }

private:
    friend class CDialog;

    static void ReportUncaught(std::exception_ptr failure) noexcept;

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
};

// A device context for painting a window, open while the object lives.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // Fills the background behind a minimised window's icon.
    void EraseIconBackground();
    bool DrawIcon(int x, int y, HICON icon);

private:
    std::unique_ptr<PaintContext> context_;
};

// The width and height of the window system's large icons.
int GetIconSize();

}  // namespace veldmark::toolkit
