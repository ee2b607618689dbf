// Registry keys owned by stack objects: CRegistry reads text values from an existing key in
// the 64-bit view; CRegistryWrite opens or creates a key, writes numbers and texts into it and
// deletes its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "env/RegistryApi.h"

namespace libranto {

// The text of a REG_SZ value's bytes: up to the first NUL, or all of it when there is none.
// Any other type gives empty text. An odd last byte is not part of any character.
std::wstring DecodeRegString(std::uint32_t type, const std::vector<std::uint8_t>& data);

class CRegistry {
public:
    explicit CRegistry(RegistryApi& api) : m_api(api) {}
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Releases a key already held, then opens root\path for reading. True when a key is open.
    [[nodiscard]] bool Open(RegRoot root, const std::wstring& path);
    void Close();
    // The value's text; empty on any failure and for every type but REG_SZ.
    std::wstring QueryString(const std::wstring& name);

    // The platform's reason why the last Open or write failed; SYSTEM_ERROR_NONE after a success.
    std::uint32_t LastError() const { return m_nLastError; }
    // The value whose write or removal failed last; empty when the key itself failed, or nothing.
    const std::wstring& FailedValue() const { return m_failedValue; }

protected:
    // Holds the key just opened, or records why there is none. True when a key is open.
    bool Adopt(const RegOpen& opened);

    RegistryApi& m_api;
    RegHandle m_hKey = NO_KEY;
    std::uint32_t m_nLastError = SYSTEM_ERROR_NONE;
    std::wstring m_failedValue;
    // Records how a write or removal of the value `name` went; true when it succeeded.
    bool Written(const std::wstring& name, std::uint32_t error);
};

// Never handed on as a CRegistry, whose Open would open the key for reading only.
class CRegistryWrite : private CRegistry {
public:
    using CRegistry::Close;
    using CRegistry::CRegistry;
    using CRegistry::FailedValue;
    using CRegistry::LastError;
    // Releases a key already held, then opens or creates root\path. True when a key is open.
    [[nodiscard]] bool Open(RegRoot root, const std::wstring& path);
    // Writes a REG_DWORD value; true when the write succeeded. False with no key open.
    [[nodiscard]] bool SetDword(const std::wstring& name, std::uint32_t value);
    // Writes a REG_SZ value; true when the write succeeded. False with no key open.
    [[nodiscard]] bool SetString(const std::wstring& name, const std::wstring& text);
    // Removes a value, if it is there; true unless the removal failed. False with no key open.
    [[nodiscard]] bool DeleteValue(const std::wstring& name);
};

}  // namespace libranto
