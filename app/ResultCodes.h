// Every result code the run can store under ReturnCode, in the order of the README's result
// table. Some are the console's answers passed through unchanged: they keep their names in
// console/ConsoleAnswers.h and are only listed here. The setup reads one number, so where a
// number has two or three meanings below, the stored value does not tell them apart; the exit
// status does where a person cancelled.
#pragma once

#include <cstdint>

#include "console/ConsoleAnswers.h"

namespace libranto {

// 0: every library processed is installed, or there was nothing to import. Also the answer 0
// (CONSOLE_SUCCESS) of the last import, passed through.
inline constexpr std::int32_t SUCCESS_RESULT = 0;
static_assert(SUCCESS_RESULT == CONSOLE_SUCCESS);

// 24: the last import answered IMPORT_SUCCESS_TOO, passed through.

// 2: no product of the server is installed. Also an import's IMPORT_CANNOT_STOP_IIS, passed
// through.
inline constexpr std::int32_t NO_SERVER_RESULT = 2;
static_assert(NO_SERVER_RESULT == IMPORT_CANNOT_STOP_IIS);

// -1: the server console cannot be located, or accounts other than the administrators can
// change it, so it is not started.
inline constexpr std::int32_t UNUSABLE_CONSOLE_RESULT = -1;

// -2, three meanings: the migration phase gave up; Cancel in the progress dialog; and an
// import's SUBSCRIBING_WORKGROUP, passed through.
inline constexpr std::int32_t MIGRATION_FAILED_RESULT = -2;
inline constexpr std::int32_t CANCELLED_RESULT = -2;
static_assert(MIGRATION_FAILED_RESULT == SUBSCRIBING_WORKGROUP && CANCELLED_RESULT == SUBSCRIBING_WORKGROUP);

// 1 and 14: a credential prompt was not answered during an import, which leaves the refused
// sign-on (SERVER_SIGN_ON_REFUSED, DATABASE_SIGN_ON_REFUSED) as the import's answer.

// 12, 15, 28 and any other number not named here: the answer of an import that failed,
// passed through (IMPORT_MASTER_NOT_MIGRATED, IMPORT_FAILED, IMPORT_MASTER_OUT_OF_DATE, ...).

// -3: the runner's answer for a console that could not be started, stored as is when an import
// gets it.
inline constexpr std::int32_t CONSOLE_NOT_STARTED_RESULT = CONSOLE_NOT_STARTED_CODE;

// 87, two meanings: CONTINUE= names no job or the standards list names codes that got no job;
// and CONSOLETIMEOUT= is invalid (ERROR_INVALID_PARAMETER).
inline constexpr std::int32_t INVALID_ARGUMENT_RESULT = 87;

// 1460: a console ran longer than CONSOLETIMEOUT= allows: the exit code the runner ends it with.
inline constexpr std::int32_t CONSOLE_TIMEOUT_RESULT = CONSOLE_TIMED_OUT_CODE;

// -4: stored as soon as the run is under way and replaced at its end: a run that is ended
// from outside or crashes leaves it, never an earlier run's success.
inline constexpr std::int32_t PROVISIONAL_RESULT = -4;

}  // namespace libranto
