// A stand-in console for the runner's tests. Modes, chosen by the first argument:
//   exit <n>            ends with exit code n (an unsigned 32-bit number)
//   cwd <file>          writes its working directory to file (UTF-16, no terminator), ends with 0
//   cmdline <file> ...  writes its whole command line to file (UTF-16), ends with 0
//   show <file>         writes how it was asked to show its window, "<uses show flag> <show code>"
//                       from its startup information, to file (UTF-16), ends with 0
//   hold <name>         sets event <name>_started, waits for <name>_release, then sets
//                       <name>_done and ends with 7; gives up after a minute with 98
//   tree <name>         starts "adapterchild hold <name>" as a child of its own and ends when it
//                       does, with its exit code
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

bool WriteWide(const wchar_t* path, const std::wstring& text)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, text.data(), size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

int Hold(const std::wstring& name)
{
    HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"_started").c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (name + L"_release").c_str());
    HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"_done").c_str());
    if (started == nullptr || release == nullptr || done == nullptr)
        return 97;
    SetEvent(started);
    const DWORD wait = WaitForSingleObject(release, 60000);
    SetEvent(done);
    return wait == WAIT_OBJECT_0 ? 7 : 98;
}

int Tree(const std::wstring& name)
{
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 96;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" hold " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 96;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 96;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int wmain()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3)
        return 99;
    const std::wstring mode = argv[1];
    if (mode == L"exit")
        return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    if (mode == L"cwd") {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        std::wstring buffer(size, L'\0');
        const DWORD length = size != 0 ? GetCurrentDirectoryW(size, buffer.data()) : 0;
        if (length == 0 || length >= size)
            return 95;
        buffer.resize(length);
        return WriteWide(argv[2], buffer) ? 0 : 95;
    }
    if (mode == L"cmdline")
        return WriteWide(argv[2], GetCommandLineW()) ? 0 : 95;
    if (mode == L"show") {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        const bool usesShowWindow = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;
        return WriteWide(argv[2], std::to_wstring(usesShowWindow ? 1 : 0) + L" " + std::to_wstring(startup.wShowWindow))
                   ? 0
                   : 95;
    }
    if (mode == L"hold")
        return Hold(argv[2]);
    // Sets the event that this handle value names, if it names one here: 0 when it did.
    if (mode == L"setevent") {
        const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
        return SetEvent(reinterpret_cast<HANDLE>(value)) ? 0 : 1;
    }
    if (mode == L"tree")
        return Tree(argv[2]);
    return 99;
}
