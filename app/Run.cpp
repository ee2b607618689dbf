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

CLibrantoApp::CLibrantoApp(Platform& platform) : m_platform(platform), m_log(platform.host) {}

bool CLibrantoApp::InitInstance()
{
    m_platform.ui.PrepareFramework();
    m_bWindowsAuthTried = false;
    m_strStartedUtc = m_platform.host.UtcTimestamp();

    m_log.Write(FormatText(L"===== Libranto %s starts", {std::wstring(LIBRANTO_VERSION_TEXT)}));
    LoadDeploymentSettings();
    ParseCommandLine();
    // Before anything is shown or stored: a second run, or one that would work beside a console
    // that an earlier run left working, leaves everything to that one.
    if (const PhaseOutcome busy = ClaimMachine()) {
        m_log.DiscardPending();
        OpenLog();
        Finish(*busy);
        return false;
    }
    OpenLog();
    PrepareCrashRecord();
    ChooseUiMode();
    ApplyUnattendedErrorMode();
    ChooseLanguage();
    ApplyDefaults();
    LogSettings();
    if (Unattended())
        m_nConsoleShowWindow = SHOW_WINDOW_HIDE;

    Finish(RunPhases());
    return false;
}

RunEnd CLibrantoApp::RunPhases()
{
    using Phase = PhaseOutcome (CLibrantoApp::*)();
    static const struct {
        const wchar_t* name;
        Phase run;
    } PHASES[] = {
        {L"settings", &CLibrantoApp::SettingsPhase},
        {L"installed-server check", &CLibrantoApp::CheckServerInstalled},
        {L"console location", &CLibrantoApp::LocateServerConsole},
        {L"migrations", &CLibrantoApp::RunMigrationPhase},
        {L"job list", &CLibrantoApp::RunJobListPhase},
    };
    for (const auto& phase : PHASES) {
        m_log.Write(std::wstring(L"Phase: ") + phase.name);
        if (const PhaseOutcome end = (this->*phase.run)())
            return *end;
    }
    m_log.Write(L"Phase: imports");
    return JudgeAgainstTheRequest(RunImportLoop());
}

PhaseOutcome CLibrantoApp::SettingsPhase()
{
    if (PhaseOutcome end = ValidateInstallOption())
        return end;
    // From here on every end stores its own result code over this one.
    StoreProvisionalResult();
    return ValidateConsoleTimeout();
}

PhaseOutcome CLibrantoApp::ClaimMachine()
{
    if (PhaseOutcome end = TakeRunLock())
        return end;
    return ClaimConsoleJob();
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

PhaseOutcome CLibrantoApp::ClaimConsoleJob()
{
    const ConsoleJobClaim claim = m_platform.console.ClaimConsoleJob();
    switch (claim.state) {
    case ConsoleJobClaim::State::Claimed: return std::nullopt;
    case ConsoleJobClaim::State::Unavailable:
        m_log.Write(L"The machine's console job could not be made (" + SystemErrorWords(claim.error) +
                    L"); the consoles run outside it, so a later run cannot tell whether one still works, and a "
                    L"time limit ends a console alone.");
        return std::nullopt;
    case ConsoleJobClaim::State::EarlierConsoleWorking: break;
    }
    return RunEnd{std::nullopt, EndCause::AlreadyRunning,
                  L"a console that an earlier Libranto run started is still working on this machine; try again "
                  L"when it has ended"};
}

void CLibrantoApp::ApplyUnattendedErrorMode()
{
    if (!Unattended())
        return;
    static_cast<void>(m_platform.host.SetProcessErrorMode(UNATTENDED_ERROR_MODE));
    m_log.Write(L"Error mode for this unattended run: 0x" + HexText(UNATTENDED_ERROR_MODE, 4) +
                L" (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX): Windows shows no "
                L"critical-error box and no crash box, here or in the consoles, which inherit it");
}

void CLibrantoApp::OpenLog()
{
    const std::wstring fallback = TempFolder() + L"\\" + LOG_FILE_NAME;
    if (!m_strLogFile.empty()) {
        // Made absolute now: the working directory changes around every console call.
        const std::wstring path = AbsolutePath(m_strLogFile, m_platform.host.CurrentDirectory());
        const LogPlaceResult result = OpenLogAt(path, true);
        if (result.opened)
            return;
        m_log.Write(L"The run log cannot be written to " + MaskArgument(path) + L" (" + result.why + L"); it goes to " +
                    fallback + L" instead.");
    }
    // Nowhere left to say so: without a log the run goes on unchanged.
    static_cast<void>(OpenLogAt(fallback, false));
}

std::wstring CLibrantoApp::TempFolder()
{
    return RemoveBackslash(m_platform.host.TempPath());
}

}  // namespace libranto
