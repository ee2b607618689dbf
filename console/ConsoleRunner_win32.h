// The console runner over CreateProcessW, waiting with the thread's messages flowing.
#pragma once

#include "console/ConsoleRunner.h"

namespace libranto {

class Win32ConsoleRunner : public ConsoleRunner {
public:
    // Starts "program arguments" in a new console, inheriting handles, environment and
    // working directory. A start that fails is tried again as StartWithRetry says, with the
    // thread's messages dispatched in between; then the answer is -3 with startError set.
    // While the console runs, every queued message is
    // dispatched; a WM_QUIT ends the wait at once (it is consumed) and the still-running
    // console's code, normally 259, is returned. The console is never terminated.
    ConsoleRun RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow) override;
};

}  // namespace libranto
