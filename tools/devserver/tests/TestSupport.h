// Test helpers: the console's files in a temporary folder, a host whose clock and sleep the
// test controls, and a writer of small zip archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/devserver/core/Console.h"
#include "tools/devserver/core/FileSystem.h"

namespace devserver::testing {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::wstring Path(const std::wstring& name = L"") const;

private:
    std::filesystem::path m_path;
};

// POSIX files: write a temporary file, fsync, rename over the target.
class PosixFileSystem : public FileSystem {
public:
    std::optional<std::string> ReadAll(const std::wstring& path) override;
    bool ReplaceAtomically(const std::wstring& path, const std::string& content) override;
    bool Append(const std::wstring& path, const std::string& content) override;
    bool Exists(const std::wstring& path) override;
    bool Remove(const std::wstring& path) override;
    bool EnsureFolder(const std::wstring& path) override;
    std::wstring Join(const std::wstring& folder, const std::wstring& name) override;
    bool IsAbsolute(const std::wstring& path) override;

    // When set, the final rename of ReplaceAtomically fails, as a crash before it would.
    bool failRename = false;
};

class FakeHost : public Host {
public:
    std::wstring commandLine;
    std::wstring programFolder;
    std::wstring currentDirectory = L"C:\\Work";
    std::wstring dataFolder;
    std::map<std::wstring, std::wstring> environment;
    std::int64_t now = 1700000000;
    std::uint64_t tick = 0;
    std::vector<unsigned> sleeps;
    std::function<void()> onSleep;  // what "another process" does while the console sleeps
    PosixFileSystem files;

    std::wstring CommandLine() override { return commandLine; }
    std::wstring ProgramFolder() override { return programFolder; }
    std::wstring CurrentDirectory() override { return currentDirectory; }
    std::optional<std::wstring> Environment(const std::wstring& name) override;
    std::wstring DefaultDataFolder() override { return dataFolder; }
    FileSystem& Files() override { return files; }
    std::int64_t NowSeconds() override { return now; }
    std::uint64_t TickMs() override { return tick; }
    void SleepMs(unsigned milliseconds) override;
    bool SetEventByHandle(const std::wstring& value) override
    {
        setEvents.push_back(value);
        return value == eventHere;
    }
    // The handle values the console was told to set, and the one that names an event here.
    std::vector<std::wstring> setEvents;
    std::wstring eventHere;
};

struct ZipMember {
    std::string name;
    std::string data;
    std::uint16_t method = 0;  // 8 marks the member deflated; its data is taken as already compressed
};

// A zip archive with local headers, central directory and end record.
std::string MakeZip(const std::vector<ZipMember>& members);

// A library archive as the build makes them: library.ini plus one part file.
std::string MakeLibraryZip(const std::string& identifier, const std::string& name);

std::string Utf8(const std::wstring& text);

}  // namespace devserver::testing
