// The registry seam over advapi32.
#pragma once

#include "env/RegistryApi.h"

namespace libranto {

class Win32RegistryApi : public RegistryApi {
public:
    // Reads see the 64-bit view, where the server's 64-bit setup writes its keys.
    RegOpen OpenForRead(RegRoot root, const std::wstring& path) override;
    // Creates in the process's default view, with no view flag.
    RegOpen OpenOrCreate(RegRoot root, const std::wstring& path) override;
    void Close(RegHandle key) override;
    // Asks for the type and size first, then reads exactly that many bytes; the platform's
    // error when either call fails (ERROR_MORE_DATA when the value grew in between).
    std::uint32_t ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                            std::vector<std::uint8_t>& data) override;
    std::uint32_t WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value) override;
    std::uint32_t WriteString(RegHandle key, const std::wstring& name, const std::wstring& text) override;
    std::uint32_t DeleteValue(RegHandle key, const std::wstring& name) override;
    // The new key takes its view from its parent's handle.
    RegCreate CreateVolatileKey(RegHandle parent, const std::wstring& name) override;
    // RegDeleteKeyExW with an empty subkey name: the key that the handle was opened on.
    std::uint32_t DeleteKey(RegHandle key) override;
    std::uint32_t WriteQword(RegHandle key, const std::wstring& name, std::uint64_t value) override;
    std::uint32_t LastWriteTime(RegHandle key, std::uint64_t& time) override;
};

}  // namespace libranto
