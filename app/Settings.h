// The run's settings: one value built from the deployment settings (Libranto.ini), the command
// line, whether anybody can see the desktop and the defaults; every later step only reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "console/ConsoleRequest.h"
#include "deployment/ServerLanguages.h"

namespace libranto {

// The longest CONSOLETIMEOUT= in seconds: a week.
inline constexpr std::uint32_t MAX_CONSOLE_TIMEOUT_SECONDS = 604800;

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

// CHECK=: 1 asks for a check run that changes nothing, 0 (or no CHECK=) for a real run; any
// other value is invalid.
enum class CheckRequest { None, Check, Invalid };

struct RunSettings {
    std::wstring installOption;  // INSTALLOPTION=
    std::wstring targetProduct;  // INSTALLTAGETGUID=
    std::wstring standards;      // INSTALLSTANDARD=
    // CONTINUE=: the one job to process, after which the run stops; none (CONTINUE=-1, or no
    // CONTINUE=) processes every job in order.
    std::optional<std::int32_t> continueJob;
    // INSTALLCHECK=0 imports without asking whether the library is already in the server.
    bool installCheck = true;
    // The credentials the first console call signs on with.
    ConsoleRequest credentials;
    std::wstring defaultDbPassword;
    std::wstring fallbackDbPassword;
    // Where the two database passwords came from: "build", or the deployment settings' path.
    std::wstring deploymentSource;
    // Unattended mode: no window at all, message boxes logged, prompts not asked.
    bool quiet = false;
    // Unattended with progress: the progress dialog shows, nothing waits for an answer.
    bool passive = false;
    // Where the run log goes instead of the temporary folder; empty for the default.
    std::wstring logFile;
    // CONSOLETIMEOUT= as given.
    std::wstring consoleTimeout;
    // Only ALLOWUNSAFECONSOLE=1 sets it: a typo must not start an unsafe console.
    bool allowUnsafeConsole = false;
    CheckRequest check = CheckRequest::None;
    // CHECK= as given, for the log of an invalid one.
    std::wstring checkGiven;

    // Nobody is there to answer: message boxes are logged, prompts count as cancelled.
    bool Unattended() const { return quiet || passive; }
    const wchar_t* UnattendedName() const { return quiet ? L"quiet" : L"passive"; }
    // CONSOLETIMEOUT='s limit in seconds (0: none); nothing when the value is invalid.
    std::optional<std::uint32_t> ConsoleTimeoutSeconds() const { return ParseConsoleTimeout(consoleTimeout); }
};

// Applies one command-line argument, as the earlier ones left the settings.
void ApplyArgument(RunSettings& settings, std::wstring argument);

class Messages;

// "Invalid install options": the run ends and stores nothing.
[[nodiscard]] PhaseOutcome ValidateInstallOption(const RunSettings& settings, Messages& messages);
// CONSOLETIMEOUT= read as a limit; an invalid value ends the run (87).
[[nodiscard]] PhaseOutcome ValidateConsoleTimeout(const RunSettings& settings, Messages& messages, RunLog& log);

// Builds the settings step by step, each step where the run's order puts it, logging as it goes.
class SettingsReader {
public:
    SettingsReader(Platform& platform, RunLog& log) : m_platform(platform), m_log(log) {}

    // The build's database passwords, or those of Libranto.ini beside the program. The path of
    // an ini that gave a value, so that its readers can be judged; empty otherwise.
    [[nodiscard]] std::wstring LoadDeploymentSettings();
    void ParseCommandLine();
    // Quiet, passive or attended, from the switches and whether anybody can see the desktop.
    void ChooseUiMode();
    // Fills what was not given. serverLanguage: the server's language as already read, so that
    // the administrator's name follows the same reading; read here when none.
    void ApplyDefaults(const std::optional<ServerLanguage>& serverLanguage);
    // The command line and the settings, as the run log shows them.
    void LogSettings() const;

    // So far; the whole value once ApplyDefaults ran.
    const RunSettings& Settings() const { return m_settings; }
    RunSettings& Draft() { return m_settings; }

private:
    Platform& m_platform;
    RunLog& m_log;
    RunSettings m_settings;
};

}  // namespace libranto
