// The console's answers (its exit codes) that the run tells apart, by name. Every other answer
// is a failure: a migration shows its error code, an import passes it through as the result.
#pragma once

#include <cstdint>

namespace libranto {

// Every operation.
inline constexpr std::int32_t CONSOLE_SUCCESS = 0;
inline constexpr std::int32_t SERVER_SIGN_ON_REFUSED = 1;
inline constexpr std::int32_t DATABASE_SIGN_ON_REFUSED = 14;
inline constexpr std::int32_t SUBSCRIBING_WORKGROUP = -2;

// importlibrary: a success of its own, and the failures that have a warning of their own.
inline constexpr std::int32_t IMPORT_SUCCESS_TOO = 24;
inline constexpr std::int32_t IMPORT_CANNOT_STOP_IIS = 2;
inline constexpr std::int32_t IMPORT_MASTER_NOT_MIGRATED = 12;
inline constexpr std::int32_t IMPORT_FAILED = 15;
inline constexpr std::int32_t IMPORT_MASTER_OUT_OF_DATE = 28;

// The runner's own codes, which no console answers: a call comes back with them in place of an
// answer, and the run stores them as its result (app/ResultCodes.h names them there).
// A console that could not be started.
inline constexpr std::int32_t CONSOLE_NOT_STARTED_CODE = -3;
// A console that ran for the whole time limit: the runner ends it with this exit code, the
// platform's ERROR_TIMEOUT, so that its code and the run's result are one number.
inline constexpr std::int32_t CONSOLE_TIMED_OUT_CODE = 1460;

// doeslibraryexist: the library is in the server; any other answer means it is not.
inline constexpr std::int32_t LIBRARY_EXISTS_CODE = 16;

// An import that succeeded; also what counts as success for the run as a whole.
constexpr bool IsImportSuccess(std::int32_t answer)
{
    return answer == CONSOLE_SUCCESS || answer == IMPORT_SUCCESS_TOO;
}

// A migration succeeded only with 0: 24 is a failure there.
constexpr bool IsMigrationSuccess(std::int32_t answer)
{
    return answer == CONSOLE_SUCCESS;
}

// A sign-on the server or the database refused: credential recovery may try the call again.
constexpr bool IsRefusedSignOn(std::int32_t answer)
{
    return answer == SERVER_SIGN_ON_REFUSED || answer == DATABASE_SIGN_ON_REFUSED;
}

constexpr bool IsLibraryPresent(std::int32_t answer)
{
    return answer == LIBRARY_EXISTS_CODE;
}

}  // namespace libranto
