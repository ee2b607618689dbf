// A stand-in msi.dll, as someone might plant it beside the program: it says that every
// product is installed, and records each load and each call in "<its own path>.calls" so that
// a scenario can tell whether it ran. Placed in the system folder, it stands in for Windows
// Installer itself.
#include <windows.h>

namespace {

HMODULE g_self = nullptr;

void Record(const wchar_t* what, const wchar_t* detail)
{
    wchar_t path[MAX_PATH + 8] = {};
    const DWORD length = ::GetModuleFileNameW(g_self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    ::lstrcatW(path, L".calls");
    const HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Plain kernel32 calls only: this also runs inside DllMain.
    wchar_t line[1024] = {};
    ::lstrcpynW(line, what, 64);
    ::lstrcatW(line, L" ");
    const int used = ::lstrlenW(line);
    ::lstrcpynW(line + used, detail ? detail : L"(null)", 1024 - used - 2);
    ::lstrcatW(line, L"\n");
    char utf8[4096] = {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, nullptr, nullptr);
    DWORD written = 0;
    if (bytes > 1)
        ::WriteFile(file, utf8, static_cast<DWORD>(bytes - 1), &written, nullptr);
    ::CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        wchar_t program[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, program, MAX_PATH);
        Record(L"loaded-by", program);
    }
    return TRUE;
}

// Built a second time without it, as a Windows Installer that lacks the query.
#if !defined(STANDIN_WITHOUT_QUERY)
// INSTALLSTATE_DEFAULT: installed for the current user, whatever the product.
extern "C" __declspec(dllexport) int WINAPI MsiQueryProductStateW(const wchar_t* productCode)
{
    Record(L"MsiQueryProductStateW", productCode);
    return 5;
}
#endif
