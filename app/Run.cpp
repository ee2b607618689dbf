// The run: the phases in their fixed order. Each phase says whether the run goes on; only
// here does an outcome become the run's end.
#include "app/LibrantoApp.h"

#include "app/BuildSettings.h"
#include "common/SystemError.h"
#include "common/Text.h"

namespace libranto {

namespace {

constexpr const wchar_t* LOG_FILE_NAME = L"Libranto.log";
// As for any argument that asks for the impossible.
constexpr std::int32_t UNMET_STANDARDS_RESULT = 87;  // ERROR_INVALID_PARAMETER

}  // namespace

CLibrantoApp::CLibrantoApp(Platform& platform) : m_platform(platform), m_log(platform.host) {}

bool CLibrantoApp::InitInstance()
{
    m_platform.ui.PrepareFramework();
    m_bWindowsAuthTried = false;

    m_log.Write(FormatText(L"===== Libranto %s starts", {std::wstring(LIBRANTO_VERSION_TEXT)}));
    LoadDeploymentSettings();
    ParseCommandLine();
    // Before anything is shown or stored: a second run leaves everything to the first.
    if (const PhaseOutcome end = TakeRunLock()) {
        m_log.DiscardPending();
        OpenLog();
        Finish(*end);
        return false;
    }
    OpenLog();
    ChooseUiMode();
    ChooseLanguage();
    ApplyDefaults();
    LogSettings();

    if (Unattended())
        m_nConsoleShowWindow = SHOW_WINDOW_HIDE;
    m_log.Write(L"Phase: settings");
    if (!ValidateInstallOption()) {
        Finish({std::nullopt, EndCause::InvalidArgument, L"the install option is invalid"});
        return false;
    }

    m_log.Write(L"Phase: installed-server check");
    if (!m_strTargetGuid.empty()) {
        m_log.Write(L"Target product code given; the installed-server check is skipped.");
    } else if (const PhaseOutcome end = CheckServerInstalled()) {
        Finish(*end);
        return false;
    }

    m_log.Write(L"Phase: console location");
    if (const PhaseOutcome end = LocateServerConsole()) {
        Finish(*end);
        return false;
    }

    m_log.Write(L"Phase: migrations");
    if (const PhaseOutcome end = RunMigrationPhase()) {
        Finish(*end);
        return false;
    }

    m_log.Write(L"Phase: job list");
    BuildJobList(m_strStandards);

    m_log.Write(L"Phase: imports");
    RunEnd end = RunImportLoop();
    // The setup asked for libraries that are not there: whatever was installed, that is no success.
    if (!m_strUnmetStandards.empty() && end.cause == EndCause::Completed && end.resultCode &&
        (*end.resultCode == 0 || *end.resultCode == 24)) {
        end = {UNMET_STANDARDS_RESULT, EndCause::InvalidArgument,
               L"the standards list names codes that got no job: " + m_strUnmetStandards};
    }
    Finish(end);
    return false;
}

PhaseOutcome CLibrantoApp::TakeRunLock()
{
    const RunLock lock = m_platform.host.AcquireRunLock();
    switch (lock.state) {
    case RunLock::State::Taken: return std::nullopt;
    case RunLock::State::TakenAbandoned:
        m_log.Write(L"The previous run ended without letting go of the machine's run lock (killed or crashed); "
                    L"this run goes on.");
        return std::nullopt;
    case RunLock::State::Unavailable:
        m_log.Write(L"The machine's run lock could not be made (" + SystemErrorWords(lock.error) +
                    L"); the run goes on without it.");
        return std::nullopt;
    case RunLock::State::HeldElsewhere: break;
    }
    return RunEnd{std::nullopt, EndCause::AlreadyRunning,
                  L"another Libranto run is in progress on this machine; try again when it has ended"};
}

void CLibrantoApp::OpenLog()
{
    const std::wstring fallback = TempFolder() + L"\\" + LOG_FILE_NAME;
    if (!m_strLogFile.empty()) {
        // Made absolute now: the working directory changes around every console call.
        const std::wstring path = AbsolutePath(m_strLogFile, m_platform.host.CurrentDirectory());
        const std::uint32_t error = m_log.Open(path);
        if (error == SYSTEM_ERROR_NONE)
            return;
        m_log.Write(L"The run log cannot be written to " + MaskArgument(path) + L" (" + SystemErrorWords(error) +
                    L"); it goes to " + fallback + L" instead.");
    }
    // Nowhere left to say so: without a log the run goes on unchanged.
    static_cast<void>(m_log.Open(fallback));
}

std::wstring CLibrantoApp::TempFolder()
{
    return RemoveBackslash(m_platform.host.TempPath());
}

}  // namespace libranto
