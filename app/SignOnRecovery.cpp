// The run's recovery from a refused sign-on: Windows authentication or the fallback password
// first, then the two credential prompts.
#include "app/SignOnRecovery.h"

#include "common/SystemFailure.h"
#include "common/Text.h"
#include "console/ConsoleAnswers.h"

namespace libranto {

// Holds one set of console credentials and changes it after a refused sign-on, so that the next
// call has something new to try. Recover first makes a change that needs nobody's answer and turns
// to Prompt once that is used up. Prompt edits copies of one user and password pair, picked by the
// member pointers, and writes them back only on OK. The dialog's result then becomes a Recovery:
// OK lets the operation run again, while Cancel or a prompt that could not be shown stops it.
int SignOnRecovery::Prompt(CredentialDialogKind kind, std::wstring ConsoleRequest::*user,
                           std::wstring ConsoleRequest::*password)
{
    const wchar_t* which = kind == CredentialDialogKind::Server ? L"server administrator" : L"database administrator";
    // The dialog edits these copies, so what was typed before a Cancel does not reach
    // m_credentials.
    std::wstring newUser = m_credentials.*user;
    std::wstring newPassword = m_credentials.*password;
    m_log.Write(FormatText(L"Prompt for the %s, user [%s], password %s",
                           {std::wstring(which), MaskArgument(newUser), std::wstring(PASSWORD_MASK)}));
    // Decided before the dialog is touched, as nobody is there to close it. DIALOG_CANCEL leads
    // Recover into its Cancel branch, where Unattended() is asked again and turns the answer into
    // GiveUp.
    if (m_settings.Unattended()) {
        m_log.Write(FormatText(L"Prompt for the %s not shown (%s); counts as Cancel",
                               {std::wstring(which), std::wstring(m_settings.UnattendedName())}));
        return DIALOG_CANCEL;
    }
    const PromptOutcome outcome = m_platform.ui.RunCredentialDialog(kind, newUser, newPassword);
    const int result = outcome.result;
    if (result == DIALOG_OK) {
        m_credentials.*user = newUser;
        m_credentials.*password = newPassword;
        m_log.Write(FormatText(L"Prompt for the %s: Retry with user [%s], password %s",
                               {std::wstring(which), MaskArgument(newUser), std::wstring(PASSWORD_MASK)}));
    } else if (result == DIALOG_CANCEL) {
        m_log.Write(FormatText(L"Prompt for the %s: Cancel", {std::wstring(which)}));
    } else {
        m_log.Write(FormatText(L"Prompt for the %s could not be shown (%d, %s)",
                               {std::wstring(which), result, SystemFailureWords(outcome.failure)}));
    }
    return result;
}

Recovery SignOnRecovery::Recover(std::int32_t code)
{
    using Action = Recovery::Action;
    // Stands until a prompt has run, so a code that is neither of the two refusals ends in GiveUp,
    // not in Retry.
    int result = DIALOG_FAILED;
    const wchar_t* which = L"";
    if (code == SERVER_SIGN_ON_REFUSED) {
        // One automatic switch per object: with windowsAuth off, the first refusal returns Retry
        // with it on and the second comes to the prompt. A run that began with Windows
        // authentication goes straight to the prompt.
        if (!m_credentials.windowsAuth && !m_windowsAuthTried) {
            m_credentials.windowsAuth = true;
            m_windowsAuthTried = true;
            m_log.Write(L"Server sign-on refused: retrying with Windows authentication.");
            return {Action::Retry, {}};
        }
        m_credentials.windowsAuth = false;
        which = L"server administrator";
        result = Prompt(CredentialDialogKind::Server, &ConsoleRequest::serverUser, &ConsoleRequest::serverPassword);
    } else if (code == DATABASE_SIGN_ON_REFUSED) {
        // Only the default password together with the user sa qualifies. After the switch
        // dbPassword is no longer the default, so the next refusal skips this block and prompts.
        if (m_credentials.dbPassword == m_settings.defaultDbPassword && m_credentials.dbUser == L"sa") {
            // Deployment settings may make the two passwords equal: retrying the one just
            // refused would loop without anybody asking for it.
            if (m_settings.fallbackDbPassword == m_credentials.dbPassword) {
                m_log.Write(L"Database sign-on refused: the fallback password is the password just refused, so it "
                            L"is not tried.");
            } else {
                m_credentials.dbPassword = m_settings.fallbackDbPassword;
                m_log.Write(L"Database sign-on refused: retrying with the fallback password.");
                return {Action::Retry, {}};
            }
        }
        which = L"database administrator";
        result = Prompt(CredentialDialogKind::Database, &ConsoleRequest::dbUser, &ConsoleRequest::dbPassword);
    }
    if (result == DIALOG_CANCEL) {
        // Unattended, nobody was asked, so nobody cancelled.
        if (m_settings.Unattended())
            return {Action::GiveUp, FormatText(L"the %s prompt counted as cancelled (%s)",
                                               {std::wstring(which), std::wstring(m_settings.UnattendedName())})};
        return {Action::UserCancelled, FormatText(L"the %s prompt was cancelled", {std::wstring(which)})};
    }
    // A prompt that could not be shown has nobody to answer it: retrying would call the
    // console forever.
    if (result == DIALOG_FAILED)
        return {Action::GiveUp, FormatText(L"the %s prompt could not be shown", {std::wstring(which)})};
    return {Action::Retry, {}};
}

}  // namespace libranto
