// The three console operations, each one console process run in the console's own folder.
#include "app/LibrantoApp.h"
#include "common/SystemError.h"
#include "common/Text.h"

namespace libranto {

namespace {

// RunMigration's own answer when no console command is known: nothing is started, and the
// migration phase reads it as any other failure.
constexpr std::int32_t NO_CONSOLE_COMMAND_ANSWER = -1;

}  // namespace

void CLibrantoApp::LogConsolesOutsideJob(const std::wstring& failure, std::uint32_t error)
{
    m_log.Write(failure + L" (" + SystemErrorWords(error) +
                L"); the consoles run outside it, and a time limit ends a console alone.");
}

ConsoleAnswer CLibrantoApp::RunConsoleInFolder(const std::wstring& consoleCommand, const ConsoleCommandLine& line,
                                               const std::wstring& what)
{
    HostEnvironment& host = m_platform.host;
    const std::wstring previous = host.CurrentDirectory();
    const std::wstring folder = ConsoleFolderOf(consoleCommand);
    // A folder that cannot be entered is no reason not to try: the console then starts in
    // the directory that was current.
    const std::uint32_t enterError = host.ChangeDirectory(folder);
    const std::wstring entered =
        enterError == SYSTEM_ERROR_NONE ? std::wstring() : L", could not be entered: " + SystemErrorWords(enterError);
    m_log.Write(
        FormatText(L"Console call: %s %s (working folder %s%s)", {consoleCommand, line.redacted, folder, entered}));
    const std::int64_t started = host.MonotonicMilliseconds();
    const ConsoleRun run = m_platform.console.RunConsole(consoleCommand, line.arguments, m_nConsoleShowWindow,
                                                         m_nConsoleTimeoutSeconds * 1000u);
    const std::int64_t elapsed = host.MonotonicMilliseconds() - started;
    // The folder the run came from was entered once already; should it fail now, the next
    // console call still enters its own folder first.
    if (!previous.empty())
        static_cast<void>(host.ChangeDirectory(previous));
    if (run.startError != SYSTEM_ERROR_NONE)
        m_log.Write(
            FormatText(L"Console could not be started: %s: %s", {consoleCommand, SystemErrorWords(run.startError)}));
    if (run.jobError != SYSTEM_ERROR_NONE && !m_bConsoleJobErrorLogged) {
        m_bConsoleJobErrorLogged = true;
        LogConsolesOutsideJob(L"The console could not be put into the run's console job", run.jobError);
    }
    if (run.endError != SYSTEM_ERROR_NONE)
        m_log.Write(L"The console could not be ended (" + SystemErrorWords(run.endError) + L"); it may still run.");
    if (run.exitCodeError != SYSTEM_ERROR_NONE)
        m_log.Write(FormatText(L"The console's exit code could not be read (%s); it counts as %d, a console still "
                               L"running.",
                               {SystemErrorWords(run.exitCodeError), run.exitCode}));
    m_log.Write(FormatText(L"Console answered %d after %d ms", {run.exitCode, static_cast<std::int32_t>(elapsed)}));
    ConsoleAnswer answer{run.exitCode, std::nullopt};
    if (run.timedOut) {
        const auto seconds = static_cast<std::int32_t>(m_nConsoleTimeoutSeconds);
        m_log.Write(FormatText(L"The console ran longer than CONSOLETIMEOUT=%d seconds and was ended, with everything "
                               L"it started",
                               {seconds}));
        answer.timeLimitEnd = RunEnd{
            CONSOLE_TIMEOUT_RESULT, EndCause::Failed,
            FormatText(L"the console ran longer than CONSOLETIMEOUT=%d seconds in %s and was ended", {seconds, what})};
    }
    return answer;
}

ConsoleAnswer CLibrantoApp::RunMigration(const ConsoleRequest& request)
{
    if (m_strConsoleCommand.empty()) {
        m_log.Write(L"No console command is known; the migration is not started.");
        return {NO_CONSOLE_COMMAND_ANSWER, std::nullopt};
    }
    return RunConsoleInFolder(m_strConsoleCommand, MigrationArguments(request, ConsoleLogFolder()),
                              L"migration " + request.operation);
}

LibraryPresence CLibrantoApp::LibraryExists(const LibraryJob& job)
{
    ConsoleAnswer answer = RunConsoleInFolder(job.consoleCommand, LibraryExistsArguments(m_request, job.libraryGuid),
                                              L"doeslibraryexist " + job.libraryName);
    return {IsLibraryPresent(answer.code), std::move(answer.timeLimitEnd)};
}

ConsoleAnswer CLibrantoApp::ImportLibrary(const LibraryJob& job)
{
    const LibraryImport library{.libraryName = job.libraryName, .archivePath = job.archivePath, .logPath = job.logPath};
    return RunConsoleInFolder(job.consoleCommand, ImportLibraryArguments(m_request, library),
                              L"importlibrary " + job.libraryName);
}

}  // namespace libranto
