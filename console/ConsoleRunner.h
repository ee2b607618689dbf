// The console-runner seam: starts the server console and waits for its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/FileIdentity.h"
#include "common/ProcessMark.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"

namespace libranto {

inline constexpr int SHOW_WINDOW_HIDE = 0;
inline constexpr int SHOW_WINDOW_SHOW = 5;

// No limit on how long a console may run.
inline constexpr std::uint32_t NO_CONSOLE_TIME_LIMIT = 0;

// The console file that the run holds open and has checked: the one file a console call may
// start, named by its final path so that no link on the path as named decides what starts.
struct HeldConsole {
    // Its final path without "\\?\" (as ShortFormPath gives it): the application name.
    std::wstring finalPath;
    // The final path of its folder, in the same form: the console's working folder.
    std::wstring folder;
    // The held handle's file: the started image must be this file.
    FileIdentity identity;
};

// What the run answers before each start attempt.
struct ConsoleHold {
    enum class State {
        Held,     // start `console`
        NotHeld,  // no file could be held (a missing console: not found): this attempt fails with `error`
        Refused,  // the file is not to be started: no attempt, now or later
    };
    State state = State::Refused;
    std::uint32_t error = SYSTEM_ERROR_NONE;
    HeldConsole console;
};

// One console call: its command line and the file it may start.
struct ConsoleStart {
    // The command line's first element as named (in double quotes), then the arguments: the
    // console's command line is "program arguments" whatever file starts.
    std::wstring program;
    std::wstring arguments;
    // Asked before each attempt; the attempt starts only the file it names.
    std::function<ConsoleHold()> hold;
};

// A console that was started suspended and ended before it ran a single instruction.
struct HaltedConsole {
    enum class Cause {
        NotTheHeldFile,  // its image is not the held file, or could not be told to be
        NoStartTime,     // its creation time could not be read, so it could not be named
    };
    Cause cause = Cause::NotTheHeldFile;
    // NotTheHeldFile: the name the system gives its image; empty when it gives none.
    std::wstring image;
    // Why the image's name or identity, or the creation time, could not be read; SYSTEM_ERROR_NONE
    // when the image was read and is another file.
    std::uint32_t error = SYSTEM_ERROR_NONE;
    // Why it could not be ended; SYSTEM_ERROR_NONE when it was.
    std::uint32_t endError = SYSTEM_ERROR_NONE;
};

struct ConsoleRun {
    int exitCode = 0;
    // Nothing failed when the console started; otherwise the failure of the last attempt to start
    // it: the call (CreateProcessW, GetProcessTimes, ResumeThread) and its error, or the error
    // alone where it is no call's (the held file's own, or an image that is another file).
    SystemFailure startFailure;
    // It ran for the whole time limit and was ended, together with everything it started.
    bool timedOut = false;
    // Why the console runs outside this run's console job; SYSTEM_ERROR_NONE when it is in it
    // (or there is no job).
    std::uint32_t jobError = SYSTEM_ERROR_NONE;
    // Why the console could not be ended (at the time limit, or when it could not be resumed);
    // SYSTEM_ERROR_NONE when it was, or did not have to be.
    std::uint32_t endError = SYSTEM_ERROR_NONE;
    // The wait for its end failed (the call and its error), or a WM_QUIT ended it: the console may
    // still run, and its exit code then reads 259 (STILL_ACTIVE).
    SystemFailure waitFailure;
    bool waitQuit = false;
    // After the time limit: what it started could not be counted (QueryInformationJobObject), so
    // the run did not wait for all of it to be gone.
    SystemFailure countFailure;
    // Why the exit code could not be read; exitCode is then 259 (STILL_ACTIVE), a console still
    // running, never a success.
    std::uint32_t exitCodeError = SYSTEM_ERROR_NONE;
    // The held file was not to be started (ConsoleHold::State::Refused): nothing started.
    bool refused = false;
    // Why the console's working folder was refused (267); it then started without one, in the
    // run's own current directory. SYSTEM_ERROR_NONE when it started in it.
    std::uint32_t folderError = SYSTEM_ERROR_NONE;
    // Each console of this call that was ended before it ran, in order.
    std::vector<HaltedConsole> halted;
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
    // Runs the held console file (ConsoleStart::hold, asked before each attempt) with the command
    // line "program arguments" (program arrives quoted) in the held file's folder, dispatching
    // the thread's messages while it waits. A console whose image is not the held file is ended
    // before it runs. The exit code is signed 32-bit. With a time limit (milliseconds), a console
    // still running after it is ended with everything it started, and the call says so.
    virtual ConsoleRun RunConsole(const ConsoleStart& start, int showWindow, std::uint32_t timeLimitMs) = 0;
};

}  // namespace libranto
