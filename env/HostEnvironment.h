// The process's surroundings: its command line, its folders, files and clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ProcessMark.h"
#include "common/SystemError.h"

namespace libranto {

// What can be told of a process named by its id and creation time.
enum class ProcessState {
    Running,
    Ended,
    CannotTell,  // it may not be asked (access denied) or the answer failed
};

// A file's whole content, or nothing and the platform's reason.
struct FileContent {
    std::optional<std::string> bytes;
    std::uint32_t error = SYSTEM_ERROR_NONE;
};

class HostEnvironment {
public:
    virtual ~HostEnvironment() = default;
    // The process command line split by the platform's rules, program path first;
    // nothing when it cannot be split.
    virtual std::optional<std::vector<std::wstring>> CommandLineArguments() = 0;
    // The user's temporary folder as the platform reports it (normally with a trailing
    // backslash), read whole; empty when it cannot be determined.
    virtual std::wstring TempPath() = 0;
    // Full path of the program's own executable, read whole.
    virtual std::wstring ModulePath() = 0;
    // The current working directory, read whole; empty on failure.
    virtual std::wstring CurrentDirectory() = 0;
    // The platform's error when the folder cannot be entered.
    [[nodiscard]] virtual std::uint32_t ChangeDirectory(const std::wstring& path) = 0;
    // Whole content of a file.
    [[nodiscard]] virtual FileContent ReadFile(const std::wstring& path) = 0;
    // Appends bytes to a file, creating it and its missing folders; the platform's error on failure.
    [[nodiscard]] virtual std::uint32_t AppendToFile(const std::wstring& path, const std::string& bytes) = 0;
    // Local time as "YYYY-MM-DD hh:mm:ss.mmm".
    virtual std::string Timestamp() = 0;
    // Coordinated universal time as "YYYY-MM-DDThh:mm:ssZ".
    virtual std::wstring UtcTimestamp() = 0;
    // A steady clock in milliseconds, for durations.
    virtual std::int64_t MonotonicMilliseconds() = 0;
    // For the machine lock: this process, named by its id and creation time.
    virtual ProcessMark OwnProcess() = 0;
    // Whether that process still runs. One that is running is watched for up to waitMs before
    // the answer, so that a process that is just ending counts as ended.
    virtual ProcessState QueryProcess(const ProcessMark& process, std::uint32_t waitMs) = 0;
    // The system clock (100 ns units since 1601, UTC), as registry write times count.
    virtual std::uint64_t SystemFileTime() = 0;
    // Sets the process's error mode (which system boxes it may show); the console processes it
    // starts inherit it. The mode that was set before.
    virtual std::uint32_t SetProcessErrorMode(std::uint32_t mode) = 0;
    // "DOMAIN\user" of the account the process runs as; empty when it cannot be told.
    virtual std::wstring AccountName() = 0;
    // From now on an unhandled exception on any thread appends one line to logPath (none when it
    // is empty): the timestamp, linePrefix, then the exception and where it happened. The
    // process then ends with exitStatus and no box, and no memory dump is written.
    virtual void PrepareCrashRecord(const std::wstring& logPath, const std::wstring& linePrefix, int exitStatus) = 0;
};

}  // namespace libranto
