// Holds the machine's run lock as another account could after a run was killed: it makes the
// volatile Running key and names itself in it, with another creation time than its own (an id
// handed out again after the run or console it names ended), then empties its own descriptor's
// access list so that no other process may open it.
//
// Usage: sealed-holder.exe run|console <report file>
//   run      the key names this process as the run
//   console  the key names a process that has ended as the run, and this one as its console
// The report file says "ready <process id>" once the key is made and the list emptied. The
// holder ends when the report file is deleted, or after ten minutes; nobody can end it from
// outside (under Wine the Unix side can).
#include <windows.h>
#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint64_t CreationTime(HANDLE process)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// A copy of this program that ends at once: its id and creation time name a run that has ended.
bool EndedProcess(DWORD& id, std::uint64_t& started)
{
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return false;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" exit";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return false;
    WaitForSingleObject(info.hProcess, 30000);
    id = info.dwProcessId;
    started = CreationTime(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return started != 0;
}

bool SetDword(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool SetQword(HKEY key, const wchar_t* name, std::uint64_t value)
{
    return RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool WriteReport(const std::wstring& path, DWORD id)
{
    const std::string text = "ready " + std::to_string(id) + "\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"exit")
        return 0;
    const std::wstring role = argc == 3 ? argv[1] : L"";
    if (role != L"run" && role != L"console") {
        std::fwprintf(stderr, L"usage: sealed-holder.exe run|console <report file>\n");
        return 2;
    }
    const DWORD self = GetCurrentProcessId();
    // Another start than its own: the key was written for the process that had this id before.
    const std::uint64_t named = CreationTime(GetCurrentProcess()) - 10'000'000;
    DWORD endedId = 0;
    std::uint64_t endedStarted = 0;
    if (role == L"console" && !EndedProcess(endedId, endedStarted)) {
        std::fwprintf(stderr, L"ended process: %lu\n", GetLastError());
        return 3;
    }

    HKEY setup = nullptr;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmora\\ZBLibrary\\Setup", 0, nullptr, 0,
                                  KEY_CREATE_SUB_KEY | KEY_WOW64_64KEY, nullptr, &setup, nullptr);
    if (status != ERROR_SUCCESS) {
        std::fwprintf(stderr, L"Setup: %ld\n", status);
        return 4;
    }
    HKEY running = nullptr;
    DWORD disposition = 0;
    status = RegCreateKeyExW(setup, L"Running", 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE | KEY_WOW64_64KEY,
                             nullptr, &running, &disposition);
    RegCloseKey(setup);
    if (status != ERROR_SUCCESS || disposition != REG_CREATED_NEW_KEY) {
        std::fwprintf(stderr, L"Running: %ld, %s\n", status,
                      disposition == REG_OPENED_EXISTING_KEY ? L"it was there" : L"made");
        return 5;
    }
    const bool written =
        role == L"run"
            ? SetDword(running, L"ProcessId", self) && SetQword(running, L"ProcessStarted", named)
            : SetDword(running, L"ProcessId", endedId) && SetQword(running, L"ProcessStarted", endedStarted) &&
                  SetQword(running, L"ConsoleStarted", named) && SetDword(running, L"ConsoleProcessId", self);
    if (!written) {
        std::fwprintf(stderr, L"values: %lu\n", GetLastError());
        return 6;
    }

    ACL empty{};
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION) ||
        SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty,
                        nullptr) != ERROR_SUCCESS) {
        std::fwprintf(stderr, L"empty access list: %lu\n", GetLastError());
        return 7;
    }
    if (!WriteReport(argv[2], self)) {
        std::fwprintf(stderr, L"report: %lu\n", GetLastError());
        return 8;
    }
    for (int i = 0; i < 10 * 60 * 5; ++i) {
        if (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(200);
    }
    RegCloseKey(running);
    return 0;
}
