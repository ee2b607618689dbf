#include "env/ProcessState.h"

#include "common/SystemError.h"

namespace libranto {

ProcessState JudgeProcess(const ProcessMark& asked, const ProcessFacts& facts, bool elevated)
{
    switch (facts.openError) {
    case SYSTEM_ERROR_NONE: break;
    case PROCESS_ERROR_NO_SUCH_ID: return ProcessState::Ended;
    // A run of ours and its console run as an administrator or SYSTEM, whose processes an elevated
    // run may open: one that refuses it is another account's.
    case SYSTEM_ERROR_ACCESS_DENIED: return elevated ? ProcessState::Refused : ProcessState::CannotTell;
    default: return ProcessState::CannotTell;
    }
    // The id was handed out again after the process ended.
    if (facts.started && *facts.started != asked.started)
        return ProcessState::Ended;
    switch (facts.watch) {
    case ProcessFacts::Watch::Signalled: return ProcessState::Ended;
    // Without its creation time it may be another process with that id.
    case ProcessFacts::Watch::TimedOut: return facts.started ? ProcessState::Running : ProcessState::CannotTell;
    case ProcessFacts::Watch::Skipped:
    case ProcessFacts::Watch::Failed: break;
    }
    return ProcessState::CannotTell;
}

}  // namespace libranto
