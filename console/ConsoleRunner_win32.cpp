#include "console/ConsoleRunner_win32.h"

#include <cstdint>
#include <vector>

#include "common/SystemError.h"
#include "console/StartRetry.h"
#include "winapp/MessagePump_win32.h"
#include "winapp/OwnedHandle_win32.h"
#include "winapp/WaitCursor_win32.h"

namespace libranto {

namespace {

std::wstring SystemErrorText(DWORD error)
{
    OwnedLocalMemory<wchar_t*> buffer;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(buffer.Put()), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer)
        text.assign(buffer.Get(), length);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}

// SYSTEM_ERROR_NONE when the console started; the platform's error otherwise.
std::uint32_t StartProcess(const std::wstring& commandLine, int showWindow, OwnedProcessInformation& process)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
    // Copy the command line: CreateProcessW may write to it.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                        &startup, &info))
        return GetLastError();
    process = OwnedProcessInformation(info);
    return SYSTEM_ERROR_NONE;
}

}  // namespace

ConsoleRun Win32ConsoleRunner::RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow)
{
    const std::wstring commandLine = program + L" " + arguments;

    OwnedProcessInformation process;
    const StartOutcome start = StartWithRetry(
        program, [&] { return StartProcess(commandLine, showWindow, process); },
        // The pause between attempts keeps the progress dialog painted and its Cancel
        // handled. A WM_QUIT only shortens it: nothing posts one before the run's end.
        [](int milliseconds) { static_cast<void>(PumpMessagesUntil(nullptr, static_cast<DWORD>(milliseconds))); },
        [](std::uint32_t error) { return SystemErrorText(error); });
    if (!start.started)
        return start.failure;

    DoWaitCursor(1);
    // Ends when the console ends, or early on a WM_QUIT or a failed wait: the console may
    // then still be running, and its code says so below.
    static_cast<void>(PumpMessagesUntil(process.Process(), INFINITE));
    DoWaitCursor(-1);

    // An exit code that cannot be read counts as a console still running, never as success.
    DWORD exitCode = STILL_ACTIVE;
    if (!GetExitCodeProcess(process.Process(), &exitCode))
        exitCode = STILL_ACTIVE;
    ConsoleRun run;
    run.exitCode = static_cast<std::int32_t>(exitCode);
    return run;
}

}  // namespace libranto
