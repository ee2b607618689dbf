// Starting the console: a start that fails is tried again, a bounded number of times, so a
// passing hiccup (a virus scanner holding the file) does not fail the run, and a console that
// cannot start never holds the run up for long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/ConsoleAnswers.h"
#include "console/ConsoleRunner.h"

namespace libranto {

inline constexpr int START_ATTEMPTS = 3;
inline constexpr int START_RETRY_DELAY_MS = 500;
// A code no console answers: the callers read it as any other failure.
inline constexpr std::int32_t START_FAILED_CODE = CONSOLE_NOT_STARTED_CODE;

struct StartOutcome {
    bool started = false;
    int attempts = 0;
    // When it never started: START_FAILED_CODE and the failure of the last attempt that failed; `refused` when an
    // attempt found the file not to be started.
    ConsoleRun failure;
};

// What one attempt came to.
struct AttemptResult {
    // SYSTEM_ERROR_NONE when the console started, else the platform's error.
    std::uint32_t error = SYSTEM_ERROR_NONE;
    // The file is not to be started at all: no attempt follows.
    bool refused = false;
    // The call that failed ("CreateProcessW"); empty where the error is no call's (the held
    // file's own, or an image that is another file).
    std::wstring call;
};

using StartAttempt = std::function<AttemptResult()>;
// Waits between two attempts; the platform keeps the user interface live meanwhile.
using RetryDelay = std::function<void(int milliseconds)>;

// Up to START_ATTEMPTS attempts, START_RETRY_DELAY_MS apart; no delay after the last, and none
// after a refusal.
[[nodiscard]] StartOutcome StartWithRetry(const StartAttempt& attempt, const RetryDelay& delay);

}  // namespace libranto
