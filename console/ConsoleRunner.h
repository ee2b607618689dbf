// The console-runner seam: starts the server console and waits for its end.
#pragma once

#include <string>

namespace libranto {

inline constexpr int SHOW_WINDOW_HIDE = 0;
inline constexpr int SHOW_WINDOW_SHOW = 5;

struct ConsoleRun {
    int exitCode = 0;
    // Empty when the console started; otherwise why it could not be started.
    std::wstring startError;
};

class ConsoleRunner {
public:
    virtual ~ConsoleRunner() = default;
    // Runs "program arguments" (program arrives quoted) in the current working directory,
    // dispatching the thread's messages while it waits. The exit code is signed 32-bit.
    virtual ConsoleRun RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow) = 0;
};

}  // namespace libranto
