/*
 * Joins a call's name to its error's words; with error 0 it still says "failed".
 */
#include "common/SystemFailure.h"

namespace libranto {

std::wstring SystemFailureWords(const SystemFailure& failure)
{
    if (failure.call.empty())
        return SystemErrorWords(failure.error);
    return failure.call + L" failed: " + SystemErrorWords(failure.error);
}

}  // namespace libranto
