// The files the console reads and writes, behind one interface: the Win32 build uses the
// Windows file API, the unit tests a temporary folder. Paths are whole (no length limit).
#pragma once

#include <optional>
#include <string>

namespace devserver {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The whole content, or nothing when the file cannot be opened or read.
    virtual std::optional<std::string> ReadAll(const std::wstring& path) = 0;
    // Writes a temporary file beside `path`, flushes it to the disk and moves it over `path`
    // in one step, so a reader sees the old content or the new one, never a part.
    virtual bool ReplaceAtomically(const std::wstring& path, const std::string& content) = 0;
    // Creates the file when missing and appends to its end.
    virtual bool Append(const std::wstring& path, const std::string& content) = 0;
    virtual bool Exists(const std::wstring& path) = 0;
    virtual bool Remove(const std::wstring& path) = 0;
    // Creates the folder and any missing parents.
    virtual bool EnsureFolder(const std::wstring& path) = 0;
    // `folder` and `name` joined by this platform's separator.
    virtual std::wstring Join(const std::wstring& folder, const std::wstring& name) = 0;
    virtual bool IsAbsolute(const std::wstring& path) = 0;
};

}  // namespace devserver
