// Whether a process named by its id and creation time still runs, decided from what the platform
// answered when asked after it.
#pragma once

#include <cstdint>
#include <optional>

#include "common/ProcessMark.h"

namespace libranto {

enum class ProcessState {
    Running,
    Ended,
    CannotTell,  // it may not be asked (access denied) or the answer failed
    // It refuses to be asked (access denied) by an elevated run, which may ask every run of ours
    // and every console of one: some other account's process now has that id.
    Refused,
};

// What the platform answered.
struct ProcessFacts {
    // Opening the process by its id failed with this error; nothing else was asked then.
    std::uint32_t openError = 0;
    // Its creation time; nothing when that could not be read.
    std::optional<std::uint64_t> started;
    enum class Watch {
        Skipped,    // not watched: its creation time showed another process (or it was not opened)
        Signalled,  // it ended, or ended within the watch
        TimedOut,   // it ran for the whole watch
        Failed,
    };
    Watch watch = Watch::Skipped;
};

// What setting a right of the process's token did: the platform's error (the token does not hold
// it: 1300), and whether it was enabled before.
struct PrivilegeChange {
    std::uint32_t error = 0;
    bool wasEnabled = false;
};

// The platform's answer when no process has the id.
inline constexpr std::uint32_t PROCESS_ERROR_NO_SUCH_ID = 87;  // ERROR_INVALID_PARAMETER

// elevated: the run may write the machine's lock, as only administrators and SYSTEM may; such a run
// may open every process of theirs (with SeDebugPrivilege where the token holds it).
ProcessState JudgeProcess(const ProcessMark& asked, const ProcessFacts& facts, bool elevated);

}  // namespace libranto
