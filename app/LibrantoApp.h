// The application object: the settings record and the run that loads the content libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ConsoleRequest.h"
#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "catalog/LibraryJob.h"
#include "console/ConsoleCommands.h"

namespace libranto {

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
    void ApplyDefaults();
    bool ValidateInstallOption();

    // Host environment.
    bool LocateServerConsole(std::wstring& failureMessage);
    std::wstring GetServerLanguage();
    bool CheckServerInstalled();

    // Result.
    void SetReturnCode(std::int32_t code);

    // Console operations: the console's exit code (RunMigration: -1 without a console command).
    std::int32_t RunMigration(ConsoleRequest request);
    bool LibraryExists(const LibraryJob& job);
    std::int32_t ImportLibrary(LibraryJob job);

    // Credential prompts: the dialog's result; m_request changes only on Retry.
    int PromptServerCredentials(const ConsoleRequest& request);
    int PromptDbCredentials(const ConsoleRequest& request);
    // After a refused sign-on (1 or 14): true to retry the operation, false to give up.
    bool RecoverCredentials(std::int32_t code);

    // The two console phases.
    bool RunMigrationPhase();
    void BuildJobList(std::wstring standards);
    std::int32_t RunImportLoop();

    // The framework's message box: the application's title as caption, a warning icon when
    // an OK box names none.
    int AppMessageBox(const std::wstring& text, unsigned style);
    // The program file's name without its extension.
    std::wstring AppTitle();
    // A numbered text; empty when the table has none.
    std::wstring LoadText(int id);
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
    // Where the run log goes instead of the temporary folder; empty for the default.
    std::wstring m_strLogFile;

    // How the run ended; meaningful after InitInstance.
    RunEnd m_end;

    RunLog& Log() { return m_log; }

private:
    void LoadDeploymentSettings();
    void OpenLog();
    void LogSettings();
    void Finish(std::int32_t code, EndCause cause);
    std::wstring TempFolder();
    std::int32_t RunConsoleInFolder(const std::wstring& consoleCommand, const ConsoleCommandLine& line);
    int PromptCredentials(CredentialDialogKind kind, std::wstring ConsoleRequest::*user,
                          std::wstring ConsoleRequest::*password, const ConsoleRequest& request);
    void ShowImportWarning(std::int32_t answer);

    // Run state.
    bool m_bWindowsAuthTried = false;
    bool m_bUserCancelled = false;    // a person's Cancel ended the run
    bool m_bInvalidArgument = false;  // the command line asked for something impossible
    std::wstring m_strDeploymentSource;
    int m_nConsoleShowWindow = CONSOLE_SHOW_WINDOW;

    Platform& m_platform;
    RunLog m_log;
};

}  // namespace libranto
