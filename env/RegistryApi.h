// The registry seam: the few raw operations that CRegistry and CRegistryWrite need.
// The Win32 implementation calls advapi32; the in-memory one serves the native tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/SystemError.h"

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
inline constexpr std::uint32_t REGTYPE_QWORD = 11;

// An opened key, or NO_KEY and the platform's reason.
struct RegOpen {
    RegHandle key = NO_KEY;
    std::uint32_t error = SYSTEM_ERROR_NONE;
};

// A key made or opened below another, or NO_KEY and the platform's reason.
struct RegCreate {
    RegHandle key = NO_KEY;
    // The call made the key; otherwise it opened one that was there.
    bool created = false;
    std::uint32_t error = SYSTEM_ERROR_NONE;
};

class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    // Opens an existing key for reading in the 64-bit view.
    [[nodiscard]] virtual RegOpen OpenForRead(RegRoot root, const std::wstring& path) = 0;
    // Opens or creates a key with read, set-value and create-sub-key access, non-volatile,
    // in the process's default view.
    [[nodiscard]] virtual RegOpen OpenOrCreate(RegRoot root, const std::wstring& path) = 0;
    virtual void Close(RegHandle key) = 0;
    // Reads a value's type and raw bytes; the platform's error when it cannot be read.
    [[nodiscard]] virtual std::uint32_t ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                                                  std::vector<std::uint8_t>& data) = 0;
    // Writes a REG_DWORD value; the platform's error when it could not be written.
    [[nodiscard]] virtual std::uint32_t WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value) = 0;
    // Writes a REG_SZ value with its closing NUL; the platform's error when it could not be written.
    [[nodiscard]] virtual std::uint32_t WriteString(RegHandle key, const std::wstring& name,
                                                    const std::wstring& text) = 0;
    // Removes a value; one that is not there is no error.
    [[nodiscard]] virtual std::uint32_t DeleteValue(RegHandle key, const std::wstring& name) = 0;

    // For the machine lock. Creates a volatile key (gone when the machine restarts) named `name`
    // below an open key, or opens it when it is there, with read, set-value and delete access;
    // says which it did.
    [[nodiscard]] virtual RegCreate CreateVolatileKey(RegHandle parent, const std::wstring& name) = 0;
    // Deletes the key that this handle names; fails when that key was deleted in the meantime,
    // even if another one of the same name has been made since.
    [[nodiscard]] virtual std::uint32_t DeleteKey(RegHandle key) = 0;
    // Writes a REG_QWORD value; the platform's error when it could not be written.
    [[nodiscard]] virtual std::uint32_t WriteQword(RegHandle key, const std::wstring& name, std::uint64_t value) = 0;
    // When the key or one of its values was last written (100 ns units since 1601, UTC).
    [[nodiscard]] virtual std::uint32_t LastWriteTime(RegHandle key, std::uint64_t& time) = 0;
};

}  // namespace libranto
