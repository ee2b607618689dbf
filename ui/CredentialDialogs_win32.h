// The two prompts for an administrator's name and password after a refused sign-on.
#pragma once

#include <string>

#include "winapp/Dialog_win32.h"

namespace libranto {

// What both prompts share: two boxes filled from the members when the dialog opens, read
// back whole on Retry (IDOK); Cancel, Esc and the close box end it without reading them.
class CCredentialDialog : public Dialog {
public:
    std::wstring m_strUser;
    std::wstring m_strPassword;

protected:
    CCredentialDialog(int templateId, int userBoxId, int passwordBoxId);
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    void OnBnClickedOk();

    int m_nUserBoxId;
    int m_nPasswordBoxId;
    HICON m_hIcon = nullptr;  // a shared resource icon: never freed
};

// The Arkive server administrator (template 220).
class CArkiveUserPasswordDialog : public CCredentialDialog {
public:
    CArkiveUserPasswordDialog();
};

// The SQL Server database administrator (template 6029).
class CSaUserPasswordDialog : public CCredentialDialog {
public:
    CSaUserPasswordDialog();
};

}  // namespace libranto
