// remote-fault.exe PID: makes a thread of another process fault, as a crash would, without any
// hook in that program: a thread started there at an address where nothing is mapped. Ends
// with 0 when the thread was started, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: remote-fault PID\n");
        return 2;
    }
    const auto pid = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                     PROCESS_VM_READ | PROCESS_VM_WRITE,
                                 FALSE, pid);
    if (process == nullptr) {
        std::fwprintf(stderr, L"OpenProcess(%lu) failed: %lu\n", pid, GetLastError());
        return 1;
    }
    // The first page is never mapped: executing there is an access violation.
    const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(static_cast<ULONG_PTR>(0x10));
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, nullptr, 0, nullptr);
    if (thread == nullptr) {
        std::fwprintf(stderr, L"CreateRemoteThread failed: %lu\n", GetLastError());
        CloseHandle(process);
        return 1;
    }
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
