// A process named so that a later run can tell whether it still runs: its id alone may be
// reused, its id and creation time are not.
#pragma once

#include <cstdint>

namespace libranto {

struct ProcessMark {
    std::uint32_t id = 0;
    // The process's creation time as the platform counts it (100 ns units since 1601, UTC).
    std::uint64_t started = 0;
};

}  // namespace libranto
