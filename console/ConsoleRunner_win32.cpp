#include "console/ConsoleRunner_win32.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/FileIdentity.h"
#include "common/Paths.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "console/ConsoleAnswers.h"
#include "console/StartRetry.h"
#include "winapp/FileIdentity_win32.h"
#include "winapp/MessagePump_win32.h"
#include "winapp/OwnedHandle_win32.h"
#include "winapp/WaitCursor_win32.h"
#include "winapp/WholePath_win32.h"

namespace libranto {

namespace {

// The exit code of a console that the time limit ended.
constexpr UINT TIMED_OUT_EXIT_CODE = static_cast<UINT>(CONSOLE_TIMED_OUT_CODE);
static_assert(TIMED_OUT_EXIT_CODE == ERROR_TIMEOUT);
// How long the processes of an ended console may take to be gone.
constexpr DWORD END_WAIT_MS = 30000;
constexpr DWORD END_POLL_MS = 50;

// The live processes in a job; nothing, and why, when the job cannot be asked.
std::optional<DWORD> ActiveProcesses(HANDLE job, SystemFailure& failure)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) {
        failure = {L"QueryInformationJobObject", GetLastError()};
        return std::nullopt;
    }
    return info.ActiveProcesses;
}

// SYSTEM_ERROR_NONE when the console started; the platform's error otherwise. `folder` empty:
// the console starts in the run's own current directory.
std::uint32_t StartProcess(const std::wstring& application, const std::wstring& commandLine, const std::wstring& folder,
                           int showWindow, DWORD flags, OwnedProcessInformation& process)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
    // Copy the command line: CreateProcessW may write to it.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    PROCESS_INFORMATION info{};
    // The application name decides which file starts; the command line only what it is told.
    // No handle of ours, nor of whatever started us, is the console's business.
    if (!CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | flags,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return GetLastError();
    process = OwnedProcessInformation(info);
    return SYSTEM_ERROR_NONE;
}

// The file a name leads to now, by its volume and index; the error when it cannot be told.
std::uint32_t IdentityByName(const std::wstring& path, FileIdentity& identity)
{
    // No data access and every sharing: it opens beside the held handle and the mapped image.
    const std::wstring name = IsFullyQualifiedPath(path) ? LongFormPath(path) : path;
    const OwnedFile file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return GetLastError();
    return ReadFileIdentity(file.Get(), identity);
}

// Whether the suspended process's image is the held file. Its name is not enough: it may keep
// the name of a link that now leads elsewhere, so the file it names is compared by identity.
std::optional<HaltedConsole> CheckImage(HANDLE process, const FileIdentity& held)
{
    HaltedConsole halted;
    halted.cause = HaltedConsole::Cause::NotTheHeldFile;
    halted.image = ReadWholePath([process](DWORD capacity, wchar_t* buffer) -> DWORD {
        DWORD size = capacity;
        if (QueryFullProcessImageNameW(process, 0, buffer, &size))
            return size;
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? capacity * 2 : 0;
    });
    if (halted.image.empty()) {
        halted.error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_DATA;
        return halted;
    }
    FileIdentity image;
    halted.error = IdentityByName(halted.image, image);
    if (halted.error == SYSTEM_ERROR_NONE && image == held)
        return std::nullopt;
    return halted;
}

// Ends a console that has not run yet; why it could not be, if it could not.
std::uint32_t EndSuspended(const OwnedProcessInformation& process)
{
    if (!TerminateProcess(process.Process(), static_cast<UINT>(START_FAILED_CODE)))
        return GetLastError();
    static_cast<void>(WaitForSingleObject(process.Process(), END_WAIT_MS));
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

AttemptResult Win32ConsoleRunner::AttemptStart(const ConsoleStart& start, int showWindow, Started& started)
{
    const ConsoleHold hold = start.hold ? start.hold() : ConsoleHold{};
    if (hold.state == ConsoleHold::State::Refused)
        return {SYSTEM_ERROR_NONE, true};
    if (hold.state == ConsoleHold::State::NotHeld)
        return {hold.error != SYSTEM_ERROR_NONE ? hold.error : SYSTEM_ERROR_FILE_NOT_FOUND, false};
    const HeldConsole& held = hold.console;
    const std::wstring commandLine = start.program + L" " + start.arguments;
    ConsoleRun& run = started.run;
    run.folderError = SYSTEM_ERROR_NONE;
    std::uint32_t error =
        StartProcess(held.finalPath, commandLine, held.folder, showWindow, CREATE_SUSPENDED, started.process);
    // A folder that cannot be entered is no reason not to start: it starts where the run is.
    if (error == ERROR_DIRECTORY && !held.folder.empty()) {
        run.folderError = error;
        error =
            StartProcess(held.finalPath, commandLine, std::wstring(), showWindow, CREATE_SUSPENDED, started.process);
    }
    if (error != SYSTEM_ERROR_NONE)
        return {error, false, L"CreateProcessW"};
    if (std::optional<HaltedConsole> halted = CheckImage(started.process.Process(), held.identity)) {
        halted->endError = EndSuspended(started.process);
        run.halted.push_back(std::move(*halted));
        return {SYSTEM_ERROR_FILE_INVALID, false};
    }
    // A console named with no start time would pass for a console that has ended.
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(started.process.Process(), &created, &exited, &kernel, &user)) {
        HaltedConsole halted;
        halted.cause = HaltedConsole::Cause::NoStartTime;
        halted.error = GetLastError();
        halted.endError = EndSuspended(started.process);
        run.halted.push_back(halted);
        return {halted.error, false, L"GetProcessTimes"};
    }
    started.mark = {GetProcessId(started.process.Process()),
                    (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime};
    return {SYSTEM_ERROR_NONE, false};
}

bool Win32ConsoleRunner::EnterJob(Started& started)
{
    if (!m_job)
        return false;
    // Into the job before it runs: whatever it starts is in the job too.
    if (AssignProcessToJobObject(m_job.Get(), started.process.Process()))
        return true;
    started.run.jobError = GetLastError();
    return false;
}

bool Win32ConsoleRunner::Resume(Started& started)
{
    if (ResumeThread(started.process.Thread()) != static_cast<DWORD>(-1))
        return true;
    ConsoleRun& run = started.run;
    run.startFailure = {L"ResumeThread", GetLastError()};
    if (!TerminateProcess(started.process.Process(), static_cast<UINT>(START_FAILED_CODE)))
        run.endError = GetLastError();
    run.exitCode = START_FAILED_CODE;
    return false;
}

void Win32ConsoleRunner::WaitForEnd(Started& started, std::uint32_t timeLimitMs, bool inJob)
{
    ConsoleRun& run = started.run;
    HANDLE process = started.process.Process();
    DoWaitCursor(1);
    // Ends when the console ends, at the time limit, or early on a WM_QUIT or a failed wait:
    // the console may then still be running, and its code says so.
    const PumpEnd waited = PumpMessagesUntil(process, timeLimitMs == NO_CONSOLE_TIME_LIMIT ? INFINITE : timeLimitMs);
    if (waited == PumpEnd::Failed)
        run.waitFailure = {L"MsgWaitForMultipleObjects", GetLastError()};
    run.waitQuit = waited == PumpEnd::Quit;
    if (waited == PumpEnd::TimedOut) {
        run.timedOut = true;
        const BOOL ended = inJob ? TerminateJobObject(m_job.Get(), TIMED_OUT_EXIT_CODE)
                                 : TerminateProcess(process, TIMED_OUT_EXIT_CODE);
        if (!ended)
            run.endError = GetLastError();
        // Gone before the run goes on, within a bound: the console, then all it started.
        static_cast<void>(PumpMessagesUntil(process, END_WAIT_MS));
        const ULONGLONG deadline = GetTickCount64() + END_WAIT_MS;
        while (inJob && GetTickCount64() < deadline) {
            const std::optional<DWORD> active = ActiveProcesses(m_job.Get(), run.countFailure);
            if (!active || *active == 0)
                break;
            static_cast<void>(PumpMessagesUntil(nullptr, END_POLL_MS));
        }
    }
    DoWaitCursor(-1);
}

void Win32ConsoleRunner::ReadExitCode(Started& started)
{
    ConsoleRun& run = started.run;
    // An exit code that cannot be read counts as a console still running, never as success.
    DWORD exitCode = STILL_ACTIVE;
    if (!GetExitCodeProcess(started.process.Process(), &exitCode)) {
        run.exitCodeError = GetLastError();
        exitCode = STILL_ACTIVE;
    }
    run.exitCode = static_cast<std::int32_t>(exitCode);
}

ConsoleRun Win32ConsoleRunner::RunConsole(const ConsoleStart& start, int showWindow, std::uint32_t timeLimitMs)
{
    Started started;
    // Suspended, so that it is checked, named and in the job before it runs a single instruction.
    const StartOutcome outcome = StartWithRetry(
        [&] { return AttemptStart(start, showWindow, started); },
        // The pause between attempts keeps the progress dialog painted and its Cancel
        // handled. A WM_QUIT only shortens it: nothing posts one before the run's end.
        [](int milliseconds) { static_cast<void>(PumpMessagesUntil(nullptr, static_cast<DWORD>(milliseconds))); });
    if (!outcome.started) {
        ConsoleRun failure = outcome.failure;
        failure.halted = std::move(started.run.halted);
        return failure;
    }
    if (m_startListener)
        m_startListener(started.mark);
    const bool inJob = EnterJob(started);
    if (!Resume(started))
        return std::move(started.run);
    WaitForEnd(started, timeLimitMs, inJob);
    ReadExitCode(started);
    return std::move(started.run);
}

}  // namespace libranto
