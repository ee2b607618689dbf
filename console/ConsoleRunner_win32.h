// The console runner over CreateProcessW, waiting with the thread's messages flowing.
#pragma once

#include "console/ConsoleRunner.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {

class Win32ConsoleRunner : public ConsoleRunner {
public:
    // The machine's console job is a job object named in the global namespace. A console of
    // an earlier run counts as working while the job's name exists and the job holds a live
    // process (or cannot be asked). Each console inherits one query-only handle to the job, so
    // the name lives as long as a console does, even after the run that made the job has ended.
    ConsoleJobClaim ClaimConsoleJob() override;
    // Starts "program arguments" in a new console, inheriting handles, environment and
    // working directory; with a console job it starts suspended, goes into the job, then runs,
    // so that nothing it starts can escape the job. A start that fails is tried again as
    // StartWithRetry says, with the thread's messages dispatched in between; then the answer
    // is -3 with startError set. While the console runs, every queued message is dispatched; a
    // WM_QUIT ends the wait at once (it is consumed) and the still-running console's code,
    // normally 259, is returned. Only the time limit ends a console: the whole job (or, outside
    // a job, the console alone), waiting a bounded time until they are gone.
    ConsoleRun RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow,
                          std::uint32_t timeLimitMs) override;

private:
    OwnedKernelObject m_job;
    // The query-only handle every console inherits.
    OwnedKernelObject m_jobMarker;
};

}  // namespace libranto
