// Starts a program with handle inheritance on, as any launcher may, holding an inheritable event
// of its own; DEVSERVER_SET_EVENT names that event's handle value, so that a development console
// started below sets the event exactly when it inherited the handle.
//
// Usage: inherit-launcher.exe <program> [arguments...]
// Waits for the program (ten minutes at most) and prints "exit=<code> event=<set|clear>".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: inherit-launcher.exe <program> [arguments...]\n");
        return 2;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        std::fwprintf(stderr, L"event: %lu\n", GetLastError());
        return 3;
    }
    const std::wstring value = std::to_wstring(reinterpret_cast<std::uintptr_t>(event));
    SetEnvironmentVariableW(L"DEVSERVER_SET_EVENT", value.c_str());
    // Arguments without blanks or quotes, as the scenarios pass them.
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    for (int i = 2; i < argc; ++i)
        commandLine += L" " + std::wstring(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        std::fwprintf(stderr, L"start: %lu\n", GetLastError());
        return 4;
    }
    CloseHandle(info.hThread);
    if (WaitForSingleObject(info.hProcess, 600000) != WAIT_OBJECT_0) {
        std::fwprintf(stderr, L"the program did not end\n");
        return 5;
    }
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    std::wprintf(L"exit=%lu event=%ls handle=%ls\n", code,
                 WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? L"set" : L"clear", value.c_str());
    return 0;
}
