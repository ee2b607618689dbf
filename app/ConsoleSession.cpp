// The console session: the console located, held and checked, and each console call of the held
// file, run in its own folder.
#include "app/ConsoleSession.h"

#include "app/LogPlace.h"
#include "app/ResultCodes.h"
#include "app/RunLock.h"
#include "common/Paths.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"
#include "env/ServerLocation.h"
#include "ui/StringTable.h"

namespace libranto {

// Unattended runs hide the console window, others show it. The time limit is read once, here; a
// setting that yields no value means NO_CONSOLE_TIME_LIMIT.
ConsoleSession::ConsoleSession(Platform& platform, RunLog& log, const RunSettings& settings, Messages& messages,
                               Trust& trust)
    : m_platform(platform),
      m_log(log),
      m_settings(settings),
      m_messages(messages),
      m_trust(trust),
      m_recovery(platform, log, settings),
      m_showWindow(settings.Unattended() ? SHOW_WINDOW_HIDE : SHOW_WINDOW_SHOW),
      m_timeoutSeconds(settings.ConsoleTimeoutSeconds().value_or(NO_CONSOLE_TIME_LIMIT))
{
}

// Must succeed before CheckConsoleTrust and RunMigration, which both use the command stored here.
// On failure the command stays unset and the run end is returned after the box was shown.
PhaseOutcome ConsoleSession::LocateServerConsole()
{
    const ConsoleLocation location = FindServerConsole(m_platform.registry);
    if (!location.found) {
        // Two different failures: a location that was read but did not qualify is quoted itself,
        // otherwise the system error explains why nothing was read.
        const std::wstring why = location.unqualifiedLocation.empty()
                                     ? SystemErrorWords(location.error)
                                     : L"InstallLocation " + location.unqualifiedLocation;
        // Chooses the English words and the box's text together, so that both name the same key.
        const bool productKey = location.unopenedKey == UnopenedKey::Product;
        // The log keeps the English words; the box speaks the run's language.
        const std::wstring englishWords = productKey ? L"" IDS_TEXT_136 : L"" IDS_TEXT_137;
        m_log.Write(L"Server console not located: " + englishWords + L" (" + why + L")");
        m_messages.ShowWithTitle(m_messages.Text(productKey ? IDS_NO_PRODUCT_KEY : IDS_NO_COMMON_KEY), MSGBOX_OK);
        // The reason repeats a location that did not qualify, but not a system error; that one is
        // only in the log line above.
        return RunEnd{UNUSABLE_CONSOLE_RESULT, EndCause::Failed,
                      L"the server console could not be located: " + englishWords +
                          (location.unqualifiedLocation.empty()
                               ? L""
                               : L" (InstallLocation " + location.unqualifiedLocation + L")")};
    }
    m_consoleCommand = location.consoleCommand;
    m_log.Write(L"Server console: " + m_consoleCommand);
    return std::nullopt;
}

// Passing does not mean that a console is held: a missing file also passes, and
// HoldConsoleForStart then does the check at the first start that finds it.
PhaseOutcome ConsoleSession::CheckConsoleTrust()
{
    const std::wstring console = StripEnclosingQuotes(m_consoleCommand);
    const ConsoleFileFacts facts = m_platform.security.HoldConsoleFile(console);
    if (IsNotFoundError(facts.openError)) {
        // Nothing there to check yet: a start that finds it checks it first.
        m_log.Write(L"Console trust: " + console + L" does not exist (" + SystemErrorWords(facts.openError) +
                    L"); a start that finds it checks it first.");
        return std::nullopt;
    }
    // JudgeAndHold shows no box itself, because it also runs in the middle of a start; there Call
    // shows it afterwards.
    PhaseOutcome end = JudgeAndHold(console, facts);
    if (end)
        m_messages.ShowWithTitle(m_messages.Text(IDS_UNSAFE_CONSOLE), MSGBOX_OK);
    return end;
}

// Has three results: a refusal and nothing held; accepted and held; or accepted but not opened,
// which holds nothing and returns no end. Callers tell the last two apart by m_heldConsole.
PhaseOutcome ConsoleSession::JudgeAndHold(const std::wstring& console, const ConsoleFileFacts& facts)
{
    PhaseOutcome end = m_trust.JudgeConsoleFile(console, facts, m_settings.allowUnsafeConsole);
    // Every start runs this very file, by its final path, in its folder.
    if (!end && facts.openError == SYSTEM_ERROR_NONE)
        m_heldConsole = HeldConsole{facts.finalPath, FolderOf(facts.finalPath), facts.identity};
    return end;
}

// Decides at each start which file may run. A held console or an earlier refusal is final for the
// session; only while neither exists is the file looked for again.
ConsoleHold ConsoleSession::HoldConsoleForStart(const std::wstring& consoleCommand)
{
    // One successful hold serves all later starts, with no second opening or judgement.
    if (m_heldConsole)
        return {ConsoleHold::State::Held, SYSTEM_ERROR_NONE, *m_heldConsole};
    // Keeps a retry or the next library from having the same file judged again, perhaps with
    // another result.
    if (m_refusal)
        return {ConsoleHold::State::Refused, SYSTEM_ERROR_NONE, {}};
    // Missing at the check, or not held under ALLOWUNSAFECONSOLE=1: nothing starts that was not
    // held and checked first.
    const std::wstring console = StripEnclosingQuotes(consoleCommand);
    const ConsoleFileFacts facts = m_platform.security.HoldConsoleFile(console);
    // A missing file is not remembered, so a console that appears between two calls is still found
    // and checked by the second.
    if (IsNotFoundError(facts.openError))
        return {ConsoleHold::State::NotHeld, facts.openError, {}};
    m_log.Write(L"Console trust: " + console + L" is there now; it is checked before it starts.");
    // Stays empty when the file is accepted. When it is set, Call finds it here after the runner
    // reports the refusal.
    m_refusal = JudgeAndHold(console, facts);
    if (m_refusal)
        return {ConsoleHold::State::Refused, SYSTEM_ERROR_NONE, {}};
    if (m_heldConsole)
        return {ConsoleHold::State::Held, SYSTEM_ERROR_NONE, *m_heldConsole};
    // Accepted but not opened: the start gets the open error and no held file, and the next start
    // comes through here again.
    return {ConsoleHold::State::NotHeld, facts.openError, {}};
}

// Chosen at the first migration and kept, so all migrations log to one folder. A session that runs
// none never makes the choice, which matters for a check run that is to leave nothing behind.
std::wstring ConsoleSession::LogFolder()
{
    if (!m_logFolder)
        m_logFolder = LogPlace(m_platform, m_log, m_trust).ChooseConsoleLogFolder();
    return *m_logFolder;
}

// The one way to a console process: log the call, run it, log what went wrong, then hand back the
// exit code. The run end is empty unless the console was refused or ran past the limit, so a plain
// failure code alone does not stop the run.
ConsoleAnswer ConsoleSession::Call(const std::wstring& consoleCommand, const ConsoleCommandLine& line,
                                   const std::wstring& what)
{
    // Written before the start, so that a console that hangs can still be identified from the log.
    LogCall(consoleCommand, line);
    const std::int64_t started = m_platform.host.MonotonicMilliseconds();
    const ConsoleStart start{consoleCommand, line.arguments,
                             [this, &consoleCommand] { return HoldConsoleForStart(consoleCommand); }};
    const ConsoleRun run = m_platform.console.RunConsole(start, m_showWindow, m_timeoutSeconds * 1000u);
    const std::int64_t elapsed = m_platform.host.MonotonicMilliseconds() - started;
    // Comes ahead of the refusal's return, which would otherwise drop these lines.
    for (const HaltedConsole& halted : run.halted)
        LogHaltedConsole(halted);
    // The refusal was stored by the callback during this start or an earlier one; the exit code
    // goes along but the run end decides.
    if (run.refused && m_refusal) {
        // Found at its first start and refused: the run ends as at the check.
        m_messages.ShowWithTitle(m_messages.Text(IDS_UNSAFE_CONSOLE), MSGBOX_OK);
        return {run.exitCode, m_refusal};
    }
    // Problems come first in the log, so the reader meets the explanation before the number it
    // explains.
    LogRunProblems(consoleCommand, run);
    LogAnswer(run, elapsed);
    // TimeLimitEnd also writes to the log, so it must be called only after a real timeout. The
    // conversion to PhaseOutcome gives both branches one type.
    return {run.exitCode, run.timedOut ? PhaseOutcome(TimeLimitEnd(run, what)) : std::nullopt};
}

// A code logged as "answered" came without a wait failure or quit message; otherwise the line says
// that the number is a substitute.
void ConsoleSession::LogAnswer(const ConsoleRun& run, std::int64_t elapsed)
{
    if (run.waitFailure.Failed() || run.waitQuit)
        // No answer came: the wait itself ended, and the console may still run.
        m_log.Write(FormatText(L"Console did not answer after %d ms: %s; it counts as %d, a console still running.",
                               {static_cast<std::int32_t>(elapsed),
                                run.waitQuit ? std::wstring(L"a quit message ended the wait for it")
                                             : L"the wait for it failed (" + SystemFailureWords(run.waitFailure) + L")",
                                run.exitCode}));
    else
        m_log.Write(FormatText(L"Console answered %d after %d ms", {run.exitCode, static_cast<std::int32_t>(elapsed)}));
}

// Logs line.redacted, while the start uses line.arguments. The full arguments must not be written
// here, as they may hold what the redacted form leaves out.
void ConsoleSession::LogCall(const std::wstring& consoleCommand, const ConsoleCommandLine& line)
{
    // The held file starts, in its own folder; the command line names the console as it was named.
    const std::wstring named = StripEnclosingQuotes(consoleCommand);
    if (m_heldConsole && !EqualsNoCase(m_heldConsole->finalPath, named))
        m_log.Write(FormatText(L"Console call: %s %s (started as %s, its final path, in the working folder %s)",
                               {consoleCommand, line.redacted, m_heldConsole->finalPath, m_heldConsole->folder}));
    else
        m_log.Write(FormatText(L"Console call: %s %s (working folder %s)",
                               {consoleCommand, line.redacted, ConsoleFolderOf(consoleCommand)}));
}

// The tests are independent, so one run can log several problems. None of them changes the answer
// or ends the run.
void ConsoleSession::LogRunProblems(const std::wstring& consoleCommand, const ConsoleRun& run)
{
    // The text names the held console's folder, so without a held console there is nothing to
    // report.
    if (run.folderError != SYSTEM_ERROR_NONE && m_heldConsole)
        m_log.Write(FormatText(L"The console's working folder %s could not be entered (%s); it started in the "
                               L"run's own current directory.",
                               {m_heldConsole->folder, SystemErrorWords(run.folderError)}));
    if (run.startFailure.Failed())
        m_log.Write(FormatText(L"Console could not be started: %s: %s",
                               {consoleCommand, SystemFailureWords(run.startFailure)}));
    // Set at the first failure and never cleared, because each later console would most likely
    // repeat the same line.
    if (run.jobError != SYSTEM_ERROR_NONE && !m_jobErrorLogged) {
        m_jobErrorLogged = true;
        m_log.Write(ConsolesOutsideJobLine(L"The console could not be put into the run's console job", run.jobError));
    }
    if (run.endError != SYSTEM_ERROR_NONE)
        m_log.Write(L"The console could not be ended (" + SystemErrorWords(run.endError) + L"); it may still run.");
    if (run.exitCodeError != SYSTEM_ERROR_NONE)
        m_log.Write(FormatText(L"The console's exit code could not be read (%s); it counts as %d, a console still "
                               L"running.",
                               {SystemErrorWords(run.exitCodeError), run.exitCode}));
}

// Logs the timeout and builds the run end in one step. CheckRun recognises the end by
// CONSOLE_TIMEOUT_RESULT, so another code here would be reported as an untrusted console.
RunEnd ConsoleSession::TimeLimitEnd(const ConsoleRun& run, const std::wstring& what)
{
    const auto seconds = static_cast<std::int32_t>(m_timeoutSeconds);
    m_log.Write(FormatText(L"The console ran longer than CONSOLETIMEOUT=%d seconds and was ended, with everything "
                           L"it started",
                           {seconds}));
    if (run.countFailure.Failed())
        m_log.Write(L"What the console started could not be counted (" + SystemFailureWords(run.countFailure) +
                    L"); the run did not wait for all of it to be gone.");
    return RunEnd{
        CONSOLE_TIMEOUT_RESULT, EndCause::Failed,
        FormatText(L"the console ran longer than CONSOLETIMEOUT=%d seconds in %s and was ended", {seconds, what})};
}

// Reports consoles that were stopped while still suspended, so none of them did any work.
void ConsoleSession::LogHaltedConsole(const HaltedConsole& halted)
{
    const std::wstring checked = m_heldConsole ? m_heldConsole->finalPath : std::wstring();
    switch (halted.cause) {
    case HaltedConsole::Cause::NotTheHeldFile:
        // The image is known when the comparison worked; when it failed the name may be missing
        // too, which is why only the other branch has a replacement for it.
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
    if (halted.endError != SYSTEM_ERROR_NONE)
        m_log.Write(L"That console could not be ended (" + SystemErrorWords(halted.endError) +
                    L"); it stays suspended and never runs.");
}

// Uses the located server console; the library operations take the command their job carries.
// Calling LogFolder here may make the folder choice.
ConsoleAnswer ConsoleSession::RunMigration(const ConsoleRequest& request)
{
    return Call(m_consoleCommand, MigrationArguments(request, LogFolder()), L"migration " + request.operation);
}

// Reduces the code to yes or no, so a refused sign-on can no longer be recognised from the result.
// Callers that need that distinction use AskLibraryExists.
LibraryPresence ConsoleSession::LibraryExists(const LibraryJob& job)
{
    ConsoleAnswer answer = AskLibraryExists(job);
    return {IsLibraryPresent(answer.code), std::move(answer.runEnd)};
}

// Keeps the raw exit code, which CallWithSignOnRecovery needs to spot a refused sign-on.
ConsoleAnswer ConsoleSession::AskLibraryExists(const LibraryJob& job)
{
    return Call(job.consoleCommand, LibraryExistsArguments(Credentials(), job.libraryGuid),
                L"doeslibraryexist " + job.libraryName);
}

// Credentials() is read at each call, not stored with the job, so a repeated import can carry a
// changed sign-on.
ConsoleAnswer ConsoleSession::ImportLibrary(const LibraryJob& job)
{
    const LibraryImport library{.libraryName = job.libraryName, .archivePath = job.archivePath, .logPath = job.logPath};
    return Call(job.consoleCommand, ImportLibraryArguments(Credentials(), library),
                L"importlibrary " + job.libraryName);
}

// The attempt may run several times and so must be repeatable. There is no limit in this loop:
// Recover ends it by answering anything but Retry. A refusal, a Retry and then an accepted call
// return the second answer with stopped empty.
RecoveredAnswer ConsoleSession::CallWithSignOnRecovery(const std::function<ConsoleAnswer()>& attempt)
{
    for (;;) {
        ConsoleAnswer answer = attempt();
        // A call that ended the run answered no refusal to recover from.
        if (answer.runEnd || !IsRefusedSignOn(answer.code))
            return {std::move(answer), std::nullopt};
        Recovery recovery = m_recovery.Recover(answer.code);
        // Both parts are returned: the refused answer, and the recovery that says why no further
        // attempt is made. A set "stopped" therefore means that the code is a sign-on refusal.
        if (recovery.action != Recovery::Action::Retry)
            return {std::move(answer), std::move(recovery)};
    }
}

}  // namespace libranto
