// The check run: a real run's checks in its order, the existence questions, and its record.
#include "app/CheckRun.h"

#include <functional>

#include "app/ConsoleSession.h"
#include "app/JobListPhase.h"
#include "app/LogPlace.h"
#include "app/Messages.h"
#include "app/ResultCodes.h"
#include "app/RunRecord.h"
#include "app/ServerChecks.h"
#include "common/SystemError.h"
#include "common/Text.h"
#include "console/ConsoleAnswers.h"
#include "env/Registry.h"

namespace libranto {

namespace {

// The check's record for the machine, in the 64-bit view, beside the run's (LastRun).
constexpr const wchar_t* CHECK_RECORD_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastCheck";

// The reasons a script may test for; the log's last line says what was found.
constexpr const wchar_t* INVALID_OPTION = L"invalid option";
constexpr const wchar_t* NO_SERVER = L"no server";
constexpr const wchar_t* NO_CONSOLE = L"no console";
// Covers three findings: the program folder check, the console trust check, and a console call
// whose run end is not the time limit.
constexpr const wchar_t* UNTRUSTED_CONSOLE = L"untrusted console";
constexpr const wchar_t* MACHINE_BUSY = L"machine busy";
constexpr const wchar_t* UNKNOWN_CODE = L"unknown library code";
constexpr const wchar_t* SIGN_ON_REFUSED = L"refused server sign-on";
constexpr const wchar_t* CONSOLE_TIME_LIMIT = L"console ended at the time limit";
constexpr const wchar_t* CONSOLE_NOT_STARTED = L"console not started";

// Leaves libraries empty, so a block before the questions records no library. The general failure
// status is the default; a bad CHECK= value and a busy machine pass their own.
CheckEnd Blocked(const wchar_t* reason, const std::wstring& detail, int exitStatus = EXIT_STATUS_FAILURE)
{
    CheckEnd end;
    end.verdict = CheckEnd::Verdict::Blocked;
    end.reason = reason;
    end.detail = detail;
    end.exitStatus = exitStatus;
    return end;
}

// What the libraries asked came to, when nothing stopped the check.
CheckEnd Judged(std::vector<CheckedLibrary> libraries, bool installCheck)
{
    // A library left NotAsked counts in neither number: with CONTINUE=2 and a list of five jobs,
    // asked comes to 1 and missing to 0 or 1.
    std::int32_t asked = 0;
    std::int32_t missing = 0;
    for (const CheckedLibrary& library : libraries) {
        asked += library.state != CheckedState::NotAsked;
        missing += library.state == CheckedState::NotInstalled;
    }
    CheckEnd end;
    // The counting has to be done before this move; from here on only end.libraries holds the
    // list.
    end.libraries = std::move(libraries);
    // An empty list must not land here: with INSTALLCHECK=0 and no jobs there is nothing to
    // import, so it falls through to "nothing to do".
    if (!end.libraries.empty() && !installCheck) {
        end.verdict = CheckEnd::Verdict::Ready;
        end.reason = L"INSTALLCHECK=0: no library was asked, each would be imported";
    } else if (missing > 0) {
        // Three libraries asked and one of them absent give "1 of 3 libraries asked are not
        // installed" and exit status 1.
        end.verdict = CheckEnd::Verdict::Ready;
        end.reason = FormatText(L"%d of %d libraries asked are not installed", {missing, asked});
    } else {
        end.verdict = CheckEnd::Verdict::NothingToDo;
        end.reason = end.libraries.empty() ? L"the job list is empty"
                                           : FormatText(L"every library asked is installed (%d)", {asked});
    }
    // Status 1 is no failure here: it tells a script that a real run has something to import.
    end.exitStatus = end.verdict == CheckEnd::Verdict::Ready ? EXIT_STATUS_CHECK_READY : EXIT_STATUS_SUCCESS;
    return end;
}

}  // namespace

// The value goes through MaskArgument first, because the detail ends up in the log through
// CheckEndsLine.
CheckEnd InvalidCheckValue(const std::wstring& given)
{
    return Blocked(INVALID_OPTION, L"CHECK=" + MaskArgument(given) + L" is neither 1 (a check) nor 0 (a real run)",
                   EXIT_STATUS_INVALID_ARGUMENT);
}

// WriteEnded stores these words as the record's Verdict, so a changed word also changes what a
// reader of the registry finds.
const wchar_t* VerdictWords(CheckEnd::Verdict verdict)
{
    switch (verdict) {
    case CheckEnd::Verdict::NothingToDo: return L"nothing to do";
    case CheckEnd::Verdict::Ready: return L"ready";
    case CheckEnd::Verdict::Blocked: return L"blocked";
    }
    return L"";
}

// Used both for the log line of each library and for its value in the record; the two stay alike
// because both come from here.
const wchar_t* CheckedStateWords(CheckedState state)
{
    switch (state) {
    case CheckedState::Installed: return L"installed";
    case CheckedState::NotInstalled: return L"not installed";
    case CheckedState::NotAsked: return L"not asked";
    }
    return L"";
}

// Only a blocked end fills detail. The ends Judged builds leave it empty and carry their finding
// in reason, which therefore takes the last place in the line.
std::wstring CheckEndsLine(const CheckEnd& end)
{
    if (end.verdict == CheckEnd::Verdict::Blocked)
        return FormatText(L"Check ends: blocked (%s), exit status %d: %s", {end.reason, end.exitStatus, end.detail});
    return FormatText(L"Check ends: %s, exit status %d: %s",
                      {std::wstring(VerdictWords(end.verdict)), end.exitStatus, end.reason});
}

// Goes from the cheap checks to the console calls and returns at the first block. The caller gets
// one CheckEnd either way; writing it to the record is left to CheckRecord.
CheckEnd CheckRun::Run(const RunSettings& settings)
{
    Messages messages(m_platform, m_log, settings);
    ConsoleSession session(m_platform, m_log, settings, messages, m_trust);
    // A real run's phases that may end it, in its order, but for the migrations; each that would
    // end a real run blocks it, with the reason a script can test for.
    const struct {
        // The name goes into the log as the phase; blockedBy becomes the fixed reason of the end,
        // while the phase's own words become its detail.
        const wchar_t* name;
        const wchar_t* blockedBy;
        std::function<PhaseOutcome()> run;
    } CHECKS[] = {
        {L"settings", INVALID_OPTION,
         [&]() -> PhaseOutcome {
             // The first invalid option decides: the console timeout is looked at only when the
             // install option has passed.
             if (PhaseOutcome end = ValidateInstallOption(settings, messages))
                 return end;
             return ValidateConsoleTimeout(settings, messages, m_log);
         }},
        {L"installed-server check", NO_SERVER,
         [&] { return CheckServerInstalled(settings, m_platform, m_log, messages); }},
        {L"console location", NO_CONSOLE, [&] { return session.LocateServerConsole(); }},
        // Only ever a warning in the log.
        {L"program folder trust", UNTRUSTED_CONSOLE, [&] { return m_trust.CheckProgramFolder(); }},
        {L"console trust", UNTRUSTED_CONSOLE, [&] { return session.CheckConsoleTrust(); }},
    };
    // The order of the table matters: CheckConsoleTrust examines the command that
    // LocateServerConsole stored in the session, so it cannot move ahead of it.
    for (const auto& check : CHECKS) {
        m_log.Write(std::wstring(L"Phase: ") + check.name);
        // An empty outcome means the phase passed. Of a run end only the reason is used; its
        // result code does not reach the check's exit status.
        if (const PhaseOutcome end = check.run())
            return Blocked(check.blockedBy, end->reason);
    }
    // The server's console takes one call at a time: nothing is asked beside a run that works.
    m_log.Write(L"Phase: run lock (read, not taken)");
    // A busy machine gets EXIT_STATUS_ALREADY_RUNNING instead of the general failure, so a caller
    // can tell it from a real obstacle.
    if (const std::optional<std::wstring> busy = m_runLock.LookWithoutTaking())
        return Blocked(MACHINE_BUSY, *busy, EXIT_STATUS_ALREADY_RUNNING);

    m_log.Write(L"Phase: job list");
    // No existence question carries the console's log folder: the check makes none.
    JobListPhaseResult list =
        BuildJobList(settings, LogPlace(m_platform, m_log, m_trust).ConsoleLogFolderWithoutMaking(),
                     session.ConsoleCommand(), m_platform, m_log, messages);
    // One code without a job stops the check before any question, even when the other codes did
    // get jobs.
    if (!list.unmetStandards.empty())
        return Blocked(UNKNOWN_CODE, L"the standards list names codes that get no job");
    const auto jobCount = static_cast<std::int32_t>(list.jobs.size());
    // CONTINUE counts from 0: with three jobs 0 to 2 pass, while -1 and 3 block. An empty list
    // skips this test and ends in Judged as nothing to do.
    if (const std::optional<std::int32_t> only = settings.continueJob;
        only && jobCount > 0 && (*only < 0 || *only >= jobCount))
        return Blocked(INVALID_OPTION, FormatText(L"CONTINUE=%d names no job (the list holds %d)", {*only, jobCount}));

    // Each job enters as NotAsked before the first question, so a stop halfway, CONTINUE or
    // INSTALLCHECK=0 leaves the unasked ones recorded as such.
    m_log.Write(L"Phase: existence questions");
    std::vector<CheckedLibrary> libraries;
    for (const LibraryJob& job : list.jobs)
        libraries.push_back({job, CheckedState::NotAsked});
    // What stops the questions keeps what the earlier ones found.
    const auto blocked = [&libraries](const wchar_t* reason, const std::wstring& detail) {
        // The lambda refers to the list itself, so the copy taken here has the states as they
        // stand at the moment of the stop.
        CheckEnd end = Blocked(reason, detail);
        end.libraries = libraries;
        return end;
    };
    // With INSTALLCHECK=0 the condition fails at once and no console is started.
    for (std::size_t index = 0; index < libraries.size() && settings.installCheck; ++index) {
        // The cast is sound because a negative CONTINUE was turned away above for any list that is
        // not empty.
        if (settings.continueJob && static_cast<std::size_t>(*settings.continueJob) != index)
            continue;
        const LibraryJob& job = libraries[index].job;
        // A refused server sign-on is asked again with Windows authentication, as a real run's
        // calls would; the prompt after it counts as unanswered in a run that shows none.
        const RecoveredAnswer answer = session.CallWithSignOnRecovery([&] { return session.AskLibraryExists(job); });
        // Tested before the exit code, which says nothing about the library once the call ended
        // the run. Call produces such an end for a passed time limit or a refused console, hence
        // the two reasons.
        if (answer.last.runEnd) {
            return blocked(answer.last.runEnd->resultCode == CONSOLE_TIMEOUT_RESULT ? CONSOLE_TIME_LIMIT
                                                                                    : UNTRUSTED_CONSOLE,
                           answer.last.runEnd->reason);
        }
        // Here the last code is still a refused sign-on; without this return it would be judged as
        // an answer about the library.
        if (answer.stopped)
            return blocked(SIGN_ON_REFUSED,
                           FormatText(L"the existence question for %s: %s", {job.libraryName, answer.stopped->reason}));
        // Has to come before IsLibraryPresent too: a console that never started has given no
        // answer about the library.
        if (answer.last.code == CONSOLE_NOT_STARTED_CODE)
            return blocked(CONSOLE_NOT_STARTED,
                           FormatText(L"the console could not be started to ask for %s", {job.libraryName}));
        libraries[index].state =
            IsLibraryPresent(answer.last.code) ? CheckedState::Installed : CheckedState::NotInstalled;
    }
    // Reached only when nothing blocked; libraries that were never asked get their line as well.
    for (const CheckedLibrary& library : libraries)
        m_log.Write(FormatText(L"Library %s (%s): %s", {library.job.code, library.job.libraryName,
                                                        std::wstring(CheckedStateWords(library.state))}));
    m_log.Write(L"The database sign-on is not checked: no existence question carries the database credentials.");
    return Judged(std::move(libraries), settings.installCheck);
}

// The flag lasts as long as the record object, so when both the start and the end fail, only the
// first failure is logged. A failed write of Reason is shown as the key followed by \Reason.
void CheckRecord::LogFailure(const CRegistryWrite& key)
{
    if (m_failed)
        return;
    m_failed = true;
    // The key, or the value in it whose write failed.
    const std::wstring place =
        std::wstring(CHECK_RECORD_KEY) + (key.FailedValue().empty() ? L"" : L"\\" + key.FailedValue());
    m_log.Write(FormatText(L"The check's record for the machine could NOT be written to HKLM\\%s (%s)",
                           {place, SystemErrorWords(key.LastError())}));
}

// Each step runs only if all before it succeeded, so the key still holds the error of the step
// that failed when LogFailure reads it. A failure is logged and the check goes on.
void CheckRecord::WriteStarted(const std::wstring& logFile)
{
    // Taken once and written again by WriteEnded, so Checked tells when the check began, not when
    // it ended.
    m_checkedUtc = m_platform.host.UtcTimestamp();
    CRegistryWrite key(m_platform.registry);
    bool written = key.Open(RegRoot::LocalMachine, CHECK_RECORD_KEY);
    // An earlier check's findings must not show beside this one's.
    for (const wchar_t* stale : {L"Reason", L"ExitStatus", L"DatabaseSignOn"})
        written = written && key.DeleteValue(stale);
    written = written && DeleteLibraryValues(key);
    // A check that is cut off leaves "checking" behind, which no finished check does once its end
    // has been written.
    written = written && key.SetString(L"Verdict", L"checking") && key.SetString(L"Checked", m_checkedUtc) &&
              key.SetString(L"LogFile", logFile);
    if (!written)
        LogFailure(key);
}

void CheckRecord::WriteEnded(const CheckEnd& end, const std::wstring& logFile)
{
    CRegistryWrite key(m_platform.registry);
    // WriteStarted's key was local to that call, so the key is opened anew.
    bool written = key.Open(RegRoot::LocalMachine, CHECK_RECORD_KEY);
    for (const CheckedLibrary& library : end.libraries)
        written = written && key.SetString(LibraryValueName(library.job.code), CheckedStateWords(library.state));
    // Verdict is written last: until the other values are in place, "checking" remains, and a
    // write that fails earlier never shows a final verdict.
    written = written && key.SetString(L"DatabaseSignOn", L"database sign-on not checked") &&
              key.SetString(L"Reason", end.reason) &&
              key.SetDword(L"ExitStatus", static_cast<std::uint32_t>(end.exitStatus)) &&
              key.SetString(L"Checked", m_checkedUtc) && key.SetString(L"LogFile", logFile) &&
              key.SetString(L"Verdict", VerdictWords(end.verdict));
    if (written) {
        m_log.Write(L"Check record for the machine written to HKLM\\" + std::wstring(CHECK_RECORD_KEY));
        return;
    }
    LogFailure(key);
}

}  // namespace libranto
