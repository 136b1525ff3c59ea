#pragma once

#include "app/resource.h"
#include "app/toolkit/dialog.h"

namespace veldmark {

// The about box: the icon, the version and a notice. Its OK button closes it.
class CAboutDlg : public toolkit::CDialog {
public:
    static constexpr uint32_t IDD = IDD_ABOUTBOX;

    CAboutDlg() : CDialog(IDD) {}
};

}  // namespace veldmark
