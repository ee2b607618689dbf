// The console's files through the Windows file API.
#pragma once

#include "tools/devserver/core/FileSystem.h"

namespace devserver {

// Has no data members, so calls share nothing but the disk itself. ReadAll tells an empty file (an
// empty string) from one it could not read (no value); the calls returning bool give false on
// failure.
class CWin32FileSystem final : public FileSystem {
public:
    std::optional<std::string> ReadAll(const std::wstring& path) override;
    bool ReplaceAtomically(const std::wstring& path, const std::string& content) override;
    bool Append(const std::wstring& path, const std::string& content) override;
    bool Exists(const std::wstring& path) override;
    bool Remove(const std::wstring& path) override;
    bool EnsureFolder(const std::wstring& path) override;
    std::wstring Join(const std::wstring& folder, const std::wstring& name) override;
    bool IsAbsolute(const std::wstring& path) override;
};

}  // namespace devserver
