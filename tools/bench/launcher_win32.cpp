// bench-launcher.exe --keep-desktop: makes sure the window station's desktop is up, prints
// "ready" and stays until its standard input ends. Under Wine the desktop process goes away
// with the last program that uses it and costs seconds to come back, which a real Windows
// machine never pays; keeping one user alive keeps that cost out of every measured run.
//
// bench-launcher.exe PROGRAM: starts PROGRAM (no arguments, the launcher's working folder),
// waits for its end and prints one JSON line of what it cost:
//   exitCode      the program's full exit code
//   wallMs        from just before CreateProcessW to the moment its process handle signalled
//   firstChildMs  from the same start to the first process the program created (its first
//                 console call), or -1 when it created none
//   children      how many processes the program and its descendants created
//   userMs, kernelMs, peakWorkingSetKB   GetProcessTimes and GetProcessMemoryInfo of the
//                 program, read after its end (some systems report 0 for an ended process;
//                 the benchmark then relies on the host's own accounting)
// The program runs in a job object whose completion port announces every new process, so the
// launcher sleeps in GetQueuedCompletionStatus and never polls.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr ULONG_PTR JOB_KEY = 1;
constexpr ULONG_PTR EXITED_KEY = 2;

LARGE_INTEGER g_frequency{};

double MillisecondsBetween(LARGE_INTEGER from, LARGE_INTEGER to)
{
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

double FileTimeMs(const FILETIME& time)
{
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 10000.0;  // 100 ns units
}

struct Waiter {
    HANDLE process = nullptr;
    HANDLE port = nullptr;
    LARGE_INTEGER ended{};
};

// Waits for the program's end on its own thread, so that the main thread can sleep on the
// job's completion port alone; the end is handed over as a packet on the same port.
DWORD WINAPI WaitForEnd(void* parameter)
{
    auto* waiter = static_cast<Waiter*>(parameter);
    WaitForSingleObject(waiter->process, INFINITE);
    QueryPerformanceCounter(&waiter->ended);
    PostQueuedCompletionStatus(waiter->port, 0, EXITED_KEY, nullptr);
    return 0;
}

int Fail(const wchar_t* what)
{
    fwprintf(stderr, L"bench-launcher: %ls failed (error %lu)\n", what, GetLastError());
    return 2;
}

}  // namespace

int KeepDesktop()
{
    if (GetDesktopWindow() == nullptr)
        return Fail(L"GetDesktopWindow");
    wprintf(L"ready\n");
    fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read != 0) {
    }
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"--keep-desktop")
        return KeepDesktop();
    if (argc != 2) {
        fwprintf(stderr, L"usage: bench-launcher PROGRAM | bench-launcher --keep-desktop\n");
        return 2;
    }
    QueryPerformanceFrequency(&g_frequency);

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr)
        return Fail(L"CreateJobObjectW");
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (port == nullptr)
        return Fail(L"CreateIoCompletionPort");
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = reinterpret_cast<void*>(JOB_KEY);
    association.CompletionPort = port;
    if (!SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association, sizeof association))
        return Fail(L"SetInformationJobObject");

    // Copy the command line: CreateProcessW may write to it.
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};

    LARGE_INTEGER started{};
    QueryPerformanceCounter(&started);
    // Suspended until it is in the job, so that none of its children escapes the count.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &info))
        return Fail(L"CreateProcessW");
    if (!AssignProcessToJobObject(job, info.hProcess)) {
        TerminateProcess(info.hProcess, 1);
        return Fail(L"AssignProcessToJobObject");
    }
    ResumeThread(info.hThread);

    Waiter waiter;
    waiter.process = info.hProcess;
    waiter.port = port;
    HANDLE thread = CreateThread(nullptr, 0, WaitForEnd, &waiter, 0, nullptr);
    if (thread == nullptr)
        return Fail(L"CreateThread");

    LARGE_INTEGER firstChild{};
    bool sawChild = false;
    int children = 0;
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* detail = nullptr;
        if (!GetQueuedCompletionStatus(port, &message, &key, &detail, INFINITE))
            return Fail(L"GetQueuedCompletionStatus");
        if (key == EXITED_KEY)
            break;
        const auto pid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail));
        if (key == JOB_KEY && message == JOB_OBJECT_MSG_NEW_PROCESS && pid != info.dwProcessId) {
            if (!sawChild) {
                QueryPerformanceCounter(&firstChild);
                sawChild = true;
            }
            ++children;
        }
    }
    WaitForSingleObject(thread, INFINITE);

    DWORD exitCode = 0;
    GetExitCodeProcess(info.hProcess, &exitCode);
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(info.hProcess, &created, &exited, &kernel, &user);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(info.hProcess, &memory, sizeof memory);

    wprintf(L"{\"exitCode\":%lu,\"wallMs\":%.3f,\"firstChildMs\":%.3f,\"children\":%d,"
            L"\"userMs\":%.3f,\"kernelMs\":%.3f,\"peakWorkingSetKB\":%llu}\n",
            exitCode, MillisecondsBetween(started, waiter.ended),
            sawChild ? MillisecondsBetween(started, firstChild) : -1.0, children, FileTimeMs(user), FileTimeMs(kernel),
            static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    fflush(stdout);
    CloseHandle(thread);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(port);
    CloseHandle(job);
    return 0;
}
