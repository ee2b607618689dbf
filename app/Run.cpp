// The run: the settings built in their order, then the phases in their fixed order, each phase
// one call into the part that owns it. Each phase says whether the run goes on; only here does
// an outcome become the run's end.
#include "app/LibrantoApp.h"

#include "app/BuildSettings.h"
#include "app/CheckRun.h"
#include "app/ConsoleSession.h"
#include "app/ImportLoop.h"
#include "app/JobListPhase.h"
#include "app/LogPlace.h"
#include "app/MigrationPhase.h"
#include "app/ServerChecks.h"
#include "common/Text.h"

namespace libranto {

CLibrantoApp::CLibrantoApp(Platform& platform)
    : m_platform(platform),
      m_log(platform.host),
      m_trust(platform, m_log),
      m_record(platform, m_log),
      m_runLock(platform, m_log)
{
}

bool CLibrantoApp::InitInstance()
{
    m_platform.ui.PrepareFramework();
    m_record.NoteStart();

    m_log.Write(FormatText(L"===== Libranto %s starts", {std::wstring(LIBRANTO_VERSION_TEXT)}));
    SettingsReader reader(m_platform, m_log);
    if (const std::wstring ini = reader.LoadDeploymentSettings(); !ini.empty())
        m_trust.WarnAboutSettingsReaders(ini);
    reader.ParseCommandLine();
    if (reader.Settings().check != CheckRequest::None) {
        RunCheck(reader);
        return false;
    }
    // Before anything is shown or stored: a second run, or one that would work beside a console
    // that an earlier run left working, leaves everything to that one.
    if (const PhaseOutcome busy = m_runLock.Claim()) {
        m_log.DiscardPending();
        LogPlace(m_platform, m_log, m_trust).OpenRunLog(reader.Settings().logFile);
        Finish(*busy);
        return false;
    }
    LogPlace(m_platform, m_log, m_trust).OpenRunLog(reader.Settings().logFile);
    m_record.PrepareCrashRecord();
    const RunSettings settings = CompleteSettings(reader);
    Finish(RunPhases(settings));
    return false;
}

RunSettings CLibrantoApp::CompleteSettings(SettingsReader& reader)
{
    reader.ChooseUiMode();
    ApplyUnattendedErrorMode(reader.Settings());
    reader.ApplyDefaults(ChooseLanguage(m_platform, m_log));
    reader.LogSettings();
    return reader.Settings();
}

RunEnd CLibrantoApp::RunPhases(const RunSettings& settings)
{
    Messages messages(m_platform, m_log, settings);
    ConsoleSession session(m_platform, m_log, settings, messages, m_trust);
    // The table holds the phases that may end the run. The machine's claim runs before it, since
    // a busy machine is left before the run log is opened or anything is stored; the job list and
    // the imports run after it, since the job list never ends the run and the imports always do.
    const struct {
        const wchar_t* name;
        std::function<PhaseOutcome()> run;
    } PHASES[] = {
        {L"settings",
         [&]() -> PhaseOutcome {
             if (PhaseOutcome end = ValidateInstallOption(settings, messages))
                 return end;
             // From here on every end stores its own result code over this one.
             m_record.StoreProvisionalResult();
             return ValidateConsoleTimeout(settings, messages, m_log);
         }},
        {L"installed-server check", [&] { return CheckServerInstalled(settings, m_platform, m_log, messages); }},
        {L"console location", [&] { return session.LocateServerConsole(); }},
        {L"program folder trust", [&] { return m_trust.CheckProgramFolder(); }},
        {L"console trust", [&] { return session.CheckConsoleTrust(); }},
        {L"migrations", [&] { return RunMigrationPhase(session, messages, m_log); }},
    };
    for (const auto& phase : PHASES) {
        m_log.Write(std::wstring(L"Phase: ") + phase.name);
        if (const PhaseOutcome end = phase.run())
            return *end;
    }
    m_log.Write(L"Phase: job list");
    // An unknown code has shown its message; the jobs built before it run.
    JobListPhaseResult list =
        BuildJobList(settings, session.LogFolder(), session.ConsoleCommand(), m_platform, m_log, messages);
    m_log.Write(L"Phase: imports");
    ImportLoop imports(m_platform, m_log, settings, messages, session, m_record, std::move(list.jobs));
    return JudgeAgainstTheRequest(imports.Run(), list.unmetStandards);
}

void CLibrantoApp::ApplyUnattendedErrorMode(const RunSettings& settings)
{
    if (!settings.Unattended())
        return;
    static_cast<void>(m_platform.host.SetProcessErrorMode(UNATTENDED_ERROR_MODE));
    m_log.Write(L"Error mode for this unattended run: 0x" + HexText(UNATTENDED_ERROR_MODE, 4) +
                L" (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX): Windows shows no "
                L"critical-error box and no crash box, here or in the consoles, which inherit it");
}

void CLibrantoApp::Finish(const RunEnd& end)
{
    m_end = end;
    m_record.RecordEnd(end);
    // Before the last line, which says how the run ended.
    m_runLock.Release();
    m_log.Write(RunEndsLine(end.resultCode, ExitStatus(), end.reason));
}

void CLibrantoApp::RunCheck(SettingsReader& reader)
{
    const bool valid = reader.Settings().check == CheckRequest::Check;
    m_log.Write(valid ? L"Check run: CHECK=1 makes a real run's checks and asks whether each library is installed; "
                        L"nothing is changed: no migration, no import, no ReturnCode, no Cancel mark, no LastRun, the "
                        L"run lock read but not taken, no window and no prompt."
                      : L"Check run: CHECK=" + MaskArgument(reader.Settings().checkGiven) +
                            L" is neither 1 nor 0; nothing is checked and nothing is changed.");
    // A check never takes the machine: a run beside it keeps everything it holds.
    LogPlace(m_platform, m_log, m_trust).OpenRunLog(reader.Settings().logFile);
    m_record.PrepareCrashRecord();
    CheckRecord record(m_platform, m_log);
    record.WriteStarted(m_log.RecordName());
    CheckEnd end = InvalidCheckValue(reader.Settings().checkGiven);
    if (valid) {
        // Unattended whatever the switches: nobody waits on a check.
        reader.Draft().quiet = true;
        reader.Draft().passive = false;
        const RunSettings settings = CompleteSettings(reader);
        end = CheckRun(m_platform, m_log, m_trust, m_runLock).Run(settings);
    }
    record.WriteEnded(end, m_log.RecordName());
    m_checkExitStatus = end.exitStatus;
    m_log.Write(CheckEndsLine(end));
}

int CLibrantoApp::ExitStatus() const
{
    if (m_checkExitStatus)
        return *m_checkExitStatus;
    return ExitStatusFor(m_end.resultCode, m_end.cause);
}

}  // namespace libranto
