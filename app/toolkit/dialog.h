#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/toolkit/window.h"

namespace veldmark::toolkit {

// Dialog units to pixels with a dialog font's base units: x * baseX / 4 and y * baseY / 8,
// each rounded to the nearest pixel.
CRect MapDialogRect(const CRect& dialogUnits, CSize baseUnits);

// A dialog made from a dialog template: its controls come from the template, its commands IDOK
// and IDCANCEL end it through OnOK and OnCancel, Escape asks for IDCANCEL unless the dialog's
// cancel button is there and disabled, and the close box always does.
class CDialog : public CWnd {
public:
    explicit CDialog(uint32_t templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Makes the window, runs it until EndDialog, destroys it and returns EndDialog's result;
    // -1 when the template is missing or the modal loop ended without EndDialog (as after a
    // quit request). Without a parent, the application's main window owns the dialog.
    virtual intptr_t DoModal();
    // Makes the window without a modal loop of its own (a modeless dialog); false when the
    // template is missing or the window exists.
    bool Create(uint32_t templateId, CWnd* parent = nullptr);
    // Ends the dialog with a result; a modal loop then returns.
    void EndDialog(intptr_t result);
    void DestroyWindow();

    // Called once the window and its controls exist, before the dialog shows. True lets the
    // window system give the focus to the first control that takes it.
    virtual bool OnInitDialog();

    uint32_t templateId() const { return templateId_; }
    const DialogTemplate* dialogTemplate() const { return template_; }
    // The result given to EndDialog since the window was made, if any.
    std::optional<intptr_t> endResult() const { return endResult_; }
    bool InModalLoop() const { return inModalLoop_; }
    // What Escape does: the cancel command, unless the dialog has a cancel button (IDCANCEL)
    // and it is disabled; then the window system beeps.
    void CancelFromKeyboard();

    bool OnCmdMsg(uint32_t id) override;
    // The close box of the frame always sends the cancel command: a window that will not close
    // is no help to anyone.
    void OnClose() override;

protected:
    virtual void OnOK();
    virtual void OnCancel();

private:
    bool MakeWindow(CWnd* parent);

    uint32_t templateId_;
    const DialogTemplate* template_ = nullptr;
    std::optional<intptr_t> endResult_;
    bool inModalLoop_ = false;
};

// The open and save file dialogs.
class CFileDialog {
public:
    CFileDialog(bool openFileDialog, const char* defaultExtension = nullptr,
                const char* fileName = nullptr,
                uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                std::vector<FileFilter> filters = {}, CWnd* parent = nullptr);

    // The folder that the dialog starts in; the working folder when none is set.
    void SetFolder(std::string folder) { request_.folder = std::move(folder); }
    // The dialog chooses a folder (one that exists, or a new one that it names), not a file.
    void ChooseFolders() { request_.folders = true; }

    // IDOK once the user has chosen a file, IDCANCEL when they cancelled. A save dialog with a
    // default extension appends it to a chosen name that has no extension.
    intptr_t DoModal();
    // The chosen file's full path.
    const std::string& GetPathName() const { return pathName_; }
    // Its name without the folder.
    std::string GetFileName() const;
    // The extension of its name without the dot, empty when there is none: "bak" for
    // "zone.wld.bak", "" for "zone" and for "zone.".
    std::string GetFileExt() const;

    const FileDialogRequest& request() const { return request_; }

private:
    FileDialogRequest request_;
    std::string pathName_;
};

}  // namespace veldmark::toolkit
