#include "ui/CredentialDialogs_win32.h"

#include "ui/StringTable.h"

namespace libranto {

CCredentialDialog::CCredentialDialog(int templateId, int userBoxId, int passwordBoxId)
    : Dialog(templateId),
      m_nUserBoxId(userBoxId),
      m_nPasswordBoxId(passwordBoxId),
      m_hIcon(::LoadIconW(ProgramModule(), MAKEINTRESOURCEW(IDI_LIBRANTO)))
{
}

bool CCredentialDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    ::SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    SetControlText(m_nUserBoxId, m_strUser);
    SetControlText(m_nPasswordBoxId, m_strPassword);
    CenterWindow();
    // The password box is the first tab stop, so the system puts the focus there.
    return true;
}

bool CCredentialDialog::OnCommand(int id, int notifyCode, HWND control)
{
    if (id == IDOK) {
        OnBnClickedOk();
        return true;
    }
    return Dialog::OnCommand(id, notifyCode, control);
}

void CCredentialDialog::OnBnClickedOk()
{
    // Taken as typed: empty texts and surrounding blanks are the user's answer.
    m_strUser = ControlText(m_nUserBoxId);
    m_strPassword = ControlText(m_nPasswordBoxId);
    EndDialog(IDOK);
}

CArkiveUserPasswordDialog::CArkiveUserPasswordDialog()
    : CCredentialDialog(IDD_SERVER_CREDENTIALS, IDC_SERVER_USER, IDC_SERVER_PASSWORD)
{
}

CSaUserPasswordDialog::CSaUserPasswordDialog() : CCredentialDialog(IDD_DB_CREDENTIALS, IDC_DB_USER, IDC_DB_PASSWORD) {}

}  // namespace libranto
