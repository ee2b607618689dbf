#include "console/StartRetry.h"

#include "common/SystemError.h"

namespace libranto {

StartOutcome StartWithRetry(const std::wstring& program, const StartAttempt& attempt, const RetryDelay& delay,
                            const ErrorDescription& describe)
{
    StartOutcome outcome;
    std::uint32_t error = SYSTEM_ERROR_NONE;
    while (outcome.attempts < START_ATTEMPTS) {
        if (outcome.attempts > 0)
            delay(START_RETRY_DELAY_MS);
        ++outcome.attempts;
        error = attempt();
        if (error == SYSTEM_ERROR_NONE) {
            outcome.started = true;
            return outcome;
        }
    }
    outcome.failure.exitCode = START_FAILED_CODE;
    outcome.failure.startError = L"Could not start " + program + L": error " + std::to_wstring(error);
    const std::wstring reason = describe(error);
    if (!reason.empty())
        outcome.failure.startError += L" (" + reason + L")";
    return outcome;
}

}  // namespace libranto
