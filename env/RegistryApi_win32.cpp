/*
 * Turns each registry operation into advapi32 calls and hands the platform's result code back as a
 * number instead of throwing it. Open and create calls collect the new key in a local owner and
 * release it to the caller as an integer handle, which the other methods turn back into an HKEY
 * until Close ends it. The object keeps no state of its own, so the caller alone tracks which
 * handles are open. The methods that work on an open key, apart from Close, answer NO_KEY with
 * ERROR_INVALID_HANDLE before any platform call.
 */
#include "env/RegistryApi_win32.h"

#include "winapp/OwnedHandle_win32.h"

namespace libranto {

namespace {

HKEY RootKey(RegRoot root)
{
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Reverses the cast made when a key is handed out; RegHandle is pointer-sized, so the value
// survives the round trip.
HKEY ToHkey(RegHandle key)
{
    return reinterpret_cast<HKEY>(key);
}

// The key leaves its owner only when it is handed to the caller, who closes it through Close.
RegOpen Opened(LONG rc, OwnedKey& key)
{
    if (rc != ERROR_SUCCESS)
        return {NO_KEY, static_cast<std::uint32_t>(rc)};
    return {reinterpret_cast<RegHandle>(key.Release()), SYSTEM_ERROR_NONE};
}

}  // namespace

RegOpen Win32RegistryApi::OpenForRead(RegRoot root, const std::wstring& path)
{
    OwnedKey key;
    // Without KEY_WOW64_64KEY, a 32-bit process would be redirected to the 32-bit view of Software
    // and could miss keys written by 64-bit programs.
    const LONG rc = RegOpenKeyExW(RootKey(root), path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Put());
    return Opened(rc, key);
}

RegOpen Win32RegistryApi::OpenOrCreate(RegRoot root, const std::wstring& path)
{
    OwnedKey key;
    // No view flag: the result code is written where the process's own view puts it.
    const LONG rc = RegCreateKeyExW(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, key.Put(), nullptr);
    return Opened(rc, key);
}

void Win32RegistryApi::Close(RegHandle key)
{
    // A temporary owner takes the raw handle back, so the handle must not be used or closed again
    // afterwards.
    OwnedKey(ToHkey(key)).Reset();
}

std::uint32_t Win32RegistryApi::ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                                          std::vector<std::uint8_t>& data)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    DWORD valueType = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(ToHkey(key), name.c_str(), nullptr, &valueType, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return static_cast<std::uint32_t>(rc);
    // Exactly the reported size: a string stored without its closing NUL, or with an odd
    // byte count, is handed on as stored.
    std::vector<std::uint8_t> bytes(size);
    DWORD readSize = size;
    rc = RegQueryValueExW(ToHkey(key), name.c_str(), nullptr, &valueType, bytes.empty() ? nullptr : bytes.data(),
                          &readSize);
    if (rc != ERROR_SUCCESS)
        return static_cast<std::uint32_t>(rc);
    // An empty value is queried with a null buffer, and then the platform reports success even if
    // the value has grown: size 0 and readSize 6 would otherwise yield six zero bytes that were
    // never read.
    if (readSize > size)
        return ERROR_MORE_DATA;
    // The value may also have shrunk between the calls: 12 bytes announced and 8 read leaves 8.
    // The outputs are assigned only from here on, so a failed read leaves the caller's type and
    // data untouched.
    bytes.resize(readSize);
    type = valueType;
    data = std::move(bytes);
    return SYSTEM_ERROR_NONE;
}

std::uint32_t Win32RegistryApi::WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    // REG_DWORD is stored low byte first: 0x01020304 becomes 04 03 02 01.
    const BYTE bytes[4] = {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF),
                           static_cast<BYTE>((value >> 16) & 0xFF), static_cast<BYTE>((value >> 24) & 0xFF)};
    return static_cast<std::uint32_t>(RegSetValueExW(ToHkey(key), name.c_str(), 0, REG_DWORD, bytes, sizeof bytes));
}

std::uint32_t Win32RegistryApi::WriteString(RegHandle key, const std::wstring& name, const std::wstring& text)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    // The size counts bytes, not characters, and includes the NUL: "enu" gives (3 + 1) * 2 = 8,
    // and an empty text still writes 2.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return static_cast<std::uint32_t>(
        RegSetValueExW(ToHkey(key), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
}

std::uint32_t Win32RegistryApi::DeleteValue(RegHandle key, const std::wstring& name)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    const LONG rc = RegDeleteValueW(ToHkey(key), name.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? SYSTEM_ERROR_NONE : static_cast<std::uint32_t>(rc);
}

RegCreate Win32RegistryApi::CreateVolatileKey(RegHandle parent, const std::wstring& name)
{
    if (parent == NO_KEY)
        return {NO_KEY, false, ERROR_INVALID_HANDLE};
    OwnedKey key;
    DWORD disposition = 0;
    const LONG rc =
        RegCreateKeyExW(ToHkey(parent), name.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_READ | KEY_SET_VALUE | DELETE | KEY_WOW64_64KEY, nullptr, key.Put(), &disposition);
    if (rc != ERROR_SUCCESS)
        return {NO_KEY, false, static_cast<std::uint32_t>(rc)};
    // The disposition separates making from opening in one step: of two callers racing for the
    // same name, only one sees created as true.
    return {reinterpret_cast<RegHandle>(key.Release()), disposition == REG_CREATED_NEW_KEY, SYSTEM_ERROR_NONE};
}

std::uint32_t Win32RegistryApi::DeleteKey(RegHandle key)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    // Deleting does not close the handle; the caller still has to pass it to Close. The call fails
    // while the key has subkeys.
    return static_cast<std::uint32_t>(RegDeleteKeyExW(ToHkey(key), L"", KEY_WOW64_64KEY, 0));
}

std::uint32_t Win32RegistryApi::WriteQword(RegHandle key, const std::wstring& name, std::uint64_t value)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    BYTE bytes[8];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
    return static_cast<std::uint32_t>(RegSetValueExW(ToHkey(key), name.c_str(), 0, REG_QWORD, bytes, sizeof bytes));
}

std::uint32_t Win32RegistryApi::LastWriteTime(RegHandle key, std::uint64_t& time)
{
    if (key == NO_KEY)
        return ERROR_INVALID_HANDLE;
    FILETIME written{};
    const LONG rc = RegQueryInfoKeyW(ToHkey(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, &written);
    if (rc != ERROR_SUCCESS)
        return static_cast<std::uint32_t>(rc);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    time = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return SYSTEM_ERROR_NONE;
}

}  // namespace libranto
