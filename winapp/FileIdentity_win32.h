// The identity of the file an open handle is on.
#pragma once

#include <cstdint>

#include "common/FileIdentity.h"
#include "winapp/Windows_win32.h"

namespace libranto {

// ERROR_SUCCESS with `identity` set, or GetFileInformationByHandle's error.
inline std::uint32_t ReadFileIdentity(HANDLE file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return GetLastError();
    identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return ERROR_SUCCESS;
}

}  // namespace libranto
