#include "env/RegistryApi_win32.h"

#include <windows.h>

namespace libranto {

namespace {

HKEY RootKey(RegRoot root)
{
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

HKEY ToHkey(RegHandle key)
{
    return reinterpret_cast<HKEY>(key);
}

RegHandle FromHkey(HKEY key)
{
    return reinterpret_cast<RegHandle>(key);
}

}  // namespace

RegHandle Win32RegistryApi::OpenForRead(RegRoot root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(root), path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return NO_KEY;
    return FromHkey(key);
}

RegHandle Win32RegistryApi::OpenOrCreate(RegRoot root, const std::wstring& path)
{
    HKEY key = nullptr;
    // No view flag: the result code is written where the process's own view puts it.
    const LONG rc = RegCreateKeyExW(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return NO_KEY;
    return FromHkey(key);
}

void Win32RegistryApi::Close(RegHandle key)
{
    if (key != NO_KEY)
        RegCloseKey(ToHkey(key));
}

bool Win32RegistryApi::ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                                 std::vector<std::uint8_t>& data)
{
    if (key == NO_KEY)
        return false;
    DWORD valueType = 0;
    DWORD size = 0;
    if (RegQueryValueExW(ToHkey(key), name.c_str(), nullptr, &valueType, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // Exactly the reported size: a string stored without its closing NUL, or with an odd
    // byte count, is handed on as stored.
    std::vector<std::uint8_t> bytes(size);
    DWORD readSize = size;
    if (RegQueryValueExW(ToHkey(key), name.c_str(), nullptr, &valueType, bytes.empty() ? nullptr : bytes.data(),
                         &readSize) != ERROR_SUCCESS)
        return false;
    if (readSize > size)
        return false;
    bytes.resize(readSize);
    type = valueType;
    data = std::move(bytes);
    return true;
}

bool Win32RegistryApi::WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value)
{
    if (key == NO_KEY)
        return false;
    const BYTE bytes[4] = {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF),
                           static_cast<BYTE>((value >> 16) & 0xFF), static_cast<BYTE>((value >> 24) & 0xFF)};
    return RegSetValueExW(ToHkey(key), name.c_str(), 0, REG_DWORD, bytes, sizeof bytes) == ERROR_SUCCESS;
}

}  // namespace libranto
