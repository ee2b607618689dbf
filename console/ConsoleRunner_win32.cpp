#include "console/ConsoleRunner_win32.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/SystemError.h"
#include "console/StartRetry.h"
#include "winapp/MessagePump_win32.h"
#include "winapp/OwnedHandle_win32.h"
#include "winapp/SecurityAttributes_win32.h"
#include "winapp/WaitCursor_win32.h"

namespace libranto {

namespace {

// One name for every session and account: the global namespace.
constexpr const wchar_t* CONSOLE_JOB_NAME = L"Global\\Libranto.Consoles";
// The exit code of a console that the time limit ended.
constexpr UINT TIMED_OUT_EXIT_CODE = ERROR_TIMEOUT;
// How long the processes of an ended console may take to be gone.
constexpr DWORD END_WAIT_MS = 30000;
constexpr DWORD END_POLL_MS = 50;
// How long a job that still counts a live process is watched before it counts as busy: a
// console that has just ended is still counted for a moment (under Wine about a tenth of a
// second).
constexpr DWORD SETTLE_MS = 2000;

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
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE | flags, nullptr, nullptr,
                        &startup, &info))
        return GetLastError();
    process = OwnedProcessInformation(info);
    return SYSTEM_ERROR_NONE;
}

}  // namespace

ConsoleJobClaim Win32ConsoleRunner::ClaimConsoleJob()
{
    {
        const OwnedKernelObject earlier(OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, CONSOLE_JOB_NAME));
        if (earlier) {
            // A job that cannot be asked may hold a console: better a retry later than two
            // consoles importing at once. Nothing is shown yet, so the thread may sleep.
            const ULONGLONG deadline = GetTickCount64() + SETTLE_MS;
            std::optional<DWORD> active = ActiveProcesses(earlier.Get());
            while (active.value_or(1) != 0 && GetTickCount64() < deadline) {
                Sleep(END_POLL_MS);
                active = ActiveProcesses(earlier.Get());
            }
            if (active.value_or(1) != 0)
                return {ConsoleJobClaim::State::EarlierConsoleWorking, SYSTEM_ERROR_NONE};
        } else if (GetLastError() == ERROR_ACCESS_DENIED) {
            // Made by a run whose account grants us less, and its name is still there.
            return {ConsoleJobClaim::State::EarlierConsoleWorking, ERROR_ACCESS_DENIED};
        }
    }
    // Its owner and SYSTEM and administrators may do everything; everyone else may only ask
    // whether it holds a process (JOB_OBJECT_QUERY | SYNCHRONIZE).
    SddlSecurityAttributes security(L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x00100004;;;WD)");
    if (!security.Get())
        return {ConsoleJobClaim::State::Unavailable, security.Error()};
    OwnedKernelObject job(CreateJobObjectW(security.Get(), CONSOLE_JOB_NAME));
    if (!job)
        return {ConsoleJobClaim::State::Unavailable, GetLastError()};
    // No kill-on-close limit: ending Libranto must not end a console in the middle of an import.
    HANDLE marker = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), job.Get(), GetCurrentProcess(), &marker, JOB_OBJECT_QUERY, TRUE, 0))
        return {ConsoleJobClaim::State::Unavailable, GetLastError()};
    m_jobMarker = OwnedKernelObject(marker);
    m_job = std::move(job);
    return {ConsoleJobClaim::State::Claimed, SYSTEM_ERROR_NONE};
}

ConsoleRun Win32ConsoleRunner::RunConsole(const std::wstring& program, const std::wstring& arguments, int showWindow,
                                          std::uint32_t timeLimitMs)
{
    const std::wstring commandLine = program + L" " + arguments;
    const bool useJob = static_cast<bool>(m_job);

    OwnedProcessInformation process;
    const StartOutcome start = StartWithRetry(
        [&] { return StartProcess(commandLine, showWindow, useJob ? CREATE_SUSPENDED : 0, process); },
        // The pause between attempts keeps the progress dialog painted and its Cancel
        // handled. A WM_QUIT only shortens it: nothing posts one before the run's end.
        [](int milliseconds) { static_cast<void>(PumpMessagesUntil(nullptr, static_cast<DWORD>(milliseconds))); });
    if (!start.started)
        return start.failure;

    ConsoleRun run;
    bool inJob = false;
    if (useJob) {
        // Into the job before it runs a single instruction: whatever it starts is in the job too.
        if (AssignProcessToJobObject(m_job.Get(), process.Process()))
            inJob = true;
        else
            run.jobError = GetLastError();
        if (ResumeThread(process.Thread()) == static_cast<DWORD>(-1)) {
            run.startError = GetLastError();
            TerminateProcess(process.Process(), static_cast<UINT>(START_FAILED_CODE));
            run.exitCode = START_FAILED_CODE;
            return run;
        }
    }

    DoWaitCursor(1);
    // Ends when the console ends, at the time limit, or early on a WM_QUIT or a failed wait:
    // the console may then still be running, and its code says so below.
    const PumpEnd waited =
        PumpMessagesUntil(process.Process(), timeLimitMs == NO_CONSOLE_TIME_LIMIT ? INFINITE : timeLimitMs);
    if (waited == PumpEnd::TimedOut) {
        run.timedOut = true;
        if (inJob)
            TerminateJobObject(m_job.Get(), TIMED_OUT_EXIT_CODE);
        else
            TerminateProcess(process.Process(), TIMED_OUT_EXIT_CODE);
        // Gone before the run goes on, within a bound: the console, then all it started.
        static_cast<void>(PumpMessagesUntil(process.Process(), END_WAIT_MS));
        const ULONGLONG deadline = GetTickCount64() + END_WAIT_MS;
        while (inJob && ActiveProcesses(m_job.Get()).value_or(0) != 0 && GetTickCount64() < deadline)
            static_cast<void>(PumpMessagesUntil(nullptr, END_POLL_MS));
    }
    DoWaitCursor(-1);

    // An exit code that cannot be read counts as a console still running, never as success.
    DWORD exitCode = STILL_ACTIVE;
    if (!GetExitCodeProcess(process.Process(), &exitCode))
        exitCode = STILL_ACTIVE;
    run.exitCode = static_cast<std::int32_t>(exitCode);
    return run;
}

}  // namespace libranto
