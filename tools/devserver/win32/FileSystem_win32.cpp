/*
 * Reads, replaces, appends and removes files for the console, and builds and tests paths. Failures
 * come back as an empty optional or false, without the Windows error code. Reading and writing go
 * through a handle owner that closes on every return path, and both move data in pieces of at most
 * 1 MiB. Replacing writes a complete temporary file first and then renames it, so a reader finds
 * either the old or the new content.
 */
#include "tools/devserver/win32/FileSystem_win32.h"

#include <windows.h>

#include <algorithm>

namespace devserver {

namespace {

// Owns one file handle; INVALID_HANDLE_VALUE is its empty value.
class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle) : m_hFile(handle) {}
    ~CFileHandle()
    {
        if (m_hFile != INVALID_HANDLE_VALUE)
            CloseHandle(m_hFile);
    }
    // A copy would close the same handle a second time.
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    HANDLE Get() const { return m_hFile; }
    bool Valid() const { return m_hFile != INVALID_HANDLE_VALUE; }
    // Closes now and reports whether the close succeeded (a delayed write error shows here).
    bool Close()
    {
        // Call this only on a valid handle. Emptying the member afterwards keeps the destructor
        // from closing it again.
        const bool ok = CloseHandle(m_hFile) != FALSE;
        m_hFile = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_hFile;
};

// WriteFile may take less than it is offered, so the loop goes on from what was really written.
// Content of 2.5 MiB goes out as 1, 1 and 0.5 MiB when each write is complete.
bool WriteAll(HANDLE file, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        // A write that succeeds with zero bytes would otherwise repeat forever.
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

std::optional<std::string> CWin32FileSystem::ReadAll(const std::wstring& path)
{
    // Sharing all access, deletion included, lets other processes append to or replace the file
    // while it is being read.
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return std::nullopt;
    LARGE_INTEGER size{};
    // Exactly 1 GiB still passes; anything larger is refused before memory is taken for it.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || size.QuadPart > (1LL << 30))
        return std::nullopt;
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        if (!ReadFile(file.Get(), content.data() + done, chunk, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;  // the file shrank while we read it
        done += read;
    }
    // Drops the zero bytes left at the end when fewer bytes came than the size promised.
    content.resize(done);
    return content;
}

bool CWin32FileSystem::ReplaceAtomically(const std::wstring& path, const std::string& content)
{
    // The temporary file lies beside the target, so the move stays on one volume and is a rename.
    const std::wstring temp = path + L".tmp" + std::to_wstring(GetCurrentProcessId());
    {
        // No sharing while it is written; a leftover of the same name is overwritten.
        CFileHandle file(
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid())
            return false;
        // The flush comes before the rename, so the target name does not come to point at data
        // still waiting in the cache.
        const bool written = WriteAll(file.Get(), content) && FlushFileBuffers(file.Get());
        // Close stands first so that it runs even after a failed write: the file was opened
        // without sharing and could not be deleted while open.
        if (!file.Close() || !written) {
            DeleteFileW(temp.c_str());
            return false;
        }
    }
    // Until this call succeeds the old target is untouched, so a failure only costs the temporary
    // file.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool CWin32FileSystem::Append(const std::wstring& path, const std::string& content)
{
    // FILE_APPEND_DATA alone: every write lands at the current end, even with other writers.
    CFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && WriteAll(file.Get(), content);
}

bool CWin32FileSystem::Exists(const std::wstring& path)
{
    // Folders count as existing too, and any failure to read the attributes gives false.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CWin32FileSystem::Remove(const std::wstring& path)
{
    return DeleteFileW(path.c_str()) != FALSE;
}

// Creates missing parents first by calling itself on the shortened path. For C:\a\b it handles
// C:\a, whose last separator follows the drive colon, so the recursion ends there, and then
// creates b.
bool CWin32FileSystem::EnsureFolder(const std::wstring& path)
{
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A file of that name gives false, since no folder can be made there.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == L'\\' || trimmed.back() == L'/'))
        trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0 && !(slash == 2 && trimmed[1] == L':')) {
        if (!EnsureFolder(trimmed.substr(0, slash)))
            return false;
    }
    // Another process may create the folder between the check above and this call; that counts as
    // success.
    return CreateDirectoryW(trimmed.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring CWin32FileSystem::Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == L'\\' || folder.back() == L'/')
        return folder + name;
    return folder + L"\\" + name;
}

// C:x and \x are not absolute: they still depend on a current folder or drive. Two leading
// separators, as in \\server\share, are.
bool CWin32FileSystem::IsAbsolute(const std::wstring& path)
{
    if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

}  // namespace devserver
