// The application object: the settings record and the run that loads the content libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "catalog/LibraryJob.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleRequest.h"

namespace libranto {

// What a phase of the run decided: nothing to go on with the next phase, or the run's end.
using PhaseOutcome = std::optional<RunEnd>;

// After a refused sign-on: what to do with the console operation.
struct Recovery {
    enum class Action {
        Retry,          // try the operation again, with what recovery changed
        GiveUp,         // nobody could answer a prompt, or nobody was asked (unattended)
        UserCancelled,  // a person pressed Cancel in a prompt
    };
    Action action = Action::Retry;
    std::wstring reason;  // why the operation is not tried again
};

class CLibrantoApp {
public:
    explicit CLibrantoApp(Platform& platform);
    virtual ~CLibrantoApp() = default;
    CLibrantoApp(const CLibrantoApp&) = delete;
    CLibrantoApp& operator=(const CLibrantoApp&) = delete;

    // The whole job. Always false: no message loop follows.
    virtual bool InitInstance();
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
    [[nodiscard]] bool ValidateInstallOption();

    // Host environment: each shows its own message box when it ends the run.
    [[nodiscard]] PhaseOutcome CheckServerInstalled();
    [[nodiscard]] PhaseOutcome LocateServerConsole();
    std::wstring GetServerLanguage();

    // Result.
    void SetReturnCode(std::int32_t code);

    // Console operations: the console's exit code (RunMigration: -1 without a console command).
    [[nodiscard]] std::int32_t RunMigration(const ConsoleRequest& request);
    [[nodiscard]] bool LibraryExists(const LibraryJob& job);
    [[nodiscard]] std::int32_t ImportLibrary(const LibraryJob& job);

    // Credential prompts: the dialog's result; m_request changes only on Retry.
    int PromptServerCredentials(const ConsoleRequest& request);
    int PromptDbCredentials(const ConsoleRequest& request);
    // After a refused sign-on (1 or 14): whether and how the operation is tried again.
    [[nodiscard]] Recovery RecoverCredentials(std::int32_t code);

    // The two console phases. The import loop always ends the run.
    [[nodiscard]] PhaseOutcome RunMigrationPhase();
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

    // The language of the texts shown; English until ChooseLanguage.
    UiLanguage m_language = UiLanguage::English;

    // How the run ended; meaningful after InitInstance.
    RunEnd m_end;

    RunLog& Log() { return m_log; }

private:
    void LoadDeploymentSettings();
    void OpenLog();
    void LogSettings();
    // Stores the outcome's result code, if it has one, and records how the run ended.
    void Finish(const RunEnd& end);
    // Ends the run when another one holds the machine.
    [[nodiscard]] PhaseOutcome TakeRunLock();
    // Nobody is there to answer: message boxes are logged, prompts count as cancelled.
    bool Unattended() const { return m_bQuiet || m_bPassive; }
    const wchar_t* UnattendedName() const { return m_bQuiet ? L"quiet" : L"passive"; }
    std::wstring TempFolder();
    std::int32_t RunConsoleInFolder(const std::wstring& consoleCommand, const ConsoleCommandLine& line);
    int PromptCredentials(CredentialDialogKind kind, std::wstring ConsoleRequest::*user,
                          std::wstring ConsoleRequest::*password, const ConsoleRequest& request);
    void ShowImportWarning(std::int32_t answer);

    // Run state.
    bool m_bWindowsAuthTried = false;
    // Codes of the standards list that got no job, as logged ("[XYZ], [DIN]"); a run that
    // installed the rest is no success.
    std::wstring m_strUnmetStandards;
    std::wstring m_strDeploymentSource;
    // The server's language code as ChooseLanguage read it, so that the defaults use the same.
    std::optional<std::wstring> m_strServerLanguage;
    int m_nConsoleShowWindow = CONSOLE_SHOW_WINDOW;

    Platform& m_platform;
    RunLog m_log;
};

}  // namespace libranto
