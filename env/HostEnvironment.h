// The process's surroundings: its command line, its folders, files and clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace libranto {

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
    virtual bool ChangeDirectory(const std::wstring& path) = 0;
    // Whole content of a file; nothing when it cannot be read.
    virtual std::optional<std::string> ReadFile(const std::wstring& path) = 0;
    // Appends bytes to a file, creating it and its missing folders; false on failure.
    virtual bool AppendToFile(const std::wstring& path, const std::string& bytes) = 0;
    // Local time as "YYYY-MM-DD hh:mm:ss.mmm".
    virtual std::string Timestamp() = 0;
    // A steady clock in milliseconds, for durations.
    virtual std::int64_t MonotonicMilliseconds() = 0;
    // Blocks the thread for the given time; used only between failed process starts.
    virtual void Sleep(int milliseconds) = 0;
};

}  // namespace libranto
