// The console-runner seam: starts the server console and waits for its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/ProcessMark.h"
#include "common/SystemError.h"

namespace libranto {

inline constexpr int SHOW_WINDOW_HIDE = 0;
inline constexpr int SHOW_WINDOW_SHOW = 5;

// No limit on how long a console may run.
inline constexpr std::uint32_t NO_CONSOLE_TIME_LIMIT = 0;

struct ConsoleRun {
    int exitCode = 0;
    // SYSTEM_ERROR_NONE when the console started; otherwise the platform's error of the last
    // attempt to start it.
    std::uint32_t startError = SYSTEM_ERROR_NONE;
    // It ran for the whole time limit and was ended, together with everything it started.
    bool timedOut = false;
    // Why the console runs outside this run's console job; SYSTEM_ERROR_NONE when it is in it
    // (or there is no job).
    std::uint32_t jobError = SYSTEM_ERROR_NONE;
    // Why the console could not be ended (at the time limit, or when it could not be resumed);
    // SYSTEM_ERROR_NONE when it was, or did not have to be.
    std::uint32_t endError = SYSTEM_ERROR_NONE;
    // Why the exit code could not be read; exitCode is then 259 (STILL_ACTIVE), a console still
    // running, never a success.
    std::uint32_t exitCodeError = SYSTEM_ERROR_NONE;
};

// The job that this run's consoles run in, so that a time limit ends a console together with
// everything it started.
struct ConsoleJobClaim {
    enum class State {
        Claimed,      // every console of this run goes into the run's own console job
        Unavailable,  // the job could not be made; consoles run outside it
    };
    State state = State::Unavailable;
    std::uint32_t error = SYSTEM_ERROR_NONE;
};

class ConsoleRunner {
public:
    virtual ~ConsoleRunner() = default;
    // Makes the job that this run's consoles run in.
    [[nodiscard]] virtual ConsoleJobClaim ClaimConsoleJob() = 0;
    // From now on `listener` hears of each console once it exists and before it runs, so that
    // the run can name it where a later run looks.
    virtual void OnConsoleStarted(std::function<void(const ProcessMark&)> listener) = 0;
    // Runs "program arguments" (program arrives quoted) in the current working directory,
    // dispatching the thread's messages while it waits. The exit code is signed 32-bit. With a
    // time limit (milliseconds), a console still running after it is ended with everything it
    // started, and the call says so.
    virtual ConsoleRun RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow,
                                  std::uint32_t timeLimitMs) = 0;
};

}  // namespace libranto
