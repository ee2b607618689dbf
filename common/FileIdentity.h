// One file as its volume knows it, whatever name leads to it: two handles with the same
// identity are open on the same file.
#pragma once

#include <cstdint>

namespace libranto {

struct FileIdentity {
    std::uint32_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;

    bool operator==(const FileIdentity&) const = default;
};

}  // namespace libranto
