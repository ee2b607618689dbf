// The console session: the server console as located, held and checked, its folder and the
// folder for its logs, its time limit and window, the credentials it signs on with and their
// recovery; the three console operations (migration, library exists, import).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "app/Settings.h"
#include "app/SignOnRecovery.h"
#include "app/Trust.h"
#include "catalog/LibraryJob.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleRequest.h"

namespace libranto {

// What one console call came to. A call that ran into the CONSOLETIMEOUT= limit and was ended,
// or that found a console missing at the check and now there that other accounts can change,
// carries the run's end instead: nothing else of it may be acted on.
struct ConsoleAnswer {
    std::int32_t code = 0;  // the console's exit code
    PhaseOutcome runEnd;
};

// The existence check's answer: the library is in the server, or the call's end of the run.
struct LibraryPresence {
    bool exists = false;
    PhaseOutcome runEnd;
};

// A console operation after recovery from refused sign-ons: the last attempt's answer, and
// why a refused sign-on was not tried again when recovery stopped it.
struct RecoveredAnswer {
    ConsoleAnswer last;
    std::optional<Recovery> stopped;
};

class ConsoleSession {
public:
    ConsoleSession(Platform& platform, RunLog& log, const RunSettings& settings, Messages& messages, Trust& trust);

    // Where the installed server's console is; its registry boxes end the run.
    [[nodiscard]] PhaseOutcome LocateServerConsole();
    // Holds the console file and judges who besides the administrators may change it; one box
    // when it ends the run. A console missing here is held and judged at the first start.
    [[nodiscard]] PhaseOutcome CheckConsoleTrust();

    // The console's command as located: its path, in double quotes.
    const std::wstring& ConsoleCommand() const { return m_consoleCommand; }
    // Where the console writes its logs (-L), decided at the first question.
    std::wstring LogFolder();
    // What the next console call signs on with.
    const ConsoleRequest& Credentials() const { return m_recovery.Credentials(); }

    // The console operations: the console's exit code, together with whether the call ended
    // the run (its time limit, an unsafe console).
    [[nodiscard]] ConsoleAnswer RunMigration(const ConsoleRequest& request);
    [[nodiscard]] LibraryPresence LibraryExists(const LibraryJob& job);
    // The existence question's own answer, for a caller that recovers from a refused sign-on.
    [[nodiscard]] ConsoleAnswer AskLibraryExists(const LibraryJob& job);
    [[nodiscard]] ConsoleAnswer ImportLibrary(const LibraryJob& job);

    // One console operation, made again for as long as recovery answers a refused sign-on with
    // Retry. A call that ended the run is never recovered from.
    [[nodiscard]] RecoveredAnswer CallWithSignOnRecovery(const std::function<ConsoleAnswer()>& attempt);

private:
    // One console call of the held file, in its folder; `what` names it for a time limit's end
    // ("importlibrary <library>").
    ConsoleAnswer Call(const std::wstring& consoleCommand, const ConsoleCommandLine& line, const std::wstring& what);
    // The call as the run log shows it: redacted, with the final path where it differs.
    void LogCall(const std::wstring& consoleCommand, const ConsoleCommandLine& line);
    // What went wrong around a console that ran: its folder, its start, its job, its end, its
    // exit code.
    void LogRunProblems(const std::wstring& consoleCommand, const ConsoleRun& run);
    // Why the console's start was halted, as the run log says it.
    void LogHaltedConsole(const HaltedConsole& halted);
    // What the console answered after elapsed ms, or why no answer came (the wait failed or a
    // quit message ended it).
    void LogAnswer(const ConsoleRun& run, std::int64_t elapsed);
    // The run's end for a call ended at CONSOLETIMEOUT=.
    RunEnd TimeLimitEnd(const ConsoleRun& run, const std::wstring& what);
    // Before each start attempt: the held and checked console, or a console missing at the check
    // held and checked now (the log says what was found), or why there is none to start.
    ConsoleHold HoldConsoleForStart(const std::wstring& consoleCommand);
    // Judges the held file; accepted, it is the one every call starts.
    PhaseOutcome JudgeAndHold(const std::wstring& console, const ConsoleFileFacts& facts);

    Platform& m_platform;
    RunLog& m_log;
    const RunSettings& m_settings;
    Messages& m_messages;
    Trust& m_trust;
    SignOnRecovery m_recovery;
    std::wstring m_consoleCommand;
    // The console file every console call starts, once held and accepted.
    std::optional<HeldConsole> m_heldConsole;
    // A console missing at the check that a start then found and refused: how the run ends.
    PhaseOutcome m_refusal;
    std::optional<std::wstring> m_logFolder;
    const int m_showWindow;
    const std::uint32_t m_timeoutSeconds;
    bool m_jobErrorLogged = false;
};

}  // namespace libranto
