// The process's surroundings as Windows reports them.
#pragma once

#include "env/HostEnvironment.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {

class Win32HostEnvironment : public HostEnvironment {
public:
    Win32HostEnvironment() = default;
    // Closes the run log, the crash handler letting go of it first.
    ~Win32HostEnvironment() override;
    Win32HostEnvironment(const Win32HostEnvironment&) = delete;
    Win32HostEnvironment& operator=(const Win32HostEnvironment&) = delete;

    std::optional<std::vector<std::wstring>> CommandLineArguments() override;
    // Paths are read whole: the buffer grows until the platform's answer fits. GetTempPath2W
    // where kernel32 has it, else GetTempPathW.
    std::wstring TempPath() override;
    std::wstring ModulePath() override;
    std::wstring CurrentDirectory() override;
    FileContent ReadFile(const std::wstring& path) override;
    // The folder opened by name without FILE_SHARE_DELETE; with a descriptor for new folders, the
    // root by name and every level below through NtCreateFile relative to the level above.
    FolderFacts HoldLogFolder(const std::wstring& folder, const std::wstring& newFolderSddl) override;
    // NtCreateFile relative to the held folder's handle: FILE_OPEN without following a reparse
    // point, else FILE_CREATE; the facts read through the handle (GetFinalPathNameByHandleW, the
    // link count, the owner). The handle is handed to the crash handler too.
    LogFileFacts OpenLogFile(const std::wstring& name, bool createOnly) override;
    void CloseLogFile() override;
    std::uint32_t WriteLogFile(const std::string& bytes) override;
    ObjectSecurity FolderSecurity(const std::wstring& folder) override;
    // Its name from RtlGenRandom, its descriptor protected and made in the one CreateDirectoryW.
    PrivateFolder CreatePrivateFolder(const std::wstring& parent, const std::wstring& runAccountSid) override;
    // RtlGenRandom.
    std::optional<std::uint32_t> RandomNumber() override;
    std::string Timestamp() override;
    std::wstring UtcTimestamp() override;
    std::int64_t MonotonicMilliseconds() override;
    OwnProcessMark OwnProcess() override;
    // OpenProcess with SYNCHRONIZE and PROCESS_QUERY_LIMITED_INFORMATION, its creation time, then
    // a wait of waitMs on the handle unless the creation time shows another process. A killed
    // process stays openable, with its creation time, while anyone holds a handle to it: only
    // the wait tells that it has ended.
    ProcessFacts AskProcess(const ProcessMark& process, std::uint32_t waitMs) override;
    // AdjustTokenPrivileges on the process's own token.
    PrivilegeChange SetProcessOpening(bool enabled) override;
    std::uint64_t SystemFileTime() override;
    std::uint32_t SetProcessErrorMode(std::uint32_t mode) override;
    // The token's user, looked up by its SID.
    AccountName RunAccountName() override;
    // Hands the record to the process-wide crash handler (env/CrashHandler_win32.h).
    void PrepareCrashRecord(const std::wstring& linePrefix, int exitStatus) override;

private:
    OwnedFile m_logFolder;
    OwnedFile m_logFile;
};

}  // namespace libranto
