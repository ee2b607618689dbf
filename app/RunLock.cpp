// The machine claim: the run lock's and the console job's outcomes in the run log.
#include "app/RunLock.h"

#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"

namespace libranto {

// The caller passes the failure without a full stop, because the system's words for the error and
// the consequence for time limits are joined to it in one line.
std::wstring ConsolesOutsideJobLine(const std::wstring& failure, std::uint32_t error)
{
    return failure + L" (" + SystemErrorWords(error) +
           L"); the consoles run outside it, and a time limit ends a console alone.";
}

// TakeLock comes first, so a run that finds the machine busy leaves without making a console job.
// A lock that could not be made gives no end, so that run still claims its job.
PhaseOutcome RunLock::Claim()
{
    if (PhaseOutcome end = TakeLock())
        return end;
    ClaimConsoleJob();
    return std::nullopt;
}

namespace {

// "its value ProcessId in HKEY_...\\Running (access denied (5))", each unread part of a key.
std::wstring UnreadWords(const std::vector<MachineClaim::UnreadValue>& unread)
{
    std::wstring words;
    for (const MachineClaim::UnreadValue& part : unread) {
        if (!words.empty())
            words += L"; ";
        // An empty value name marks the key's last write time as the unread part, so it is worded
        // without a name. Two unread parts come out joined by "; ".
        words += (part.value.empty() ? std::wstring(L"its last write time") : L"its value " + part.value) + L" in " +
                 part.key + L" (" + SystemErrorWords(part.error) + L")";
    }
    return words;
}

}  // namespace

// The first match wins. A working console is named even when error or unread is set too, an error
// on the whole key comes before single unread values, and the plain sentence is left for a lock
// that was read in full.
std::wstring RunLock::BusyWords(bool console, std::uint32_t error,
                                const std::vector<MachineClaim::UnreadValue>& unread) const
{
    if (console)
        return L"a console that an earlier Libranto run started is still working on this machine; try again when it "
               L"has ended";
    // A busy machine's log keeps only the run's end: what the key could not be read for is all
    // that says why.
    if (error != SYSTEM_ERROR_NONE)
        return L"the machine's run lock in " + m_machineLock.Place() + L" cannot be read (" + SystemErrorWords(error) +
               L"), so another Libranto run may be in progress on this machine; try again when it has ended";
    if (!unread.empty())
        return L"the run lock cannot be read whole (" + UnreadWords(unread) +
               L"), so another Libranto run may be in progress on this machine; try again when it has ended";
    return L"another Libranto run is in progress on this machine; try again when it has ended";
}

// Look gives the same busy wording as a claim, but as bare text instead of a RunEnd. A busy answer
// returns before the console job is claimed.
std::optional<std::wstring> RunLock::LookWithoutTaking()
{
    const MachineLook look = m_machineLock.Look();
    switch (look.state) {
    case MachineLook::State::Free: break;
    case MachineLook::State::RunWorking: return BusyWords(false, look.error, look.unreadValues);
    case MachineLook::State::ConsoleWorking: return BusyWords(true, look.error, look.unreadValues);
    }
    // Only a free machine gets this far, so unread values are a remark in the log here. For a busy
    // one they are part of the returned reason.
    if (!look.unreadValues.empty())
        m_log.Write(L"The run lock could not be read whole (" + UnreadWords(look.unreadValues) +
                    L"); what could not be read counts as not there.");
    // A check's consoles run in a job of their own too, so that a time limit ends all they started.
    ClaimConsoleJob();
    return std::nullopt;
}

// Only Taken passes the switch, so everything after it may rely on the lock being held, for the
// machine or for the account alone.
PhaseOutcome RunLock::TakeLock()
{
    const MachineClaim claim = m_machineLock.Claim();
    // Logged ahead of the switch because it applies whatever the state is. When the machine is
    // busy, InitInstance discards this line with the other pending ones.
    if (claim.restoreError != SYSTEM_ERROR_NONE)
        m_log.Write(L"The right to open every process (SeDebugPrivilege), enabled for the run lock's questions, could "
                    L"not be disabled again (" +
                    SystemErrorWords(claim.restoreError) + L"); the consoles this run starts get it enabled.");
    switch (claim.state) {
    case MachineClaim::State::Taken: break;
    case MachineClaim::State::Unavailable:
        m_log.Write(L"The machine's run lock could not be made (" + SystemErrorWords(claim.error) +
                    L"); the run goes on without it.");
        // Returning here also skips the console callback below, as there is no lock in which a
        // console could be named.
        return std::nullopt;
    case MachineClaim::State::RunWorking:
        // Without a result code RunRecord::RecordEnd stores nothing, so ReturnCode and the
        // machine's record stay as the working run has them. The exit status then follows from the
        // cause AlreadyRunning.
        return RunEnd{std::nullopt, EndCause::AlreadyRunning, BusyWords(false, claim.error, claim.unreadValues)};
    case MachineClaim::State::ConsoleWorking:
        return RunEnd{std::nullopt, EndCause::AlreadyRunning, BusyWords(true, claim.error, claim.unreadValues)};
    }
    if (!claim.unreadValues.empty())
        m_log.Write(L"The run lock could not be read whole (" + UnreadWords(claim.unreadValues) +
                    L"); what could not be read counts as not there.");
    // The state is Taken here although claim.error is set: the error tells why the machine's lock
    // was refused, not that the run holds none.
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
    // The lock is held all the same and the run goes on; only the entry that tells later runs who
    // holds it is missing.
    if (claim.recordFailure.Failed())
        m_log.Write(L"The run lock in " + m_machineLock.Place() + L" could not name this run (" +
                    SystemFailureWords(claim.recordFailure) + L"); a later run takes it over after ten seconds.");
    // The callback keeps this pointer, so the RunLock must stay alive and in place for as long as
    // the runner may call it. It is set only once the lock is held; LookWithoutTaking never sets
    // it, so a check's consoles are not entered in the lock.
    m_platform.console.OnConsoleStarted([this](const ProcessMark& console) {
        if (const std::uint32_t error = m_machineLock.RecordConsole(console))
            m_log.Write(FormatText(L"The run lock could not name the console (process %d) (%s); once this run has "
                                   L"ended, a later run cannot tell whether it still works.",
                                   {static_cast<int>(console.id), SystemErrorWords(error)}));
    });
    return std::nullopt;
}

// Shared by a real run and a check. Nothing is returned, since a missing job costs no more than
// this log line.
void RunLock::ClaimConsoleJob()
{
    const ConsoleJobClaim claim = m_platform.console.ClaimConsoleJob();
    if (claim.state == ConsoleJobClaim::State::Unavailable)
        m_log.Write(ConsolesOutsideJobLine(L"The run's console job could not be made", claim.error));
}

// CLibrantoApp::Finish calls this for every end it handles, so it is also reached when the machine
// was busy and this run took nothing. A failure is logged and does not change the run's outcome.
void RunLock::Release()
{
    if (const std::uint32_t error = m_machineLock.Release())
        m_log.Write(L"The run lock in " + m_machineLock.Place() + L" could not be let go (" + SystemErrorWords(error) +
                    L"); the next run takes it over.");
}

}  // namespace libranto
