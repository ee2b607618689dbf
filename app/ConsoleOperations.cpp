// The three console operations, each one console process run in the console's own folder.
#include "app/LibrantoApp.h"
#include "common/Text.h"

namespace libranto {

std::int32_t CLibrantoApp::RunConsoleInFolder(const std::wstring& consoleCommand, const ConsoleCommandLine& line)
{
    HostEnvironment& host = m_platform.host;
    const std::wstring previous = host.CurrentDirectory();
    const std::wstring folder = ConsoleFolderOf(consoleCommand);
    // A folder that cannot be entered is no reason not to try: the console then starts in
    // the directory that was current.
    const bool entered = host.ChangeDirectory(folder);
    m_log.Write(FormatText(L"Console call: %s %s (working folder %s%s)",
                           {consoleCommand, line.redacted, folder, std::wstring(entered ? L"" : L", could not be entered")}));
    const std::int64_t started = host.MonotonicMilliseconds();
    const ConsoleRun run = m_platform.console.RunConsole(consoleCommand, line.arguments, m_nConsoleShowWindow);
    const std::int64_t elapsed = host.MonotonicMilliseconds() - started;
    if (!previous.empty())
        host.ChangeDirectory(previous);
    if (!run.startError.empty())
        m_log.Write(L"Console could not be started: " + run.startError);
    m_log.Write(FormatText(L"Console answered %d after %d ms", {run.exitCode, static_cast<std::int32_t>(elapsed)}));
    return run.exitCode;
}

std::int32_t CLibrantoApp::RunMigration(const ConsoleRequest& request)
{
    const std::wstring temp = TempFolder();
    if (m_strConsoleCommand.empty()) {
        m_log.Write(L"No console command is known; the migration is not started.");
        return -1;
    }
    return RunConsoleInFolder(m_strConsoleCommand, MigrationArguments(request, temp));
}

bool CLibrantoApp::LibraryExists(const LibraryJob& job)
{
    return RunConsoleInFolder(job.consoleCommand, LibraryExistsArguments(m_request, job)) == LIBRARY_EXISTS_CODE;
}

std::int32_t CLibrantoApp::ImportLibrary(const LibraryJob& job)
{
    return RunConsoleInFolder(job.consoleCommand, ImportLibraryArguments(m_request, job));
}

}  // namespace libranto
