#include "console/ConsoleRunner_win32.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "winapp/WaitCursor_win32.h"

namespace libranto {

namespace {

constexpr int START_ATTEMPTS = 3;
constexpr DWORD START_RETRY_DELAY_MS = 500;
constexpr int START_FAILED_CODE = -3;

// Owns both handles that CreateProcessW hands back.
class ProcessInformation {
public:
    ProcessInformation() = default;
    ~ProcessInformation()
    {
        if (m_info.hThread != nullptr)
            CloseHandle(m_info.hThread);
        if (m_info.hProcess != nullptr)
            CloseHandle(m_info.hProcess);
    }
    ProcessInformation(const ProcessInformation&) = delete;
    ProcessInformation& operator=(const ProcessInformation&) = delete;
    PROCESS_INFORMATION* put() { return &m_info; }
    HANDLE process() const { return m_info.hProcess; }

private:
    PROCESS_INFORMATION m_info{};
};

std::wstring SystemErrorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}

bool StartProcess(const std::wstring& commandLine, int showWindow, ProcessInformation& process, DWORD& error)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
    // Copy the command line: CreateProcessW may write to it.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                       &startup, process.put())) {
        return true;
    }
    error = GetLastError();
    return false;
}

// Dispatches the thread's messages until the process ends. Also returns when a WM_QUIT was
// taken (it is consumed, so no later loop sees it) or the wait failed; the process may still
// be running then.
void WaitDispatchingMessages(HANDLE process)
{
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return;
            DispatchMessageW(&msg);
        }
        // A dispatched message may have changed the cursor.
        DoWaitCursor(0);
        const DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
        if (wait != WAIT_OBJECT_0 + 1)
            return;
    }
}

}  // namespace

ConsoleRun Win32ConsoleRunner::RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow)
{
    const std::wstring commandLine = program + L" " + arguments;

    ProcessInformation process;
    DWORD error = ERROR_SUCCESS;
    bool started = false;
    for (int attempt = 1; attempt <= START_ATTEMPTS && !started; ++attempt) {
        if (attempt > 1)
            ::Sleep(START_RETRY_DELAY_MS);
        started = StartProcess(commandLine, showWindow, process, error);
    }
    if (!started) {
        ConsoleRun failed;
        failed.exitCode = START_FAILED_CODE;
        failed.startError = L"Could not start " + program + L": error " + std::to_wstring(error);
        const std::wstring reason = SystemErrorText(error);
        if (!reason.empty())
            failed.startError += L" (" + reason + L")";
        return failed;
    }

    DoWaitCursor(1);
    WaitDispatchingMessages(process.process());
    DoWaitCursor(-1);

    // An exit code that cannot be read counts as a console still running, never as success.
    DWORD exitCode = STILL_ACTIVE;
    if (!GetExitCodeProcess(process.process(), &exitCode))
        exitCode = STILL_ACTIVE;
    ConsoleRun run;
    run.exitCode = static_cast<std::int32_t>(exitCode);
    return run;
}

}  // namespace libranto
