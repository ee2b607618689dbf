// The run: the phases in their fixed order. Each phase says whether the run goes on; only
// here does an outcome become the run's end.
#include "app/LibrantoApp.h"

#include "app/BuildSettings.h"
#include "common/Paths.h"
#include "common/SystemError.h"
#include "common/Text.h"

namespace libranto {

namespace {

constexpr const wchar_t* LOG_FILE_NAME = L"Libranto.log";

}  // namespace

CLibrantoApp::CLibrantoApp(Platform& platform)
    : m_platform(platform),
      m_log(platform.host),
      m_machineLock(platform.registry, platform.host)
{
}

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
    // The table holds the phases that may end the run. ClaimMachine runs before it, since a busy
    // machine is left before the run log is opened or anything is stored; the job list and the
    // imports run after it, since the job list never ends the run and the imports always do.
    using Phase = PhaseOutcome (CLibrantoApp::*)();
    static const struct {
        const wchar_t* name;
        Phase run;
    } PHASES[] = {
        {L"settings", &CLibrantoApp::SettingsPhase},
        {L"installed-server check", &CLibrantoApp::CheckServerInstalled},
        {L"console location", &CLibrantoApp::LocateServerConsole},
        {L"program folder trust", &CLibrantoApp::CheckProgramFolderTrust},
        {L"console trust", &CLibrantoApp::CheckConsoleTrust},
        {L"migrations", &CLibrantoApp::RunMigrationPhase},
    };
    for (const auto& phase : PHASES) {
        m_log.Write(std::wstring(L"Phase: ") + phase.name);
        if (const PhaseOutcome end = (this->*phase.run)())
            return *end;
    }
    m_log.Write(L"Phase: job list");
    // An unknown code has shown its message; the jobs built before it run.
    BuildJobList(m_strStandards);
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
    ClaimConsoleJob();
    return std::nullopt;
}

PhaseOutcome CLibrantoApp::TakeRunLock()
{
    const MachineClaim claim = m_machineLock.Claim();
    if (claim.restoreError != SYSTEM_ERROR_NONE)
        m_log.Write(L"The right to open every process (SeDebugPrivilege), enabled for the run lock's questions, could "
                    L"not be disabled again (" +
                    SystemErrorWords(claim.restoreError) + L"); the consoles this run starts get it enabled.");
    switch (claim.state) {
    case MachineClaim::State::Taken: break;
    case MachineClaim::State::Unavailable:
        m_log.Write(L"The machine's run lock could not be made (" + SystemErrorWords(claim.error) +
                    L"); the run goes on without it.");
        return std::nullopt;
    case MachineClaim::State::RunWorking:
        // The run's one line: what the key could not be read for is all that says why.
        if (claim.error != SYSTEM_ERROR_NONE)
            return RunEnd{std::nullopt, EndCause::AlreadyRunning,
                          L"the machine's run lock in " + m_machineLock.Place() + L" cannot be read (" +
                              SystemErrorWords(claim.error) +
                              L"), so another Libranto run may be in progress on this machine; try again when it "
                              L"has ended"};
        return RunEnd{std::nullopt, EndCause::AlreadyRunning,
                      L"another Libranto run is in progress on this machine; try again when it has ended"};
    case MachineClaim::State::ConsoleWorking:
        return RunEnd{std::nullopt, EndCause::AlreadyRunning,
                      L"a console that an earlier Libranto run started is still working on this machine; try again "
                      L"when it has ended"};
    }
    if (claim.accountOnly)
        m_log.Write(L"The machine's run lock may not be made by this account (" + SystemErrorWords(claim.error) +
                    L"): no run of the machine works, and this run holds its account's own lock in " +
                    m_machineLock.Place() + L", so that no other run of this account works beside it.");
    for (const MachineClaim::Refusal& refusal : claim.refusals)
        m_log.Write(FormatText(L"The run lock in %s names process %s as %s, and that process refuses this elevated run "
                               L"(%s): no run of Libranto's or console of one would, so it counts as ended.",
                               {m_machineLock.Place(), std::to_wstring(refusal.id),
                                std::wstring(refusal.console ? L"the console of its run" : L"its run"),
                                SystemErrorWords(refusal.error)}));
    if (claim.tookOver)
        m_log.Write(L"The previous run ended without letting go of the machine (killed or crashed); this run goes on.");
    if (claim.recordError != SYSTEM_ERROR_NONE)
        m_log.Write(L"The run lock in " + m_machineLock.Place() + L" could not name this run (" +
                    SystemErrorWords(claim.recordError) + L"); a later run takes it over after ten seconds.");
    m_platform.console.OnConsoleStarted([this](const ProcessMark& console) {
        if (const std::uint32_t error = m_machineLock.RecordConsole(console))
            m_log.Write(FormatText(L"The run lock could not name the console (process %d) (%s); once this run has "
                                   L"ended, a later run cannot tell whether it still works.",
                                   {static_cast<int>(console.id), SystemErrorWords(error)}));
    });
    return std::nullopt;
}

void CLibrantoApp::ClaimConsoleJob()
{
    const ConsoleJobClaim claim = m_platform.console.ClaimConsoleJob();
    if (claim.state == ConsoleJobClaim::State::Unavailable)
        LogConsolesOutsideJob(L"The run's console job could not be made", claim.error);
}

void CLibrantoApp::ReleaseRunLock()
{
    if (const std::uint32_t error = m_machineLock.Release())
        m_log.Write(L"The run lock in " + m_machineLock.Place() + L" could not be let go (" + SystemErrorWords(error) +
                    L"); the next run takes it over.");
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
    std::wstring note;
    if (!m_strLogFile.empty()) {
        // Made absolute now: the working directory changes around every console call.
        const std::wstring path = AbsolutePath(m_strLogFile, m_platform.host.CurrentDirectory());
        const LogPlaceResult result = OpenLogAt(path, true, {});
        if (result.opened)
            return;
        note = L"The run log cannot be written to " + MaskArgument(path) + L" (" + result.why + L"); it goes to " +
               fallback + L" instead.";
    }
    const LogPlaceResult result = OpenLogAt(fallback, false, note);
    // Nowhere left to say so but the record: without a log the run goes on unchanged.
    if (!result.opened)
        m_log.Nowhere(result.why);
}

std::wstring CLibrantoApp::TempFolder()
{
    return RemoveBackslash(m_platform.host.TempPath());
}

}  // namespace libranto
