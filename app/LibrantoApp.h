// The application object: the settings record and the run that loads the content libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/ResultCodes.h"
#include "app/RunLog.h"
#include "catalog/LibraryJob.h"
#include "console/ConsoleAnswers.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleRequest.h"
#include "env/MachineLock.h"

namespace libranto {

class CRegistryWrite;

// What a phase of the run decided: nothing to go on with the next phase, or the run's end.
using PhaseOutcome = std::optional<RunEnd>;

// The longest CONSOLETIMEOUT= in seconds: a week.
inline constexpr std::uint32_t MAX_CONSOLE_TIMEOUT_SECONDS = 604800;
// The error mode of an unattended run: SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
// SEM_NOOPENFILEERRORBOX, so that no system box waits for a person.
inline constexpr std::uint32_t UNATTENDED_ERROR_MODE = 0x8003;

// CONSOLETIMEOUT='s value: the limit in seconds, 0 for none (absent, empty or "0"); nothing
// when it is no whole number from 0 to MAX_CONSOLE_TIMEOUT_SECONDS.
std::optional<std::uint32_t> ParseConsoleTimeout(const std::wstring& value);

// What an argument says about the user interface, in the spellings of other installers: msiexec's
// (/ or -, any case, with the modifiers + - !), Inno Setup's and NSIS's.
enum class UiSwitch { None, Quiet, Passive, Attended };
UiSwitch UiSwitchOf(const std::wstring& argument);

// A switch (starting with / or -, or a password switch after a dash-like character) that is none
// of ours and none that the console takes: it is ignored, and the run log shows only its first characters, since it may
// be a mistyped password.
bool IsIgnoredSwitch(const std::wstring& argument);
// How the run log shows such an argument: "/nos… (28 characters)".
std::wstring AbbreviatedArgument(const std::wstring& argument);
// The command line's arguments as the run log shows them: passwords masked, ignored switches
// abbreviated, and every argument after a password switch that is none of the program's keys
// or switches by its length alone (the words of a password given with blanks, unquoted).
std::vector<std::wstring> LoggedArguments(const std::vector<std::wstring>& arguments);

// After a refused sign-on: what to do with the console operation.
struct Recovery {
    enum class Action {
        Retry,          // try the operation again, with what recovery changed
        GiveUp,         // nobody could answer a prompt, or nobody was asked (unattended)
        UserCancelled,  // a person pressed Cancel in a prompt
    };
    Action action = Action::Retry;
    std::wstring reason;  // why the operation is not tried again

    // How the run ends when recovery stopped: a person's Cancel is told apart from a failure.
    EndCause EndCauseWhenStopped() const
    {
        return action == Action::UserCancelled ? EndCause::UserCancelled : EndCause::Failed;
    }
};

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

// Who may change what the run hands to the server. One place that other accounts could change,
// and why; the whole list decides.
struct UntrustedPlace {
    std::wstring path;
    AccessFinding finding;
};
// Each object that an account other than the trusted ones may change, with its first finding,
// in the objects' order.
std::vector<UntrustedPlace> FindUntrustedPlaces(const std::vector<SecuredObject>& objects,
                                                const TrustedAccounts& trusted);

class CLibrantoApp {
public:
    explicit CLibrantoApp(Platform& platform);
    ~CLibrantoApp() = default;
    CLibrantoApp(const CLibrantoApp&) = delete;
    CLibrantoApp& operator=(const CLibrantoApp&) = delete;

    // The whole job. Always false: no message loop follows.
    bool InitInstance();
    // The process exit status after InitInstance, by the Windows Installer conventions.
    int ExitStatus() const;

    // Settings.
    void ParseCommandLine();
    void ParseArgument(std::wstring argument);
    // Quiet, passive or attended, from the switches and whether anybody can see the desktop.
    void ChooseUiMode();
    // The language of every text shown, from the server's language code; told to the user
    // interface and written to the run log. Before the first text is shown.
    void ChooseLanguage();
    void ApplyDefaults();
    // "Invalid install options": the run ends and stores nothing.
    [[nodiscard]] PhaseOutcome ValidateInstallOption();
    // CONSOLETIMEOUT= read as a limit; an invalid value ends the run (87).
    [[nodiscard]] PhaseOutcome ValidateConsoleTimeout();
    // In quiet and passive runs, no system box may wait for a person: not in this program and
    // not in the consoles, which inherit the error mode.
    void ApplyUnattendedErrorMode();

    // Host environment: each shows its own message box when it ends the run. The installed-server
    // check is skipped when a target product code was given.
    [[nodiscard]] PhaseOutcome CheckServerInstalled();
    [[nodiscard]] PhaseOutcome LocateServerConsole();

    // Result.
    void SetReturnCode(std::int32_t code);
    // PROVISIONAL_RESULT under ReturnCode and the machine's run record as running.
    void StoreProvisionalResult();

    // Console operations: the console's exit code (RunMigration: -1 without a console command),
    // together with whether the call ended the run (its time limit, an unsafe console).
    [[nodiscard]] ConsoleAnswer RunMigration(const ConsoleRequest& request);
    [[nodiscard]] LibraryPresence LibraryExists(const LibraryJob& job);
    [[nodiscard]] ConsoleAnswer ImportLibrary(const LibraryJob& job);

    // Credential prompts: the dialog's result; m_request changes only on Retry.
    int PromptServerCredentials(const ConsoleRequest& request);
    int PromptDbCredentials(const ConsoleRequest& request);
    // After a refused sign-on (1 or 14): whether and how the operation is tried again.
    [[nodiscard]] Recovery RecoverCredentials(std::int32_t code);
    // One console operation, made again for as long as RecoverCredentials answers a refused
    // sign-on with Retry. A call that ended the run is never recovered from.
    [[nodiscard]] RecoveredAnswer CallWithSignOnRecovery(const std::function<ConsoleAnswer()>& attempt);

    // The two console phases. The import loop always ends the run.
    [[nodiscard]] PhaseOutcome RunMigrationPhase();
    // Builds m_jobs from the standards list; never ends the run.
    void BuildJobList(const std::wstring& standards);
    [[nodiscard]] RunEnd RunImportLoop();

    // The framework's message box: the application's title as caption, a warning icon when
    // an OK box names none.
    int AppMessageBox(const std::wstring& text, unsigned style);
    // The program file's name without its extension.
    std::wstring AppTitle();
    // A numbered text in the run's language; empty when the table has none.
    std::wstring LoadText(int id);
    // A text written into the code, in the run's language.
    std::wstring FixedTextShown(FixedText text) const;
    // Shows and logs a message box with no owner window.
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style);

    // The settings record.
    std::wstring m_strInstallOption;
    std::wstring m_strTargetGuid;
    std::wstring m_strStandards;
    std::wstring m_strConsoleCommand;
    std::int32_t m_nContinue = -1;
    std::int32_t m_bInstallCheck = 1;
    std::vector<LibraryJob> m_jobs;
    ConsoleRequest m_request;
    std::wstring m_strDefaultDbPassword;
    std::wstring m_strFallbackDbPassword;
    // Unattended mode: no window at all, message boxes logged, prompts not asked.
    bool m_bQuiet = false;
    // Unattended with progress: the progress dialog shows, nothing waits for an answer.
    bool m_bPassive = false;
    // Where the run log goes instead of the temporary folder; empty for the default.
    std::wstring m_strLogFile;
    // CONSOLETIMEOUT= as given, and the limit it gives (0: none) once validated.
    std::wstring m_strConsoleTimeout;
    std::uint32_t m_nConsoleTimeoutSeconds = 0;

    // The language of the texts shown; English until ChooseLanguage.
    UiLanguage m_language = UiLanguage::English;

    // How the run ended; meaningful after InitInstance.
    RunEnd m_end;

    RunLog& Log() { return m_log; }

    // Trust in what the run hands to the server. Any other account that may change the console,
    // its folders or the files beside it ends the run (-1) unless ALLOWUNSAFECONSOLE=1 accepts it;
    // the program's folder and deployment settings that others may read only warn.
    [[nodiscard]] PhaseOutcome CheckProgramFolderTrust();
    [[nodiscard]] PhaseOutcome CheckConsoleTrust();
    // Only ALLOWUNSAFECONSOLE=1 sets it: a typo must not start an unsafe console.
    bool m_bAllowUnsafeConsole = false;

private:
    void LoadDeploymentSettings();
    void OpenLog();
    void LogSettings();
    // Stores the outcome's result code, if it has one, and records how the run ended.
    void Finish(const RunEnd& end);
    // Every phase from the settings to the imports, in their fixed order; how the run ended.
    RunEnd RunPhases();
    // The install option, then the provisional result, then CONSOLETIMEOUT=.
    [[nodiscard]] PhaseOutcome SettingsPhase();
    // Ends the run when another run holds the machine or left a console working.
    [[nodiscard]] PhaseOutcome ClaimMachine();
    // An import loop that succeeded is no success when the standards list named codes that got
    // no job: it ends with INVALID_ARGUMENT_RESULT.
    RunEnd JudgeAgainstTheRequest(RunEnd importEnd) const;
    // Ends the run when another one holds the machine, or a console of an earlier run still
    // works.
    [[nodiscard]] PhaseOutcome TakeRunLock();
    // Makes the job this run's consoles run in; the run goes on without one.
    void ClaimConsoleJob();
    // Why consoles run outside that job, and what it means for a time limit.
    void LogConsolesOutsideJob(const std::wstring& failure, std::uint32_t error);
    // Lets go of the machine at the run's end.
    void ReleaseRunLock();
    // Stores code under ReturnCode and says in the log whether it was stored.
    void StoreResult(std::int32_t code, bool provisional);
    // The machine-wide record of this run: running (no end yet), or how it ended.
    void WriteRunningRecord();
    void WriteEndedRecord(std::int32_t resultCode, int exitStatus, const std::wstring& reason);
    // Says once that the record could not be written (the key, or the value that failed, and
    // why), or each time it was.
    void LogMachineRecord(bool written, const CRegistryWrite& key, const wchar_t* state);
    // What a crash from now on writes as the run log's last line.
    void PrepareCrashRecord();
    // Nobody is there to answer: message boxes are logged, prompts count as cancelled.
    bool Unattended() const { return m_bQuiet || m_bPassive; }
    const wchar_t* UnattendedName() const { return m_bQuiet ? L"quiet" : L"passive"; }
    std::wstring TempFolder();

    // The run log's place: opened and checked, the log attached when it passed.
    struct LogPlaceResult {
        bool opened = false;
        std::wstring why;  // why the place was not used
    };
    // askedFor: a LOGFILE= path, whose missing folders are made and whose folder is refused when
    // other accounts may change it; note goes first into the log.
    LogPlaceResult OpenLogAt(const std::wstring& path, bool askedFor, const std::wstring& note);
    // Where the console writes its logs (-L): the temporary folder, or a folder of this run's
    // own when other accounts may add files to the temporary folder. Decided at the first call.
    std::wstring ConsoleLogFolder();
    // One console call; `what` names it for a time limit's end ("importlibrary <library>").
    ConsoleAnswer RunConsoleInFolder(const std::wstring& consoleCommand, const ConsoleCommandLine& line,
                                     const std::wstring& what);
    // Before each start attempt: the held and checked console, or a console missing at the check
    // held and checked now (the log says what was found), or why there is none to start.
    ConsoleHold HoldConsoleForStart(const std::wstring& consoleCommand);
    // Why the console's start was halted, as the run log says it.
    void LogHaltedConsole(const HaltedConsole& halted);
    int PromptCredentials(CredentialDialogKind kind, std::wstring ConsoleRequest::*user,
                          std::wstring ConsoleRequest::*password, const ConsoleRequest& request);
    void ShowImportWarning(std::int32_t answer);

    // The import loop's steps, each for one job.
    // An import, made again after a refused sign-on as recovery decides.
    struct JobImport {
        std::int32_t answer = SUCCESS_RESULT;  // the last import call's
        PhaseOutcome failure;                  // it failed, or no prompt was answered: how the run ends
        PhaseOutcome runEnd;                   // the call ended the run (CONSOLETIMEOUT=, an unsafe console)
    };
    // The job to process next: the one CONTINUE= names, or the next in the list.
    std::int32_t ChooseJob(std::int32_t nextIndex, std::int32_t jobCount);
    // Whether the library is already in the server; never asked with INSTALLCHECK=0.
    LibraryPresence AskWhetherInstalled(const LibraryJob& job);
    // The job's progress dialog; none in quiet runs or when it cannot be created.
    std::unique_ptr<ProgressView> ShowJobProgress(const LibraryJob& job, std::int32_t index, std::int32_t jobCount,
                                                  bool installed);
    // A failed import shows its warning and sets m_nContinue to 0, which ends the loop after the job.
    JobImport ImportWithRecovery(const LibraryJob& job);
    // Closes the dialog; whether Cancel was pressed while it was up.
    bool CloseJobProgress(std::unique_ptr<ProgressView> dialog);

    // Run state.
    bool m_bWindowsAuthTried = false;
    // Codes of the standards list that got no job; a run that installed the rest is no success.
    std::vector<std::wstring> m_unmetStandards;
    std::wstring m_strDeploymentSource;
    // The server's language code as ChooseLanguage read it, so that the defaults use the same.
    std::optional<std::wstring> m_strServerLanguage;
    int m_nConsoleShowWindow = SHOW_WINDOW_SHOW;
    // The result code that ReturnCode holds from this run, once one was stored.
    std::optional<std::int32_t> m_storedResult;
    // When the run started, UTC, for the machine's run record.
    std::wstring m_strStartedUtc;
    bool m_bMachineRecordFailed = false;
    bool m_bConsoleJobErrorLogged = false;
    // Where the console's logs go, once decided.
    std::optional<std::wstring> m_consoleLogFolder;

    // Trust in what the run hands to the server (app/FileTrust.cpp).
    void WarnAboutSettingsReaders(const std::wstring& path);
    const TrustedAccounts& TrustedAccountsOfRun();
    // Judges the held console file and logs what was found; accepted, it becomes m_heldConsole
    // (when a file was held). The run's end when it may not be started; no box is shown here.
    PhaseOutcome JudgeConsoleFile(const std::wstring& console, const ConsoleFileFacts& facts);
    // The console file every console call starts, once held and accepted.
    std::optional<HeldConsole> m_heldConsole;
    // A console missing at the check that a start then found and refused: how the run ends.
    PhaseOutcome m_consoleRefusal;
    // "S-1-1-0 (Everyone)": the SID text, and the name where it is known.
    std::wstring AccountWords(const std::wstring& sid);
    std::wstring FindingWords(const AccessFinding& finding);
    std::optional<TrustedAccounts> m_trustedAccounts;

    Platform& m_platform;
    RunLog m_log;
    MachineLock m_machineLock;
};

}  // namespace libranto
