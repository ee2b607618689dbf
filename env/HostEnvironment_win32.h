// The process's surroundings as Windows reports them.
#pragma once

#include "env/HostEnvironment.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {

class Win32HostEnvironment : public HostEnvironment {
public:
    std::optional<std::vector<std::wstring>> CommandLineArguments() override;
    // Paths are read whole: the buffer grows until the platform's answer fits.
    std::wstring TempPath() override;
    std::wstring ModulePath() override;
    std::wstring CurrentDirectory() override;
    std::uint32_t ChangeDirectory(const std::wstring& path) override;
    FileContent ReadFile(const std::wstring& path) override;
    std::uint32_t AppendToFile(const std::wstring& path, const std::string& bytes) override;
    std::string Timestamp() override;
    std::wstring UtcTimestamp() override;
    std::int64_t MonotonicMilliseconds() override;
    ProcessMark OwnProcess() override;
    // Ended when a handle opened with SYNCHRONIZE is signalled (within waitMs), when the
    // process's creation time differs, or when there is no such process (OpenProcess fails with
    // ERROR_INVALID_PARAMETER); refused (access denied) and any other failure cannot tell. A
    // killed process stays openable, with its creation time, while anyone holds a handle to
    // it: only the wait tells that it has ended.
    ProcessState QueryProcess(const ProcessMark& process, std::uint32_t waitMs) override;
    std::uint64_t SystemFileTime() override;
    std::uint32_t SetProcessErrorMode(std::uint32_t mode) override;
    // The token's user, looked up by its SID.
    std::wstring AccountName() override;
    // Hands the record to the process-wide crash handler (env/CrashHandler_win32.h).
    void PrepareCrashRecord(const std::wstring& logPath, const std::wstring& linePrefix, int exitStatus) override;
};

}  // namespace libranto
