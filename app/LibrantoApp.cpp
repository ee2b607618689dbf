// The run: the phases in their fixed order, each ending the run with its own result code.
#include "app/LibrantoApp.h"

#include "app/BuildSettings.h"
#include "app/IniFile.h"
#include "app/Text.h"
#include "catalog/JobList.h"
#include "env/ProductDetection.h"
#include "env/Registry.h"
#include "env/ServerLocation.h"
#include "ui/StringTable.h"

namespace libranto {

namespace {

// Carries one run from settings to imports and leaves its outcome in m_end, which ExitStatus turns
// into the process exit status. InitInstance drives the phases, and most endings pass through
// Finish, which stores the result code, records the cause and logs both. The phases share state
// through members: OpenLog reads the log path setting, LocateServerConsole keeps the console
// command that BuildJobList puts into the jobs, so their order matters. Messages go through
// ShowMessage, which logs them and shows no box in quiet mode.
constexpr const wchar_t* RETURN_CODE_KEY = L"Software\\Velmora\\ZBLibrary\\Setup";
constexpr const wchar_t* RETURN_CODE_VALUE = L"ReturnCode";
constexpr const wchar_t* LOG_FILE_NAME = L"Libranto.log";
constexpr const wchar_t* SETTINGS_FILE_NAME = L"Libranto.ini";

// Takes the lowest four bits each time and puts the digit in front. The do-while gives zero one
// digit, and short results are padded to two: 0 becomes "00", 0x5 becomes "05", while 0x130 stays
// "130".
std::wstring StyleHex(unsigned style)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring hex;
    do {
        hex.insert(hex.begin(), digits[style & 0xF]);
        style >>= 4;
    } while (style != 0);
    return hex.size() < 2 ? L"0" + hex : hex;
}

std::wstring YesNo(bool value)
{
    return value ? L"yes" : L"no";
}

}  // namespace

CLibrantoApp::CLibrantoApp(Platform& platform)
    : m_platform(platform), m_log(platform.host)
{
}

// Returns false on success as well as on failure, so the caller learns the outcome from ExitStatus
// alone.
bool CLibrantoApp::InitInstance()
{
    m_platform.ui.PrepareFramework();
    m_bWindowsAuthTried = false;

    m_log.Write(FormatText(L"===== Libranto %s starts", {std::wstring(LIBRANTO_VERSION_TEXT)}));
    LoadDeploymentSettings();
    ParseCommandLine();
    OpenLog();
    ApplyDefaults();
    LogSettings();

    if (m_bQuiet)
        m_nConsoleShowWindow = SHOW_WINDOW_HIDE;
    m_log.Write(L"Phase: settings");
    // This ending bypasses Finish: nothing is written to the registry and no quit is posted. m_end
    // therefore carries no result code, only the cause, and must be set before ExitStatus is
    // logged.
    if (!ValidateInstallOption()) {
        m_bInvalidArgument = true;
        m_end = {std::nullopt, EndCause::InvalidArgument};
        m_log.Write(FormatText(L"Run ends: invalid install option; no result code stored; exit status %d",
                               {ExitStatus()}));
        return false;
    }

    m_log.Write(L"Phase: installed-server check");
    // A given product code stands in for detection. CheckServerInstalled has already called Finish
    // when it returns false, so calling it again here would store a second code.
    if (!m_strTargetGuid.empty()) {
        m_log.Write(L"Target product code given; the installed-server check is skipped.");
    } else if (!CheckServerInstalled()) {
        return false;
    }

    m_log.Write(L"Phase: console location");
    std::wstring failure;
    // The message is shown before Finish, so the quit request is posted only after the box has
    // been answered.
    if (!LocateServerConsole(failure)) {
        AppMessageBox(failure, MSGBOX_OK);
        Finish(-1, EndCause::Failed);
        return false;
    }

    m_log.Write(L"Phase: migrations");
    if (!RunMigrationPhase()) {
        // Cancelling and failing share the code -2; only the cause tells them apart.
        Finish(-2, m_bUserCancelled ? EndCause::UserCancelled : EndCause::Failed);
        return false;
    }

    m_log.Write(L"Phase: job list");
    BuildJobList(m_strStandards);

    m_log.Write(L"Phase: imports");
    const std::int32_t result = RunImportLoop();
    // The import result is stored unchanged, whatever the cause. If both flags are set, the
    // invalid argument wins over the cancellation.
    EndCause cause = EndCause::Completed;
    if (m_bInvalidArgument)
        cause = EndCause::InvalidArgument;
    else if (m_bUserCancelled)
        cause = EndCause::UserCancelled;
    Finish(result, cause);
    return false;
}

int CLibrantoApp::ExitStatus() const
{
    return ExitStatusFor(m_end.resultCode, m_end.cause);
}

// Starts from the values built into the program, then lets the settings file beside the module
// replace each password on its own. A missing file or key keeps the built-in value. The source
// names the file as soon as one of the two came from it, so it does not prove that both did.
void CLibrantoApp::LoadDeploymentSettings()
{
    m_strDefaultDbPassword = LIBRANTO_DEFAULT_DB_PASSWORD;
    m_strFallbackDbPassword = LIBRANTO_FALLBACK_DB_PASSWORD;
    m_strDeploymentSource = L"build";

    const std::wstring path = RemoveFileSpec(m_platform.host.ModulePath()) + L"\\" + SETTINGS_FILE_NAME;
    const auto content = m_platform.host.ReadFile(path);
    if (!content)
        return;
    bool any = false;
    if (auto value = IniValue(*content, L"Database", L"DefaultPassword")) {
        m_strDefaultDbPassword = *value;
        any = true;
    }
    if (auto value = IniValue(*content, L"Database", L"FallbackPassword")) {
        m_strFallbackDbPassword = *value;
        any = true;
    }
    if (any)
        m_strDeploymentSource = path;
}

// Tries the requested file first and the temporary folder second. A failure of the second is not
// fatal: the run goes on.
void CLibrantoApp::OpenLog()
{
    const std::wstring fallback = TempFolder() + L"\\" + LOG_FILE_NAME;
    if (!m_strLogFile.empty()) {
        // Made absolute now: the working directory changes around every console call.
        const std::wstring path = AbsolutePath(m_strLogFile, m_platform.host.CurrentDirectory());
        if (m_log.Open(path))
            return;
        m_log.Write(L"The run log cannot be written to " + RunLog::MaskArgument(path) + L"; it goes to " + fallback +
                    L" instead.");
    }
    m_log.Open(fallback);
}

void CLibrantoApp::LogSettings()
{
    const auto arguments = m_platform.host.CommandLineArguments();
    std::wstring shown;
    if (arguments) {
        // Brackets keep argument boundaries visible: the two arguments "A B" and "C" are logged as
        // [A B] [C]. If the arguments cannot be had, the line ends after its label.
        for (std::size_t i = 0; i < arguments->size(); ++i) {
            if (i > 0)
                shown += L' ';
            shown += L"[" + RunLog::MaskArgument((*arguments)[i]) + L"]";
        }
    }
    m_log.Write(L"Command line: " + shown);
    // Every value that came from the command line may carry a password switch.
    const auto masked = [](const std::wstring& text) { return RunLog::MaskArgument(text); };
    m_log.Write(L"Settings: INSTALLOPTION=" + masked(m_strInstallOption) + L" INSTALLTAGETGUID=" +
                masked(m_strTargetGuid) + L" INSTALLSTANDARD=" + masked(m_strStandards) +
                L" CONTINUE=" + std::to_wstring(m_nContinue) + L" INSTALLCHECK=" + std::to_wstring(m_bInstallCheck));
    m_log.Write(L"Credentials: server user [" + masked(m_request.serverUser) + L"] password " + PASSWORD_MASK +
                L", database user [" + masked(m_request.dbUser) + L"] password " + PASSWORD_MASK +
                L", Windows authentication " + YesNo(m_request.windowsAuth));
    m_log.Write(L"Deployment settings: default and fallback database passwords " + std::wstring(PASSWORD_MASK) +
                L" from " + m_strDeploymentSource);
    m_log.Write(FormatText(L"Quiet mode %s; run log %s",
                           {YesNo(m_bQuiet), m_log.Path().empty() ? std::wstring(L"not written")
                                                                  : RunLog::MaskArgument(m_log.Path())}));
}

// m_end is assigned before the last line is written because ExitStatus reads it there; in the
// other order the log would show a status from the old value.
void CLibrantoApp::Finish(std::int32_t code, EndCause cause)
{
    SetReturnCode(code);
    m_end = {code, cause};
    m_log.Write(FormatText(L"Run ends: result code %d (%s); exit status %d",
                           {code, FromUtf8(EndCauseName(cause)), ExitStatus()}));
}

// The registry value is unsigned, so negative codes are stored as their 32-bit two's complement:
// -1 becomes 0xFFFFFFFF and -2 becomes 0xFFFFFFFE. A reader has to convert back to signed. A
// failed open or write is only logged, and the quit request is posted either way.
void CLibrantoApp::SetReturnCode(std::int32_t code)
{
    CRegistryWrite key(m_platform.registry);
    bool written = false;
    if (key.Open(RegRoot::CurrentUser, RETURN_CODE_KEY)) {
        written = key.SetDword(RETURN_CODE_VALUE, static_cast<std::uint32_t>(code));
        key.Close();
    }
    m_log.Write(FormatText(L"Result code %d %s HKCU\\%s\\%s", {code,
                           std::wstring(written ? L"stored in" : L"could NOT be stored in"),
                           std::wstring(RETURN_CODE_KEY), std::wstring(RETURN_CODE_VALUE)}));
    m_platform.ui.PostQuit(code);
}

// Ends the run itself, with code 2, when nothing is found; the caller only has to return.
bool CLibrantoApp::CheckServerInstalled()
{
    if (IsAnyServerProductInstalled(m_platform.installer)) {
        m_log.Write(L"A server product is installed.");
        return true;
    }
    m_log.Write(L"No server product is installed.");
    ShowMessage(LoadText(IDS_NO_SERVER), LoadText(IDS_PRODUCT_NAME), MSGBOX_ICONINFORMATION);
    Finish(2, EndCause::Failed);
    return false;
}

bool CLibrantoApp::LocateServerConsole(std::wstring& failureMessage)
{
    // The namespace qualifier is needed: inside the class the plain name finds this member
    // function, which hides the free function.
    const ConsoleLocation location = libranto::LocateServerConsole(m_platform.registry);
    if (!location.found) {
        failureMessage = location.failureMessage;
        m_log.Write(L"Server console not located: " + failureMessage);
        return false;
    }
    m_strConsoleCommand = location.consoleCommand;
    m_log.Write(L"Server console: " + m_strConsoleCommand);
    return true;
}

std::wstring CLibrantoApp::TempFolder()
{
    // Callers append their own backslash, so one left at the end would be doubled.
    return RemoveBackslash(m_platform.host.TempPath());
}

// Appends to m_jobs, and the logged number is the index just filled, so the first job is job 0.
// Jobs built before an unknown name are kept, and the run continues with them after the message.
void CLibrantoApp::BuildJobList(std::wstring standards)
{
    const JobListBuild build = BuildJobs(standards, TempFolder(), RemoveFileSpec(m_platform.host.ModulePath()),
                                         m_strConsoleCommand);
    for (const LibraryJob& job : build.jobs) {
        m_jobs.push_back(job);
        m_log.Write(FormatText(L"Job %d: %s, archive %s, log %s, identifier %s",
                               {static_cast<std::int32_t>(m_jobs.size() - 1), job.libraryName, job.archivePath,
                                job.logPath, job.libraryGuid}));
    }
    if (build.stoppedAtUnknown) {
        m_log.Write(L"Unknown standard [" + RunLog::MaskArgument(build.unknownToken) +
                    L"]; the rest of the list is not read.");
        ShowMessage(L"no standard name found", L"Error", MSGBOX_OK);
    }
    m_log.Write(FormatText(L"Job list holds %d job(s).", {static_cast<std::int32_t>(m_jobs.size())}));
}

std::wstring CLibrantoApp::AppTitle()
{
    const std::wstring path = m_platform.host.ModulePath();
    // Accepts either slash as separator and takes the whole path when there is none. Only the last
    // extension goes: "C:\Apps\Tool.v2.exe" gives "Tool.v2".
    std::wstring name = path.substr(path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/") + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

int CLibrantoApp::AppMessageBox(const std::wstring& text, unsigned style)
{
    // An OK box that names no icon gets the warning icon, as the framework's own box does.
    if ((style & MSGBOX_TYPEMASK) == MSGBOX_OK && (style & MSGBOX_ICONMASK) == 0)
        style |= MSGBOX_ICONWARNING;
    return ShowMessage(text, AppTitle(), style);
}

// The text is logged before the box opens, so the log already holds it while the box waits. In
// quiet mode the answer is DIALOG_OK whatever buttons the style asks for, so a caller that offers
// a choice must handle that value too.
int CLibrantoApp::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    m_log.Write(FormatText(L"Message box [%s] style 0x%s: %s", {caption, StyleHex(style), text}));
    if (m_bQuiet) {
        m_log.Write(FormatText(L"Message box [%s] not shown (quiet); counts as dismissed", {caption}));
        return DIALOG_OK;
    }
    const int answer = m_platform.ui.ShowMessage(text, caption, style);
    m_log.Write(FormatText(L"Message box [%s] closed", {caption}));
    return answer;
}

std::wstring CLibrantoApp::LoadText(int id)
{
    // A missing text becomes an empty string, so the message is still logged and shown without its
    // words.
    return m_platform.ui.LoadNumberedText(id).value_or(std::wstring());
}

}  // namespace libranto
