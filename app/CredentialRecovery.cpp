// The run's recovery from a refused sign-on: Windows authentication or the fallback password
// first, then the two credential prompts.
#include "app/LibrantoApp.h"
#include "common/SystemFailure.h"
#include "common/Text.h"

namespace libranto {

// The two member pointers pick which user and password pair of the request is prompted for, so the
// server and database prompts share this code. The dialog works on copies, and m_request takes the
// new values only on DIALOG_OK; after a cancel or a failure the earlier credentials stand. The log
// lines mask the user and show PASSWORD_MASK in place of the password.
int CLibrantoApp::PromptCredentials(CredentialDialogKind kind, std::wstring ConsoleRequest::*user,
                                    std::wstring ConsoleRequest::*password, const ConsoleRequest& request)
{
    const wchar_t* which = kind == CredentialDialogKind::Server ? L"server administrator" : L"database administrator";
    std::wstring newUser = request.*user;
    std::wstring newPassword = request.*password;
    m_log.Write(FormatText(L"Prompt for the %s, user [%s], password %s",
                           {std::wstring(which), MaskArgument(newUser), std::wstring(PASSWORD_MASK)}));
    if (Unattended()) {
        m_log.Write(FormatText(L"Prompt for the %s not shown (%s); counts as Cancel",
                               {std::wstring(which), std::wstring(UnattendedName())}));
        // Returned before any dialog is opened, so an unattended run cannot hang on a prompt.
        // RecoverCredentials checks Unattended() again to report this as GiveUp, not as a person's
        // cancel.
        return DIALOG_CANCEL;
    }
    const PromptOutcome outcome = m_platform.ui.RunCredentialDialog(kind, newUser, newPassword);
    const int result = outcome.result;
    if (result == DIALOG_OK) {
        m_request.*user = newUser;
        m_request.*password = newPassword;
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

int CLibrantoApp::PromptServerCredentials(const ConsoleRequest& request)
{
    return PromptCredentials(CredentialDialogKind::Server, &ConsoleRequest::serverUser, &ConsoleRequest::serverPassword,
                             request);
}

int CLibrantoApp::PromptDbCredentials(const ConsoleRequest& request)
{
    return PromptCredentials(CredentialDialogKind::Database, &ConsoleRequest::dbUser, &ConsoleRequest::dbPassword,
                             request);
}

// Changes m_request and says whether the call is worth making again. Each kind of refusal has one
// automatic attempt before its prompt.
Recovery CLibrantoApp::RecoverCredentials(std::int32_t code)
{
    using Action = Recovery::Action;
    // Starts as failed, so a code that matches neither branch ends in GiveUp and not in another
    // console call.
    int result = DIALOG_FAILED;
    const wchar_t* which = L"";
    if (code == SERVER_SIGN_ON_REFUSED) {
        // A first refusal without Windows authentication switches it on and retries unasked. If
        // that is refused too, windowsAuth is already true and the prompt follows.
        if (!m_request.windowsAuth && !m_bWindowsAuthTried) {
            m_request.windowsAuth = true;
            m_bWindowsAuthTried = true;
            m_log.Write(L"Server sign-on refused: retrying with Windows authentication.");
            return {Action::Retry, {}};
        }
        // A typed user and password are meant for a sign-on without Windows authentication, so it
        // goes off before the prompt. It stays off even when the prompt is cancelled.
        m_request.windowsAuth = false;
        which = L"server administrator";
        result = PromptServerCredentials(m_request);
    } else if (code == DATABASE_SIGN_ON_REFUSED) {
        // Holds only while the request still has the default password for sa. Once the fallback
        // has replaced it, the next refusal fails this test and goes to the prompt.
        if (m_request.dbPassword == m_strDefaultDbPassword && m_request.dbUser == L"sa") {
            // Deployment settings may make the two passwords equal: retrying the one just
            // refused would loop without anybody asking for it.
            if (m_strFallbackDbPassword == m_request.dbPassword) {
                m_log.Write(L"Database sign-on refused: the fallback password is the password just refused, so it "
                            L"is not tried.");
            } else {
                m_request.dbPassword = m_strFallbackDbPassword;
                m_log.Write(L"Database sign-on refused: retrying with the fallback password.");
                return {Action::Retry, {}};
            }
        }
        which = L"database administrator";
        result = PromptDbCredentials(m_request);
    }
    if (result == DIALOG_CANCEL) {
        // Unattended, nobody was asked, so nobody cancelled.
        if (Unattended())
            return {Action::GiveUp, FormatText(L"the %s prompt counted as cancelled (%s)",
                                               {std::wstring(which), std::wstring(UnattendedName())})};
        return {Action::UserCancelled, FormatText(L"the %s prompt was cancelled", {std::wstring(which)})};
    }
    // A prompt that could not be shown has nobody to answer it: retrying would call the
    // console forever.
    if (result == DIALOG_FAILED)
        return {Action::GiveUp, FormatText(L"the %s prompt could not be shown", {std::wstring(which)})};
    return {Action::Retry, {}};
}

// Returns the last answer in every case; the recovery comes with it only when a refusal was given
// up on, which is how the caller tells the two apart.
RecoveredAnswer CLibrantoApp::CallWithSignOnRecovery(const std::function<ConsoleAnswer()>& attempt)
{
    // There is no limit on attempts: a person may keep typing credentials until one is accepted or
    // the prompt is cancelled.
    for (;;) {
        ConsoleAnswer answer = attempt();
        // A call that ended the run answered no refusal to recover from.
        if (answer.runEnd || !IsRefusedSignOn(answer.code))
            return {std::move(answer), std::nullopt};
        // The new credentials travel only through m_request, so attempt must read them afresh on
        // each call; a copy taken before the loop would repeat the refused sign-on.
        Recovery recovery = RecoverCredentials(answer.code);
        if (recovery.action != Recovery::Action::Retry)
            return {std::move(answer), std::move(recovery)};
    }
}

}  // namespace libranto
