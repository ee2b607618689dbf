// Small helpers shared by the adapter tests.
#pragma once

#include <windows.h>

#include <string>

namespace libranto::test {

// A name no other run of these tests uses at the same time.
inline std::wstring UniqueName(const std::wstring& prefix)
{
    static unsigned counter = 0;
    return prefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
           std::to_wstring(++counter);
}

inline std::wstring ModulePathForTest()
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return buffer;
}

inline std::wstring ModuleFolderForTest()
{
    const std::wstring path = ModulePathForTest();
    return path.substr(0, path.find_last_of(L'\\'));
}

inline std::wstring TempFolderForTest()
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    buffer.resize(length);
    return buffer;
}

// Whole content of a file written as UTF-16 by the test child; nothing read gives "<missing>".
inline std::wstring ReadWideFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"<missing>";
    std::wstring text;
    wchar_t chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read / sizeof(wchar_t));
    CloseHandle(file);
    return text;
}

}  // namespace libranto::test
