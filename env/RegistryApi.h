// The registry seam: the few raw operations that CRegistry and CRegistryWrite need.
// The Win32 implementation calls advapi32; the in-memory one serves the native tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace libranto {

enum class RegRoot { LocalMachine, CurrentUser };

// An open key, or 0 for none.
using RegHandle = std::uintptr_t;
inline constexpr RegHandle NO_KEY = 0;

// Value types, numbered as the platform numbers them.
inline constexpr std::uint32_t REGTYPE_SZ = 1;
inline constexpr std::uint32_t REGTYPE_EXPAND_SZ = 2;
inline constexpr std::uint32_t REGTYPE_BINARY = 3;
inline constexpr std::uint32_t REGTYPE_DWORD = 4;

class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    // Opens an existing key for reading in the 64-bit view. NO_KEY on failure.
    virtual RegHandle OpenForRead(RegRoot root, const std::wstring& path) = 0;
    // Opens or creates a key with read, set-value and create-sub-key access, non-volatile,
    // in the process's default view. NO_KEY on failure.
    virtual RegHandle OpenOrCreate(RegRoot root, const std::wstring& path) = 0;
    virtual void Close(RegHandle key) = 0;
    // Reads a value's type and raw bytes. False when the value cannot be read.
    virtual bool ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                           std::vector<std::uint8_t>& data) = 0;
    // Writes a REG_DWORD value. True when the platform reports success.
    virtual bool WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value) = 0;
};

}  // namespace libranto
