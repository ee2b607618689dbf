// The run's recovery from a refused sign-on: Windows authentication or the fallback password
// first, then the two credential prompts.
#include "app/LibrantoApp.h"
#include "common/Text.h"

namespace libranto {

int CLibrantoApp::PromptCredentials(CredentialDialogKind kind, std::wstring ConsoleRequest::*user,
                                    std::wstring ConsoleRequest::*password, const ConsoleRequest& request)
{
    const wchar_t* which = kind == CredentialDialogKind::Server ? L"server administrator" : L"database administrator";
    std::wstring newUser = request.*user;
    std::wstring newPassword = request.*password;
    m_log.Write(FormatText(L"Prompt for the %s, user [%s], password %s", {std::wstring(which),
                                                                         MaskArgument(newUser),
                                                                         std::wstring(PASSWORD_MASK)}));
    if (m_bQuiet) {
        m_log.Write(FormatText(L"Prompt for the %s not shown (quiet); counts as Cancel", {std::wstring(which)}));
        return DIALOG_CANCEL;
    }
    const int result = m_platform.ui.RunCredentialDialog(kind, newUser, newPassword);
    if (result == DIALOG_OK) {
        m_request.*user = newUser;
        m_request.*password = newPassword;
        m_log.Write(FormatText(L"Prompt for the %s: Retry with user [%s], password %s",
                               {std::wstring(which), MaskArgument(newUser), std::wstring(PASSWORD_MASK)}));
    } else if (result == DIALOG_CANCEL) {
        m_log.Write(FormatText(L"Prompt for the %s: Cancel", {std::wstring(which)}));
    } else {
        m_log.Write(FormatText(L"Prompt for the %s could not be shown (%d)", {std::wstring(which), result}));
    }
    return result;
}

int CLibrantoApp::PromptServerCredentials(const ConsoleRequest& request)
{
    return PromptCredentials(CredentialDialogKind::Server, &ConsoleRequest::serverUser,
                             &ConsoleRequest::serverPassword, request);
}

int CLibrantoApp::PromptDbCredentials(const ConsoleRequest& request)
{
    return PromptCredentials(CredentialDialogKind::Database, &ConsoleRequest::dbUser, &ConsoleRequest::dbPassword,
                             request);
}

Recovery CLibrantoApp::RecoverCredentials(std::int32_t code)
{
    int result = DIALOG_FAILED;
    if (code == 1) {
        if (!m_request.windowsAuth && !m_bWindowsAuthTried) {
            m_request.windowsAuth = true;
            m_bWindowsAuthTried = true;
            m_log.Write(L"Server sign-on refused: retrying with Windows authentication.");
            return Recovery::Retry;
        }
        m_request.windowsAuth = false;
        result = PromptServerCredentials(m_request);
    } else if (code == 14) {
        if (m_request.dbPassword == m_strDefaultDbPassword && m_request.dbUser == L"sa") {
            m_request.dbPassword = m_strFallbackDbPassword;
            m_log.Write(L"Database sign-on refused: retrying with the fallback password.");
            return Recovery::Retry;
        }
        result = PromptDbCredentials(m_request);
    }
    if (result == DIALOG_CANCEL) {
        // In quiet mode nobody was asked, so nobody cancelled.
        return m_bQuiet ? Recovery::GiveUp : Recovery::UserCancelled;
    }
    // A prompt that could not be shown has nobody to answer it: retrying would call the
    // console forever.
    return result == DIALOG_FAILED ? Recovery::GiveUp : Recovery::Retry;
}

}  // namespace libranto
