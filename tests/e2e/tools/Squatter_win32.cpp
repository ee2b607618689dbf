// Makes the kernel objects that Libranto once used for its lock and its console job, under their
// old names and open to everyone, holds the mutex, and ends every process that enters the job
// with exit code 0: what another account could do on a shared machine. Runs until it is ended.
//
// Usage: squatter.exe <report file> [<program> <arguments...>]
// The report file says "ended=<n>" (the processes it has ended so far); it is first written
// once both objects are made and the mutex is held. A program given after it is started in the
// job, as a run that used these names put its consoles there: the scenario's proof that the
// squatter ends what enters the job.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteReport(const std::wstring& path, unsigned ended)
{
    const std::string text = "ended=" + std::to_string(ended) + "\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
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
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: squatter.exe <report file> [<program> <arguments...>]\n");
        return 2;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        std::fwprintf(stderr, L"descriptor: %lu\n", GetLastError());
        return 3;
    }
    SECURITY_ATTRIBUTES everyone{sizeof everyone, descriptor, FALSE};
    HANDLE mutex = CreateMutexW(&everyone, TRUE, L"Global\\Libranto.InstallationRun");
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fwprintf(stderr, L"mutex: %lu\n", GetLastError());
        return 4;
    }
    HANDLE job = CreateJobObjectW(&everyone, L"Global\\Libranto.Consoles");
    if (job == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fwprintf(stderr, L"job: %lu\n", GetLastError());
        return 5;
    }
    unsigned ended = 0;
    if (!WriteReport(argv[1], ended)) {
        std::fwprintf(stderr, L"report: %lu\n", GetLastError());
        return 6;
    }
    if (argc > 2) {
        // Arguments without blanks or quotes, as the scenario passes them.
        std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
        for (int i = 3; i < argc; ++i)
            commandLine += L" " + std::wstring(argv[i]);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &info) ||
            !AssignProcessToJobObject(job, info.hProcess) || ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
            std::fwprintf(stderr, L"program in the job: %lu\n", GetLastError());
            return 7;
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    // Ten minutes at most: a scenario that forgets it must not leave it for ever.
    const ULONGLONG deadline = GetTickCount64() + 600000;
    std::vector<BYTE> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 256 * sizeof(ULONG_PTR));
    while (GetTickCount64() < deadline) {
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
        if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()),
                                      nullptr)) {
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
                HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(list->ProcessIdList[i]));
                if (process != nullptr && TerminateProcess(process, 0)) {
                    ++ended;
                    WriteReport(argv[1], ended);
                }
                if (process != nullptr)
                    CloseHandle(process);
            }
        }
        Sleep(10);
    }
    return 0;
}
