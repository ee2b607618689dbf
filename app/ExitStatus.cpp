#include "app/ExitStatus.h"

#include "console/ConsoleAnswers.h"

namespace libranto {

int ExitStatusFor(std::optional<std::int32_t> resultCode, EndCause cause)
{
    switch (cause) {
    case EndCause::InvalidArgument: return EXIT_STATUS_INVALID_ARGUMENT;
    case EndCause::UserCancelled: return EXIT_STATUS_USER_CANCELLED;
    case EndCause::AlreadyRunning: return EXIT_STATUS_ALREADY_RUNNING;
    case EndCause::Failed: return EXIT_STATUS_FAILURE;
    case EndCause::Completed: break;
    }
    // Never a success that the stored code does not say too.
    if (resultCode && IsImportSuccess(*resultCode))
        return EXIT_STATUS_SUCCESS;
    return EXIT_STATUS_FAILURE;
}

}  // namespace libranto
