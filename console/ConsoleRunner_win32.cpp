#include "console/ConsoleRunner_win32.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/SystemError.h"
#include "console/StartRetry.h"
#include "winapp/MessagePump_win32.h"
#include "winapp/OwnedHandle_win32.h"
#include "winapp/WaitCursor_win32.h"

namespace libranto {

namespace {

// The exit code of a console that the time limit ended.
constexpr UINT TIMED_OUT_EXIT_CODE = ERROR_TIMEOUT;
// How long the processes of an ended console may take to be gone.
constexpr DWORD END_WAIT_MS = 30000;
constexpr DWORD END_POLL_MS = 50;

// The live processes in a job; nothing when the job cannot be asked.
std::optional<DWORD> ActiveProcesses(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        return std::nullopt;
    return info.ActiveProcesses;
}

// SYSTEM_ERROR_NONE when the console started; the platform's error otherwise.
std::uint32_t StartProcess(const std::wstring& commandLine, int showWindow, DWORD flags,
                           OwnedProcessInformation& process)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
    // Copy the command line: CreateProcessW may write to it.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    PROCESS_INFORMATION info{};
    // No handle of ours, nor of whatever started us, is the console's business.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | flags, nullptr, nullptr,
                        &startup, &info))
        return GetLastError();
    process = OwnedProcessInformation(info);
    return SYSTEM_ERROR_NONE;
}

}  // namespace

ConsoleJobClaim Win32ConsoleRunner::ClaimConsoleJob()
{
    // No name, and a handle no other process gets: nothing outside this run can open it.
    OwnedKernelObject job(CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return {ConsoleJobClaim::State::Unavailable, GetLastError()};
    // No kill-on-close limit: ending Libranto must not end a console in the middle of an import.
    m_job = std::move(job);
    return {ConsoleJobClaim::State::Claimed, SYSTEM_ERROR_NONE};
}

void Win32ConsoleRunner::OnConsoleStarted(std::function<void(const ProcessMark&)> listener)
{
    m_startListener = std::move(listener);
}

ConsoleRun Win32ConsoleRunner::RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow,
                                          std::uint32_t timeLimitMs)
{
    const std::wstring commandLine = program + L" " + arguments;
    const bool useJob = static_cast<bool>(m_job);

    OwnedProcessInformation process;
    // Suspended, so that it is named and in the job before it runs a single instruction.
    const StartOutcome start = StartWithRetry(
        [&] { return StartProcess(commandLine, showWindow, CREATE_SUSPENDED, process); },
        // The pause between attempts keeps the progress dialog painted and its Cancel
        // handled. A WM_QUIT only shortens it: nothing posts one before the run's end.
        [](int milliseconds) { static_cast<void>(PumpMessagesUntil(nullptr, static_cast<DWORD>(milliseconds))); });
    if (!start.started)
        return start.failure;

    ConsoleRun run;
    if (m_startListener) {
        FILETIME created{};
        FILETIME exited{};
        FILETIME kernel{};
        FILETIME user{};
        ProcessMark mark{GetProcessId(process.Process()), 0};
        if (GetProcessTimes(process.Process(), &created, &exited, &kernel, &user))
            mark.started = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        m_startListener(mark);
    }
    bool inJob = false;
    if (useJob) {
        // Into the job before it runs: whatever it starts is in the job too.
        if (AssignProcessToJobObject(m_job.Get(), process.Process()))
            inJob = true;
        else
            run.jobError = GetLastError();
    }
    if (ResumeThread(process.Thread()) == static_cast<DWORD>(-1)) {
        run.startError = GetLastError();
        if (!TerminateProcess(process.Process(), static_cast<UINT>(START_FAILED_CODE)))
            run.endError = GetLastError();
        run.exitCode = START_FAILED_CODE;
        return run;
    }

    DoWaitCursor(1);
    // Ends when the console ends, at the time limit, or early on a WM_QUIT or a failed wait:
    // the console may then still be running, and its code says so below.
    const PumpEnd waited =
        PumpMessagesUntil(process.Process(), timeLimitMs == NO_CONSOLE_TIME_LIMIT ? INFINITE : timeLimitMs);
    if (waited == PumpEnd::TimedOut) {
        run.timedOut = true;
        const BOOL ended = inJob ? TerminateJobObject(m_job.Get(), TIMED_OUT_EXIT_CODE)
                                 : TerminateProcess(process.Process(), TIMED_OUT_EXIT_CODE);
        if (!ended)
            run.endError = GetLastError();
        // Gone before the run goes on, within a bound: the console, then all it started.
        static_cast<void>(PumpMessagesUntil(process.Process(), END_WAIT_MS));
        const ULONGLONG deadline = GetTickCount64() + END_WAIT_MS;
        while (inJob && ActiveProcesses(m_job.Get()).value_or(0) != 0 && GetTickCount64() < deadline)
            static_cast<void>(PumpMessagesUntil(nullptr, END_POLL_MS));
    }
    DoWaitCursor(-1);

    // An exit code that cannot be read counts as a console still running, never as success.
    DWORD exitCode = STILL_ACTIVE;
    if (!GetExitCodeProcess(process.Process(), &exitCode)) {
        run.exitCodeError = GetLastError();
        exitCode = STILL_ACTIVE;
    }
    run.exitCode = static_cast<std::int32_t>(exitCode);
    return run;
}

}  // namespace libranto
