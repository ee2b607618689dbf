// Starts a program on a desktop of a window station that nobody can see, as a service or a
// task that runs with nobody logged on would, and hands back its exit code.
//   hidden-station.exe PROGRAM [ARGUMENTS...]
// Exit codes of its own: 200 when the station could not be made, 201 when it came out
// visible (the test would prove nothing), 202 when the program could not be started.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The rest of this program's own command line, exactly as it was given.
std::wstring ArgumentsAfterOwnName()
{
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if ((*line == L' ' || *line == L'\t') && !quoted)
            break;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

}  // namespace

int wmain()
{
    const wchar_t* stationName = L"LibrantoHiddenStation";
    // No WSF_VISIBLE: only the interactive station is visible.
    HWINSTA station = CreateWindowStationW(stationName, 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr) {
        std::fprintf(stderr, "CreateWindowStationW failed: %lu\n", GetLastError());
        return 200;
    }
    USEROBJECTFLAGS flags{};
    if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) ||
        (flags.dwFlags & WSF_VISIBLE) != 0) {
        std::fprintf(stderr, "the window station is visible (flags %lu)\n", flags.dwFlags);
        return 201;
    }
    // A desktop is made in the process's own station: switch there for the call only.
    HWINSTA own = GetProcessWindowStation();
    SetProcessWindowStation(station);
    HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    if (desktop == nullptr) {
        std::fprintf(stderr, "CreateDesktopW failed: %lu\n", GetLastError());
        return 200;
    }

    std::wstring desktopPath = std::wstring(stationName) + L"\\Default";
    std::wstring commandLine = ArgumentsAfterOwnName();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopPath.data();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
        return 202;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseDesktop(desktop);
    CloseWindowStation(station);
    return static_cast<int>(code);
}
