// The machine claim: one run at a time on the machine, and every console of the run in the
// run's own console job. The decisions are env/MachineLock's; this part words them for the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "env/MachineLock.h"

namespace libranto {

// Why consoles run outside the run's console job, and what it means for a time limit.
std::wstring ConsolesOutsideJobLine(const std::wstring& failure, std::uint32_t error);

class RunLock {
public:
    RunLock(Platform& platform, RunLog& log)
        : m_platform(platform),
          m_log(log),
          m_machineLock(platform.registry, platform.host)
    {
    }

    // Ends the run when another run holds the machine or left a console working; otherwise
    // the machine is this run's, and its consoles run in its job where one can be made.
    [[nodiscard]] PhaseOutcome Claim();
    // Lets go of the machine at the run's end.
    void Release();
    // For a check: why a real run would find the machine busy, read without taking, making or
    // deleting the lock; nothing when it would not, and then the check's consoles get their job.
    [[nodiscard]] std::optional<std::wstring> LookWithoutTaking();

private:
    [[nodiscard]] PhaseOutcome TakeLock();
    // Why the machine is busy, in the words of a busy run's one line.
    std::wstring BusyWords(bool console, std::uint32_t error,
                           const std::vector<MachineClaim::UnreadValue>& unread) const;
    // Makes the job this run's consoles run in; the run goes on without one.
    void ClaimConsoleJob();

    Platform& m_platform;
    RunLog& m_log;
    MachineLock m_machineLock;
};

}  // namespace libranto
