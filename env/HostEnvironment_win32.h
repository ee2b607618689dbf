// The process's surroundings as Windows reports them.
#pragma once

#include "env/HostEnvironment.h"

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
    std::int64_t MonotonicMilliseconds() override;
};

}  // namespace libranto
