/*
 * Calls the caller's attempt until one starts, one is refused or START_ATTEMPTS is used up, and
 * sums the tries up in one StartOutcome.
 */
#include "console/StartRetry.h"

#include "common/SystemError.h"

namespace libranto {

StartOutcome StartWithRetry(const StartAttempt& attempt, const RetryDelay& delay)
{
    StartOutcome outcome;
    SystemFailure failure;
    while (outcome.attempts < START_ATTEMPTS) {
        if (outcome.attempts > 0)
            delay(START_RETRY_DELAY_MS);
        ++outcome.attempts;
        const AttemptResult result = attempt();
        if (result.refused) {
            outcome.failure.refused = true;
            break;
        }
        if (result.error == SYSTEM_ERROR_NONE) {
            outcome.started = true;
            return outcome;
        }
        failure = {result.call, result.error};
    }
    outcome.failure.exitCode = START_FAILED_CODE;
    // A refusal breaks out before failure is reassigned, so error 5 followed by a refusal still
    // reports 5.
    outcome.failure.startFailure = failure;
    return outcome;
}

}  // namespace libranto
