// The settings: the deployment settings, the command line, its defaults and their checks.
#include "app/Settings.h"

#include "app/Messages.h"
#include "app/ResultCodes.h"

#include <string_view>

#include "app/BuildSettings.h"
#include "catalog/Catalog.h"
#include "catalog/ServerAdministrator.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SystemError.h"
#include "common/Text.h"
#include "env/ServerLocation.h"
#include "ui/StringTable.h"

namespace libranto {

namespace {

constexpr const wchar_t* SETTINGS_FILE_NAME = L"Libranto.ini";

std::wstring YesNo(bool value)
{
    return value ? L"yes" : L"no";
}

bool StartsWithKey(const std::wstring& text, const wchar_t* key)
{
    return text.find(key) == 0;
}

// Our own keys for unattended setups are matched as setup authors type them.
bool StartsWithKeyNoCase(const std::wstring& text, const std::wstring& key)
{
    return text.size() >= key.size() && EqualsNoCase(text.substr(0, key.size()), key);
}

// Off only when it plainly says so: any other value, a typo too, errs toward never waiting.
bool SwitchValue(const std::wstring& value)
{
    for (const wchar_t* off : {L"0", L"no", L"false", L"off"}) {
        if (EqualsNoCase(value, off))
            return false;
    }
    return true;
}

// Inno Setup's and NSIS's unattended switches, as whole arguments after their / or -.
const wchar_t* const INSTALLER_QUIET_SWITCHES[] = {L"S", L"VERYSILENT", L"SUPPRESSMSGBOXES"};
const wchar_t* const INSTALLER_PASSIVE_SWITCHES[] = {L"SILENT"};
// msiexec's user-interface levels, which take the modifiers + - ! after them.
const wchar_t* const MSIEXEC_QUIET_LEVELS[] = {L"q", L"qn", L"quiet"};
const wchar_t* const MSIEXEC_PASSIVE_LEVELS[] = {L"qb", L"qr", L"passive"};
const wchar_t* const MSIEXEC_ATTENDED_LEVELS[] = {L"qf"};
constexpr const wchar_t* MSIEXEC_MODIFIERS = L"+-!";
// The switches the console takes, which the command line hands on.
const wchar_t* const CONSOLE_SWITCH_PREFIXES[] = {L"-VP", L"-DBU", L"-DBP", L"-WA"};

// An argument in the form of a switch, as installers and the console take them.
bool StartsLikeASwitch(const std::wstring& argument)
{
    return !argument.empty() && (argument[0] == L'/' || argument[0] == L'-');
}

// What word processors and mail put where a '-' was typed: the Unicode hyphens and dashes, the
// minus sign, and their small and full-width forms.
constexpr std::wstring_view DASH_LIKE_CHARACTERS = L"\u2010\u2011\u2012\u2013\u2014\u2015\u2212\uFE58\uFE63\uFF0D";

bool StartsWithDashLike(const std::wstring& argument)
{
    return !argument.empty() && DASH_LIKE_CHARACTERS.find(argument[0]) != std::wstring_view::npos;
}

// The length of the password switch ("-vp", "/DBP", "\u2013VP", any case) the argument begins
// with; 0 when it begins with none.
std::size_t PasswordSwitchLength(const std::wstring& argument)
{
    if (!StartsLikeASwitch(argument) && !StartsWithDashLike(argument))
        return 0;
    for (const wchar_t* passwordSwitch : {L"vp", L"dbp"}) {
        const std::size_t length = 1 + std::wstring_view(passwordSwitch).size();
        if (argument.size() >= length && EqualsNoCase(argument.substr(1, length - 1), passwordSwitch))
            return length;
    }
    return 0;
}

// Whether ParseArgument takes the argument as one of the program's keys or switches.
bool IsProgramArgument(const std::wstring& argument)
{
    for (const wchar_t* key : {L"INSTALLOPTION=", L"INSTALLTAGETGUID=", L"INSTALLSTANDARD=", L"-VU", L"-VP", L"-DBU",
                               L"-DBP", L"-WA", L"CONTINUE=", L"INSTALLCHECK="}) {
        if (StartsWithKey(argument, key))
            return true;
    }
    for (const wchar_t* key :
         {L"QUIET=", L"PASSIVE=", L"LOGFILE=", L"CONSOLETIMEOUT=", L"ALLOWUNSAFECONSOLE=", L"CHECK="}) {
        if (StartsWithKeyNoCase(argument, key))
            return true;
    }
    return UiSwitchOf(argument) != UiSwitch::None;
}

// Whether the argument may hand a password on: it holds a password switch, or begins with one
// in another spelling.
bool CarriesPasswordSwitch(const std::wstring& argument)
{
    return MaskArgument(argument) != argument || PasswordSwitchLength(argument) > 0;
}

// Nothing of it but its length: "\u2026 (12 characters)".
std::wstring LengthOnly(const std::wstring& argument)
{
    return FormatText(L"\u2026 (%d characters)", {static_cast<std::int32_t>(argument.size())});
}

template <std::size_t N>
bool IsOneOf(const std::wstring& text, const wchar_t* const (&names)[N])
{
    for (const wchar_t* name : names) {
        if (EqualsNoCase(text, name))
            return true;
    }
    return false;
}

// The name of an msiexec level less its modifiers, each at most once; nothing when what follows
// the name is not modifiers.
std::wstring WithoutModifiers(const std::wstring& name)
{
    std::size_t end = name.size();
    std::wstring seen;
    while (end > 0 && std::wstring_view(MSIEXEC_MODIFIERS).find(name[end - 1]) != std::wstring_view::npos) {
        if (seen.find(name[end - 1]) != std::wstring::npos)
            return {};
        seen += name[end - 1];
        --end;
    }
    return name.substr(0, end);
}

std::wstring ValueAfterFirstEquals(const std::wstring& text)
{
    return text.substr(text.find(L'=') + 1);
}

std::wstring TrimDbPassword(const std::wstring& untrimmed)
{
    return StripEnclosingQuotes(TrimWideSpace(untrimmed));
}

}  // namespace

UiSwitch UiSwitchOf(const std::wstring& argument)
{
    if (argument.size() < 2 || !StartsLikeASwitch(argument))
        return UiSwitch::None;
    const std::wstring name = argument.substr(1);
    if (IsOneOf(name, INSTALLER_QUIET_SWITCHES))
        return UiSwitch::Quiet;
    if (IsOneOf(name, INSTALLER_PASSIVE_SWITCHES))
        return UiSwitch::Passive;
    const std::wstring level = WithoutModifiers(name);
    if (IsOneOf(level, MSIEXEC_QUIET_LEVELS))
        return UiSwitch::Quiet;
    if (IsOneOf(level, MSIEXEC_PASSIVE_LEVELS))
        return UiSwitch::Passive;
    if (IsOneOf(level, MSIEXEC_ATTENDED_LEVELS))
        return UiSwitch::Attended;
    return UiSwitch::None;
}

bool IsIgnoredSwitch(const std::wstring& argument)
{
    // A password switch begun with a dash-like character is a mistyped switch like any other.
    if (StartsWithDashLike(argument) && PasswordSwitchLength(argument) > 0)
        return argument.find(L"-VU") == std::wstring::npos;
    if (!StartsLikeASwitch(argument))
        return false;
    if (UiSwitchOf(argument) != UiSwitch::None || argument.find(L"-VU") != std::wstring::npos)
        return false;
    for (const wchar_t* prefix : CONSOLE_SWITCH_PREFIXES) {
        if (StartsWithKey(argument, prefix))
            return false;
    }
    return true;
}

std::wstring AbbreviatedArgument(const std::wstring& argument)
{
    // A password switch in another case, with a slash or a dash-like character ("-vpSecret",
    // "/DBPsecret", "\u2013VPsecret") is ignored, and its fourth character would be the
    // password's first: only the switch is shown.
    const std::size_t passwordSwitch = PasswordSwitchLength(argument);
    return argument.substr(0, passwordSwitch > 0 ? passwordSwitch : 4) + LengthOnly(argument);
}

std::vector<std::wstring> LoggedArguments(const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> logged;
    logged.reserve(arguments.size());
    // A password with blanks given unquoted, or after a switch with an empty value
    // ("-DBP" "my db password"), arrives as arguments of its own after the switch.
    bool afterPasswordSwitch = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool program = i == 0;
        // A switch itself is no secret, what follows a password switch may be.
        const bool lengthOnly =
            !program && afterPasswordSwitch && !IsProgramArgument(argument) && PasswordSwitchLength(argument) == 0;
        const bool abbreviated = !program && !lengthOnly && IsIgnoredSwitch(argument);
        logged.push_back(lengthOnly    ? LengthOnly(argument)
                         : abbreviated ? AbbreviatedArgument(argument)
                                       : MaskArgument(argument));
        afterPasswordSwitch = afterPasswordSwitch || (!program && CarriesPasswordSwitch(argument));
    }
    return logged;
}

std::optional<std::uint32_t> ParseConsoleTimeout(const std::wstring& value)
{
    std::uint32_t seconds = 0;
    for (const wchar_t c : value) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        seconds = seconds * 10 + static_cast<std::uint32_t>(c - L'0');
        if (seconds > MAX_CONSOLE_TIMEOUT_SECONDS)
            return std::nullopt;
    }
    return seconds;
}

void SettingsReader::ParseCommandLine()
{
    const auto arguments = m_platform.host.CommandLineArguments();
    if (!arguments) {
        m_log.Write(L"The command line could not be split; the defaults stand.");
        return;
    }
    for (std::size_t i = 1; i < arguments->size(); ++i)
        ApplyArgument(m_settings, (*arguments)[i]);
}

void ApplyArgument(RunSettings& settings, std::wstring argument)
{
    ConsoleRequest& credentials = settings.credentials;
    // Every row is tested on the argument as the earlier rows left it.
    if (StartsWithKey(argument, L"INSTALLOPTION="))
        settings.installOption = ValueAfterFirstEquals(argument);
    if (StartsWithKey(argument, L"INSTALLTAGETGUID="))
        settings.targetProduct = ValueAfterFirstEquals(argument);
    if (StartsWithKey(argument, L"INSTALLSTANDARD="))
        settings.standards = ValueAfterFirstEquals(argument);
    if (argument.find(L"-VU") != std::wstring::npos) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-VU");
        credentials.serverUser = argument;
    }
    if (StartsWithKey(argument, L"-VP")) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-VP");
        credentials.serverPassword = argument;
    }
    if (StartsWithKey(argument, L"-DBU")) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-DBU");
        credentials.dbUser = argument;
    }
    if (StartsWithKey(argument, L"-DBP")) {
        argument = TrimDbPassword(RemoveAll(argument, L"-DBP"));
        credentials.dbPassword = argument;
    }
    if (StartsWithKey(argument, L"-WA")) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-WA");
        credentials.windowsAuth = true;
    }
    // -1 is the setup's word for "every job".
    if (StartsWithKey(argument, L"CONTINUE=")) {
        const std::int32_t job = ParseDecimal(ValueAfterFirstEquals(argument));
        settings.continueJob = job != -1 ? std::optional<std::int32_t>(job) : std::nullopt;
    }
    if (StartsWithKey(argument, L"INSTALLCHECK="))
        settings.installCheck = ParseDecimal(ValueAfterFirstEquals(argument)) != 0;
    // Keys and switches for unattended setups; without them every behaviour stays as it was.
    if (StartsWithKeyNoCase(argument, L"QUIET="))
        settings.quiet = SwitchValue(ValueAfterFirstEquals(argument));
    if (StartsWithKeyNoCase(argument, L"PASSIVE="))
        settings.passive = SwitchValue(ValueAfterFirstEquals(argument));
    if (StartsWithKeyNoCase(argument, L"LOGFILE="))
        settings.logFile = ValueAfterFirstEquals(argument);
    if (StartsWithKeyNoCase(argument, L"CONSOLETIMEOUT="))
        settings.consoleTimeout = ValueAfterFirstEquals(argument);
    if (StartsWithKeyNoCase(argument, L"ALLOWUNSAFECONSOLE="))
        settings.allowUnsafeConsole = ValueAfterFirstEquals(argument) == L"1";
    // Exactly 1 or 0: a typo must neither start a real run nor pass for a check.
    if (StartsWithKeyNoCase(argument, L"CHECK=")) {
        settings.checkGiven = ValueAfterFirstEquals(argument);
        settings.check = settings.checkGiven == L"1"   ? CheckRequest::Check
                         : settings.checkGiven == L"0" ? CheckRequest::None
                                                       : CheckRequest::Invalid;
    }
    switch (UiSwitchOf(argument)) {
    case UiSwitch::Quiet: settings.quiet = true; break;
    case UiSwitch::Passive: settings.passive = true; break;
    // As msiexec's /qf: the full user interface, whatever came before.
    case UiSwitch::Attended:
        settings.quiet = false;
        settings.passive = false;
        break;
    case UiSwitch::None: break;
    }
}

void SettingsReader::ChooseUiMode()
{
    const std::optional<bool> visible = m_platform.ui.IsDesktopVisible();
    if (!visible) {
        m_log.Write(L"Whether anybody can see the desktop could not be told; the switches decide.");
    } else if (!*visible) {
        // Nobody could answer a window there, whatever the command line says.
        m_settings.quiet = true;
        m_log.Write(L"No visible desktop (a service, session 0 or a task with nobody logged on): the run is quiet, "
                    L"as with QUIET=1.");
    }
    if (m_settings.quiet)
        m_settings.passive = false;
}

void SettingsReader::ApplyDefaults(const std::optional<ServerLanguage>& serverLanguage)
{
    ConsoleRequest& credentials = m_settings.credentials;
    if (m_settings.installOption.empty())
        m_settings.installOption = L"I";
    if (m_settings.standards.empty())
        m_settings.standards = DEFAULT_STANDARDS;
    if (credentials.serverUser.empty()) {
        // One reading of the code decides both the texts and the name.
        const ServerLanguage language =
            serverLanguage ? *serverLanguage : ServerLanguageOfCode(ReadServerLanguage(m_platform.registry));
        credentials.serverUser = DefaultAdministratorName(language);
    }
    if (credentials.dbUser.empty())
        credentials.dbUser = L"sa";
    if (credentials.dbPassword.empty())
        credentials.dbPassword = m_settings.defaultDbPassword;
}

std::wstring SettingsReader::LoadDeploymentSettings()
{
    m_settings.defaultDbPassword = LIBRANTO_DEFAULT_DB_PASSWORD;
    m_settings.fallbackDbPassword = LIBRANTO_FALLBACK_DB_PASSWORD;
    m_settings.deploymentSource = L"build";

    std::wstring path = FolderOf(m_platform.host.ModulePath()) + L"\\" + SETTINGS_FILE_NAME;
    const FileContent file = m_platform.host.ReadFile(path);
    if (!file.bytes) {
        // No file is the usual case; one that is there and cannot be read is worth a line.
        if (file.error != SYSTEM_ERROR_FILE_NOT_FOUND && file.error != SYSTEM_ERROR_PATH_NOT_FOUND)
            m_log.Write(L"The deployment settings in " + path + L" cannot be read (" + SystemErrorWords(file.error) +
                        L"); the build's values stand.");
        return {};
    }
    const std::string& content = *file.bytes;
    bool any = false;
    if (auto value = IniValue(content, L"Database", L"DefaultPassword")) {
        m_settings.defaultDbPassword = *value;
        any = true;
    }
    if (auto value = IniValue(content, L"Database", L"FallbackPassword")) {
        m_settings.fallbackDbPassword = *value;
        any = true;
    }
    if (!any)
        return {};
    m_settings.deploymentSource = path;
    return path;
}

void SettingsReader::LogSettings() const
{
    const ConsoleRequest& credentials = m_settings.credentials;
    const auto arguments = m_platform.host.CommandLineArguments();
    const std::vector<std::wstring> logged = arguments ? LoggedArguments(*arguments) : std::vector<std::wstring>();
    std::wstring shown;
    for (std::size_t i = 0; i < logged.size(); ++i)
        shown += (i > 0 ? L" [" : L"[") + logged[i] + L"]";
    m_log.Write(L"Command line: " + shown);
    for (std::size_t i = 1; i < logged.size(); ++i) {
        if (IsIgnoredSwitch((*arguments)[i]))
            m_log.Write(L"Ignored argument: " + logged[i]);
    }
    // Every value that came from the command line may carry a password switch.
    m_log.Write(L"Settings: INSTALLOPTION=" + MaskArgument(m_settings.installOption) + L" INSTALLTAGETGUID=" +
                MaskArgument(m_settings.targetProduct) + L" INSTALLSTANDARD=" + MaskArgument(m_settings.standards) +
                L" CONTINUE=" + std::to_wstring(m_settings.continueJob.value_or(-1)) + L" INSTALLCHECK=" +
                std::to_wstring(m_settings.installCheck ? 1 : 0));
    m_log.Write(L"Credentials: server user [" + MaskArgument(credentials.serverUser) + L"] password " + PASSWORD_MASK +
                L", database user [" + MaskArgument(credentials.dbUser) + L"] password " + PASSWORD_MASK +
                L", Windows authentication " + YesNo(credentials.windowsAuth));
    m_log.Write(L"Deployment settings: default and fallback database passwords " + std::wstring(PASSWORD_MASK) +
                L" from " + m_settings.deploymentSource);
    m_log.Write(FormatText(L"Quiet mode %s; passive mode %s; run log %s",
                           {YesNo(m_settings.quiet), YesNo(m_settings.passive),
                            m_log.Path().empty() ? std::wstring(L"not written") : MaskArgument(m_log.Path())}));
    m_log.Write(m_settings.allowUnsafeConsole
                    ? L"ALLOWUNSAFECONSOLE=1: a server console that other accounts can change is started all the same"
                    : L"ALLOWUNSAFECONSOLE=0: a server console that other accounts can change is not started");
}

PhaseOutcome ValidateInstallOption(const RunSettings& settings, Messages& messages)
{
    if (settings.installOption == L"I" || settings.installOption == L"D")
        return std::nullopt;
    messages.Show(messages.Text(IDS_INVALID_OPTIONS), messages.Text(IDS_ERROR), MSGBOX_OK);
    // The one end that stores no result code: the value of an earlier run stays.
    return RunEnd{std::nullopt, EndCause::InvalidArgument, L"the install option is invalid"};
}

PhaseOutcome ValidateConsoleTimeout(const RunSettings& settings, Messages& messages, RunLog& log)
{
    if (const std::optional<std::uint32_t> seconds = settings.ConsoleTimeoutSeconds()) {
        if (*seconds != 0)
            log.Write(FormatText(L"Console time limit: CONSOLETIMEOUT=%d seconds for each console call",
                                 {static_cast<std::int32_t>(*seconds)}));
        return std::nullopt;
    }
    // Whatever was typed there is shown, but never a password switch's value.
    const std::wstring given = MaskArgument(settings.consoleTimeout);
    messages.Show(FormatText(messages.Text(IDS_INVALID_CONSOLE_TIMEOUT), {given}), messages.Text(IDS_ERROR),
                  MSGBOX_ICONWARNING);
    return RunEnd{INVALID_ARGUMENT_RESULT, EndCause::InvalidArgument,
                  FormatText(L"CONSOLETIMEOUT=%s is no whole number of seconds from 0 to %d",
                             {given, static_cast<std::int32_t>(MAX_CONSOLE_TIMEOUT_SECONDS)})};
}

}  // namespace libranto
