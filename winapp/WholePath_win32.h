// Paths read whole from the calls that write them into a buffer: no 260-character limit.
#pragma once

#include "winapp/Windows_win32.h"

#include <string>

namespace libranto {

// Paths beyond this are not paths any more; it only keeps a misbehaving call from looping.
inline constexpr DWORD MAX_PATH_CHARS = 1u << 20;

// For the calls that answer the size they need (NUL included) when the buffer is too small,
// and the length they wrote otherwise; empty when the call fails.
template <typename Query>
std::wstring ReadWholePath(Query query)
{
    DWORD capacity = MAX_PATH;
    while (capacity <= MAX_PATH_CHARS) {
        std::wstring buffer(capacity, L'\0');
        const DWORD length = query(capacity, buffer.data());
        if (length == 0)
            return {};
        if (length < capacity) {
            buffer.resize(length);
            return buffer;
        }
        capacity = length + 1;
    }
    return {};
}

}  // namespace libranto
