/*
 * Turns dialog templates into windows and runs them, modal through DoModal or modeless through
 * Create. Both go through MakeWindow, which builds the control objects, has the window system
 * create the window and then calls OnInitDialog. Commands arrive at OnCmdMsg, and IDOK and
 * IDCANCEL lead to EndDialog, which stores the result that DoModal returns. CFileDialog is
 * separate: it passes a request to the window system and keeps the chosen path.
 */
#include "app/toolkit/dialog.h"

#include "app/toolkit/application.h"

namespace veldmark::toolkit {
namespace {

// number * numerator / denominator, rounded to the nearest integer (halves away from zero).
int MulDiv(int number, int numerator, int denominator) {
    // The product is taken in 64 bits so that it cannot overflow. Division truncates towards zero,
    // so half the divisor is added with the product's sign: 7 * 6 / 4 gives (42 + 2) / 4 = 11, and
    // -7 gives -11.
    const int64_t product = int64_t{number} * numerator;
    const int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

CRect MapDialogRect(const CRect& dialogUnits, CSize baseUnits) {
    return {MulDiv(dialogUnits.left, baseUnits.cx, 4), MulDiv(dialogUnits.top, baseUnits.cy, 8),
            MulDiv(dialogUnits.right, baseUnits.cx, 4),
            MulDiv(dialogUnits.bottom, baseUnits.cy, 8)};
}

CDialog::CDialog(uint32_t templateId, CWnd* parent) : templateId_(templateId) {
    parent_ = parent;
}

CDialog::~CDialog() {
    DestroyWindow();
}

bool CDialog::MakeWindow(CWnd* parent) {
    const DialogTemplate* found = FindDialogTemplate(templateId_);
    if (created_ || found == nullptr) {
        return false;
    }
    template_ = found;
    parent_ = parent;
    style_ = found->style;
    text_ = found->caption;
    // A dialog object can be run again, and must not return the result of its last run.
    endResult_.reset();
    if ((style_ & WS_SYSMENU) != 0) {
        systemMenu_.emplace();
    }
    for (const ControlTemplate& item : found->controls) {
        auto control = std::make_unique<CWnd>();
        control->text_ = item.text;
        control->id_ = item.id;
        control->style_ = item.style;
        control->parent_ = this;
        // Points into the template itself, so the resource table has to outlive the window.
        control->control_ = &item;
        control->created_ = true;
        if (item.kind == ControlKind::kIcon) {
            control->bigIcon_ = LoadIcon(item.icon);
        }
        controls_.push_back(std::move(control));
    }
    created_ = true;
    WindowSystem::Current().CreateDialogWindow(*this);
    // The window systems give the first control that takes it the focus in any case.
    OnInitDialog();
    return true;
}

bool CDialog::Create(uint32_t templateId, CWnd* parent) {
    if (created_) {
        return false;
    }
    templateId_ = templateId;
    if (!MakeWindow(parent)) {
        return false;
    }
    if (IsWindowVisible()) {
        WindowSystem::Current().ShowDialog(*this);
    }
    return true;
}

intptr_t CDialog::DoModal() {
    CWnd* owner = parent_ != nullptr ? parent_ : AfxGetMainWnd();
    // When this dialog is itself the main window, it must not become its own owner.
    if (!MakeWindow(owner == this ? nullptr : owner)) {
        return -1;
    }
    // Destroys the window on every way out, exceptions included. The result is read before this
    // destructor runs, and DestroyWindow leaves it alone.
    struct Loop {
        CDialog& dialog;
        ~Loop() {
            dialog.inModalLoop_ = false;
            dialog.DestroyWindow();
        }
    } loop{*this};
    inModalLoop_ = true;
    WindowSystem::Current().RunModalLoop(*this);
    return endResult_.value_or(-1);
}

void CDialog::EndDialog(intptr_t result) {
    endResult_ = result;
    // Outside a modal loop, as in OnInitDialog or a modeless dialog, only the result is stored;
    // the window stays until DestroyWindow.
    if (inModalLoop_) {
        WindowSystem::Current().EndModalLoop(*this);
    }
}

void CDialog::DestroyWindow() {
    // Makes a second call harmless, such as the destructor's after DoModal has already destroyed
    // the window.
    if (!created_) {
        return;
    }
    WindowSystem::Current().DestroyWindow(*this);
    controls_.clear();
    systemMenu_.reset();
    bigIcon_ = nullptr;
    smallIcon_ = nullptr;
    created_ = false;
}

bool CDialog::OnInitDialog() {
    return true;
}

void CDialog::CancelFromKeyboard() {
    const CWnd* cancel = GetDlgItem(IDCANCEL);
    if (cancel != nullptr && !cancel->IsWindowEnabled()) {
        WindowSystem::Current().Beep();
        return;
    }
    OnCmdMsg(IDCANCEL);
}

bool CDialog::OnCmdMsg(uint32_t id) {
    switch (id) {
        case IDOK:
            OnOK();
            return true;
        case IDCANCEL:
            OnCancel();
            return true;
        default:
            break;
    }
    // Commands in this range that the dialog does not handle itself go on to the application
    // object.
    if (id >= kFirstCommandId && id < SC_SIZE) {
        if (CWinApp* app = AfxGetApp()) {
            return app->OnCmdMsg(id);
        }
    }
    return false;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnClose() {
    OnCmdMsg(IDCANCEL);
}

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExtension, const char* fileName,
                         uint32_t flags, std::vector<FileFilter> filters, CWnd* parent) {
    request_.open = openFileDialog;
    request_.defaultExtension = defaultExtension ? defaultExtension : "";
    request_.fileName = fileName ? fileName : "";
    request_.flags = flags;
    request_.filters = std::move(filters);
    request_.owner = parent ? parent : AfxGetMainWnd();
}

intptr_t CFileDialog::DoModal() {
    std::optional<std::string> chosen = WindowSystem::Current().ChooseFile(request_);
    if (!chosen) {
        return IDCANCEL;
    }
    pathName_ = std::move(*chosen);
    // Only the file name is searched, so a dot in a folder's name does not count. With "obj",
    // "/a.b/zone" becomes "/a.b/zone.obj", while "zone.v2" stays as it is.
    if (!request_.open && !request_.defaultExtension.empty() &&
        GetFileName().find('.') == std::string::npos) {
        pathName_ += '.';
        pathName_ += request_.defaultExtension;
    }
    return IDOK;
}

std::string CFileDialog::GetFileName() const {
    const size_t slash = pathName_.rfind('/');
    return slash == std::string::npos ? pathName_ : pathName_.substr(slash + 1);
}

std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace veldmark::toolkit
