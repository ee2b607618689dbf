// The console's current credentials and their recovery after a refused sign-on: Windows
// authentication or the fallback password first, then the two credential prompts.
#pragma once

#include <cstdint>
#include <string>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "app/Settings.h"
#include "console/ConsoleRequest.h"

namespace libranto {

// After a refused sign-on: what to do with the console operation.
struct Recovery {
    enum class Action {
        Retry,          // try the operation again, with what recovery changed
        GiveUp,         // nobody could answer a prompt, or nobody was asked (unattended)
        UserCancelled,  // a person pressed Cancel in a prompt
    };
    Action action = Action::Retry;
    std::wstring reason;  // why the operation is not tried again

    // How the run ends when recovery stopped: a person's Cancel is told apart from a failure.
    EndCause EndCauseWhenStopped() const
    {
        return action == Action::UserCancelled ? EndCause::UserCancelled : EndCause::Failed;
    }
};

class SignOnRecovery {
public:
    SignOnRecovery(Platform& platform, RunLog& log, const RunSettings& settings)
        : m_platform(platform),
          m_log(log),
          m_settings(settings),
          m_credentials(settings.credentials)
    {
    }

    // What the next console call signs on with.
    const ConsoleRequest& Credentials() const { return m_credentials; }
    // After a refused sign-on (1 or 14): whether and how the operation is tried again; the
    // credentials change only for a Retry.
    [[nodiscard]] Recovery Recover(std::int32_t code);

private:
    // A credential prompt for the pair user/password of the credentials: the dialog's result;
    // the credentials change only on Retry.
    int Prompt(CredentialDialogKind kind, std::wstring ConsoleRequest::*user, std::wstring ConsoleRequest::*password);

    Platform& m_platform;
    RunLog& m_log;
    const RunSettings& m_settings;
    ConsoleRequest m_credentials;
    bool m_windowsAuthTried = false;
};

}  // namespace libranto
