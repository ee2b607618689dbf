// The run: the phases in their fixed order. Each phase says whether the run goes on; only
// here does an outcome become the run's end.
#include "app/LibrantoApp.h"

#include "app/BuildSettings.h"
#include "common/SystemError.h"
#include "common/Text.h"

namespace libranto {

namespace {

constexpr const wchar_t* LOG_FILE_NAME = L"Libranto.log";

}  // namespace

CLibrantoApp::CLibrantoApp(Platform& platform)
    : m_platform(platform), m_log(platform.host)
{
}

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
    if (!ValidateInstallOption()) {
        Finish({std::nullopt, EndCause::InvalidArgument});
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
    Finish(RunImportLoop());
    return false;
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
