#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "app/toolkit/dialog.h"
#include "app/toolkit/window_system.h"

class QFont;
class QObject;
class QWidget;

namespace veldmark::toolkit {

// The window system on Qt 6 Widgets. A dialog becomes a QDialog of the template's client size,
// its buttons QPushButtons and its static texts and icons QLabels, laid out from dialog units
// with the base units of the template's font (or the nearest font here). Button clicks become
// commands; the close box becomes SC_CLOSE, then WM_CLOSE and IDCANCEL, and Escape IDCANCEL
// unless the dialog's cancel button is disabled. Qt has no window menu that an application can
// extend, so the entries that the application appends to a window's system menu show in the
// window's context menu and come back as system commands. File dialogs are Qt's own (not the
// platform's), so that they behave the same everywhere; message boxes are QMessageBoxes with the
// icon and the buttons (OK, or Yes and No) that their type asks for.
//
// Needs a QApplication.
class QtWindowSystem final : public WindowSystem {
public:
    QtWindowSystem();
    ~QtWindowSystem() override;

    // The widget of a window or control while it exists, or null.
    QWidget* Widget(const CWnd& window) const;
    // Ends every running modal loop of a dialog, innermost first.
    void EndModalLoops();

    static QFont DialogFont(const DialogTemplate& dialog);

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
    class DialogWidget;

    DialogWidget* DialogOf(const CWnd& window) const;
    QWidget* OwnerWidget(CWnd* owner) const;

    std::unordered_map<const CWnd*, QWidget*> widgets_;
    std::vector<DialogWidget*> modal_;
    // The receiver of what the window system posts to itself; what is still pending when the
    // window system goes is dropped with it.
    std::unique_ptr<QObject> posted_;
};

}  // namespace veldmark::toolkit
