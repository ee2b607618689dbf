// The console runner over CreateProcessW, waiting with the thread's messages flowing.
#pragma once

#include <functional>

#include "console/ConsoleRunner.h"
#include "console/StartRetry.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {

class Win32ConsoleRunner : public ConsoleRunner {
public:
    // The run's console job is a job object with no name, whose handle only this process holds.
    ConsoleJobClaim ClaimConsoleJob() override;
    void OnConsoleStarted(std::function<void(const ProcessMark&)> listener) override;
    // Before each attempt asks which file it may start (ConsoleStart::hold) and starts that file
    // by its final path as the application name, with the command line "program arguments" and
    // the file's folder as the working folder (refused with ERROR_DIRECTORY: none, so it starts
    // in the run's current directory), inheriting the environment but no handle. It starts
    // suspended; an image that is not the held file (compared by volume and file index), or whose
    // creation time cannot be read, is ended there and the attempt fails. Otherwise it is told to
    // the listener (process id and creation time), goes into the job, then runs, so that nothing
    // it starts can escape the job. A start that fails is tried again as StartWithRetry says, with
    // the thread's messages dispatched in between; then the answer is -3 with startFailure set; a
    // refused hold starts nothing and tries no more. While the console runs, every queued message
    // is dispatched; a WM_QUIT ends the wait at once (it is consumed) and the still-running
    // console's code, normally 259, is returned. Only the time limit ends a console: the whole
    // job (or, outside a job, the console alone), waiting a bounded time until they are gone.
    ConsoleRun RunConsole(const ConsoleStart& start, int showWindow, std::uint32_t timeLimitMs) override;

private:
    // What one call builds up: the process once started, its name, and what befell it.
    struct Started {
        OwnedProcessInformation process;
        ProcessMark mark;
        ConsoleRun run;
    };
    // One start attempt: the held file started suspended, checked to be that file, and named.
    AttemptResult AttemptStart(const ConsoleStart& start, int showWindow, Started& started);
    // Puts the started console into the run's job; whether it is in it.
    bool EnterJob(Started& started);
    // Lets it run; false (the console ended, the call's answer -3) when it cannot.
    bool Resume(Started& started);
    // Until it ends, or the time limit ends it with everything it started.
    void WaitForEnd(Started& started, std::uint32_t timeLimitMs, bool inJob);
    void ReadExitCode(Started& started);

    OwnedKernelObject m_job;
    std::function<void(const ProcessMark&)> m_startListener;
};

}  // namespace libranto
