// The three console operations, each one console process of the held and checked console file,
// run in its own folder.
#include "app/LibrantoApp.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"

namespace libranto {

namespace {

// RunMigration's own answer when no console command is known: nothing is started, and the
// migration phase reads it as any other failure.
constexpr std::int32_t NO_CONSOLE_COMMAND_ANSWER = -1;

}  // namespace

// The failure text comes without a full stop, since the error and the rest of the sentence are
// added to it.
void CLibrantoApp::LogConsolesOutsideJob(const std::wstring& failure, std::uint32_t error)
{
    m_log.Write(failure + L" (" + SystemErrorWords(error) +
                L"); the consoles run outside it, and a time limit ends a console alone.");
}

// All three operations end here. The exit code is passed back as it came, for the caller to judge;
// runEnd is set only when the whole run must stop, after a refused console or a passed time limit.
ConsoleAnswer CLibrantoApp::RunConsoleInFolder(const std::wstring& consoleCommand, const ConsoleCommandLine& line,
                                               const std::wstring& what)
{
    HostEnvironment& host = m_platform.host;
    // The held file starts, in its own folder; the command line names the console as it was named.
    const std::wstring named = StripEnclosingQuotes(consoleCommand);
    // Compared without regard to case, as Windows paths are, so the longer line appears only when
    // the final path really differs. Before anything is held, the folder comes from the command
    // itself.
    if (m_heldConsole && !EqualsNoCase(m_heldConsole->finalPath, named))
        m_log.Write(FormatText(L"Console call: %s %s (started as %s, its final path, in the working folder %s)",
                               {consoleCommand, line.redacted, m_heldConsole->finalPath, m_heldConsole->folder}));
    else
        m_log.Write(FormatText(L"Console call: %s %s (working folder %s)",
                               {consoleCommand, line.redacted, ConsoleFolderOf(consoleCommand)}));
    // A monotonic clock keeps the logged duration right when the system time is changed during a
    // long import.
    const std::int64_t started = host.MonotonicMilliseconds();
    // The callback borrows consoleCommand and this object, so the start must not be kept beyond
    // this call.
    const ConsoleStart start{consoleCommand, line.arguments,
                             [this, &consoleCommand] { return HoldConsoleForStart(consoleCommand); }};
    // The setting is in seconds and the runner takes milliseconds: 90 becomes 90000.
    const ConsoleRun run = m_platform.console.RunConsole(start, m_nConsoleShowWindow, m_nConsoleTimeoutSeconds * 1000u);
    const std::int64_t elapsed = host.MonotonicMilliseconds() - started;
    // Logged before the refusal below can return, so a console that was ended early shows in the
    // log in either case.
    for (const HaltedConsole& halted : run.halted)
        LogHaltedConsole(halted);
    // Both are needed: refused says that this start was turned down, m_consoleRefusal holds the
    // run end to pass on. The return skips the lines below, which describe a console that was to
    // run.
    if (run.refused && m_consoleRefusal) {
        // Found at its first start and refused: the run ends as at the check.
        AppMessageBox(FixedTextShown(FixedText::UnsafeConsole), MSGBOX_OK);
        return {run.exitCode, m_consoleRefusal};
    }
    if (run.folderError != SYSTEM_ERROR_NONE && m_heldConsole)
        m_log.Write(FormatText(L"The console's working folder %s could not be entered (%s); it started in the "
                               L"run's own current directory.",
                               {m_heldConsole->folder, SystemErrorWords(run.folderError)}));
    // No return here: the exit code the runner gave still goes back as the answer, and the caller
    // decides what it means.
    if (run.startFailure.Failed())
        m_log.Write(FormatText(L"Console could not be started: %s: %s",
                               {consoleCommand, SystemFailureWords(run.startFailure)}));
    // The flag keeps this to one line per run, however many consoles are started outside the job.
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
    // If both are set, the quit message is the one named. Either way the exit code stands for no
    // answer from the console.
    if (run.waitFailure.Failed() || run.waitQuit)
        // No answer came: the wait itself ended, and the console may still run.
        m_log.Write(FormatText(L"Console did not answer after %d ms: %s; it counts as %d, a console still running.",
                               {static_cast<std::int32_t>(elapsed),
                                run.waitQuit ? std::wstring(L"a quit message ended the wait for it")
                                             : L"the wait for it failed (" + SystemFailureWords(run.waitFailure) + L")",
                                run.exitCode}));
    else
        m_log.Write(FormatText(L"Console answered %d after %d ms", {run.exitCode, static_cast<std::int32_t>(elapsed)}));
    ConsoleAnswer answer{run.exitCode, std::nullopt};
    // The console's code stays in the answer, but the run end set here takes precedence for a
    // caller.
    if (run.timedOut) {
        const auto seconds = static_cast<std::int32_t>(m_nConsoleTimeoutSeconds);
        m_log.Write(FormatText(L"The console ran longer than CONSOLETIMEOUT=%d seconds and was ended, with everything "
                               L"it started",
                               {seconds}));
        // Without the count it is unknown whether all child processes are gone, so the log must
        // not leave the line above as the whole story.
        if (run.countFailure.Failed())
            m_log.Write(L"What the console started could not be counted (" + SystemFailureWords(run.countFailure) +
                        L"); the run did not wait for all of it to be gone.");
        // "what" names the operation, so the reason reads for example "in importlibrary" followed
        // by the library's name.
        answer.runEnd = RunEnd{
            CONSOLE_TIMEOUT_RESULT, EndCause::Failed,
            FormatText(L"the console ran longer than CONSOLETIMEOUT=%d seconds in %s and was ended", {seconds, what})};
    }
    return answer;
}

// Only logs; the runner has already ended these consoles, or tried to.
void CLibrantoApp::LogHaltedConsole(const HaltedConsole& halted)
{
    // Nothing may be held at this point, and reading an empty optional would be undefined; the
    // path is then logged as empty.
    const std::wstring checked = m_heldConsole ? m_heldConsole->finalPath : std::wstring();
    switch (halted.cause) {
    case HaltedConsole::Cause::NotTheHeldFile:
        // No error means the comparison worked and found another file; an error means it could not
        // be made. Both count as not being the checked file.
        if (halted.error == SYSTEM_ERROR_NONE)
            m_log.Write(FormatText(L"The started console's image %s is not the checked file %s; it was ended before "
                                   L"it ran.",
                                   {halted.image, checked}));
        else
            m_log.Write(FormatText(L"The started console's image %s could not be compared with the checked file %s "
                                   L"(%s); it was ended before it ran.",
                                   {halted.image.empty() ? std::wstring(L"(no name)") : halted.image, checked,
                                    SystemErrorWords(halted.error)}));
        break;
    case HaltedConsole::Cause::NoStartTime:
        // Named without its start time, a later run would take it for a console that has ended.
        m_log.Write(L"The console's start time could not be read (" + SystemErrorWords(halted.error) +
                    L"); it was ended before it ran.");
        break;
    }
    // Stands after the switch because it applies to both causes.
    if (halted.endError != SYSTEM_ERROR_NONE)
        m_log.Write(L"That console could not be ended (" + SystemErrorWords(halted.endError) +
                    L"); it stays suspended and never runs.");
}

// Unlike the two library operations, whose command comes with the job, this one depends on the
// run's own console command and so has to guard against an empty one.
ConsoleAnswer CLibrantoApp::RunMigration(const ConsoleRequest& request)
{
    if (m_strConsoleCommand.empty()) {
        m_log.Write(L"No console command is known; the migration is not started.");
        return {NO_CONSOLE_COMMAND_ANSWER, std::nullopt};
    }
    // ConsoleLogFolder is asked for only past the guard, so a migration that cannot start needs no
    // log folder.
    return RunConsoleInFolder(m_strConsoleCommand, MigrationArguments(request, ConsoleLogFolder()),
                              L"migration " + request.operation);
}

// A caller must look at the run end before the presence: after a time limit the presence is still
// worked out from the exit code, though the console never answered.
LibraryPresence CLibrantoApp::LibraryExists(const LibraryJob& job)
{
    ConsoleAnswer answer = RunConsoleInFolder(job.consoleCommand, LibraryExistsArguments(m_request, job.libraryGuid),
                                              L"doeslibraryexist " + job.libraryName);
    return {IsLibraryPresent(answer.code), std::move(answer.runEnd)};
}

// Does not ask whether the library is there already; that is up to the caller.
ConsoleAnswer CLibrantoApp::ImportLibrary(const LibraryJob& job)
{
    const LibraryImport library{.libraryName = job.libraryName, .archivePath = job.archivePath, .logPath = job.logPath};
    return RunConsoleInFolder(job.consoleCommand, ImportLibraryArguments(m_request, library),
                              L"importlibrary " + job.libraryName);
}

}  // namespace libranto
