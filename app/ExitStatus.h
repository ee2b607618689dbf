// How a run ended, and the process exit status that follows from it. The registry value
// keeps the exact result code; the exit status speaks the Windows Installer conventions that
// setups and deployment tools already read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace libranto {

inline constexpr int EXIT_STATUS_SUCCESS = 0;              // ERROR_SUCCESS
inline constexpr int EXIT_STATUS_USER_CANCELLED = 1602;    // ERROR_INSTALL_USEREXIT
inline constexpr int EXIT_STATUS_FAILURE = 1603;           // ERROR_INSTALL_FAILURE
inline constexpr int EXIT_STATUS_ALREADY_RUNNING = 1618;   // ERROR_INSTALL_ALREADY_RUNNING: try again later
inline constexpr int EXIT_STATUS_INVALID_ARGUMENT = 1639;  // ERROR_INVALID_COMMAND_LINE

enum class EndCause {
    Completed,        // the run went through its phases and every library processed is installed
    Failed,           // a step failed: no server, the console's place or trust, a migration, an import, a time limit
    UserCancelled,    // a person pressed Cancel (progress dialog or credential prompt)
    InvalidArgument,  // the command line asked for something impossible
    AlreadyRunning,   // another run holds the machine; this one did nothing
};

struct RunEnd {
    std::optional<std::int32_t> resultCode;  // nothing when no result code was stored
    EndCause cause = EndCause::Failed;
    std::wstring reason;  // what happened, in words, for the run log
};

// What a step of the run decided: nothing to go on with the next step, or the run's end.
using PhaseOutcome = std::optional<RunEnd>;

// Pure: the exit status for a result code and the cause the run recorded.
int ExitStatusFor(std::optional<std::int32_t> resultCode, EndCause cause);

}  // namespace libranto
