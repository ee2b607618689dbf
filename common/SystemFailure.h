// A platform call that failed: its name travels with its error code, so that the log names the
// call where it failed rather than a sentence guessing at it.
#pragma once

#include <cstdint>
#include <string>

#include "common/SystemError.h"

namespace libranto {

struct SystemFailure {
    // "GetAce", "QueryInformationJobObject"; empty where the error alone is known.
    std::wstring call;
    std::uint32_t error = SYSTEM_ERROR_NONE;

    bool Failed() const { return !call.empty() || error != SYSTEM_ERROR_NONE; }
    bool operator==(const SystemFailure&) const = default;
};

// "GetAce failed: access denied (5)"; the error's words alone where no call is named.
std::wstring SystemFailureWords(const SystemFailure& failure);

}  // namespace libranto
