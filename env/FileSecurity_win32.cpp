#include "env/FileSecurity_win32.h"

#include "common/Paths.h"
#include "common/Text.h"
#include "env/FolderTree.h"
#include "env/ObjectSecurity_win32.h"
#include "winapp/FileIdentity_win32.h"
#include "winapp/WholePath_win32.h"

#include <utility>

namespace libranto {

namespace {

// The descriptor of what the name leads to; with FILE_FLAG_OPEN_REPARSE_POINT, of a link itself.
ObjectSecurity ReadSecurityByName(const std::wstring& path, DWORD flags)
{
    return ReadObjectSecurityByName(LongFormPath(path), flags);
}

// The folders that hold a file, nearest first, down to the volume's root ("C:\", or the share).
std::vector<std::wstring> FoldersAbove(const std::wstring& filePath)
{
    std::size_t root = RootLength(filePath);
    std::wstring rootText = filePath.substr(0, root);
    if (root < filePath.size() && IsPathSeparator(filePath[root]))
        ++root;
    if (rootText.empty() || !IsPathSeparator(rootText.back()))
        rootText += L'\\';
    std::vector<std::wstring> parts;
    std::size_t begin = root;
    for (std::size_t i = root; i <= filePath.size(); ++i) {
        if (i == filePath.size() || IsPathSeparator(filePath[i])) {
            if (i > begin)
                parts.push_back(filePath.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    std::vector<std::wstring> folders;
    // The last part is the file itself.
    for (std::size_t count = parts.size(); count-- > 1;) {
        std::wstring folder = rootText;
        for (std::size_t i = 0; i < count; ++i)
            folder += (i > 0 ? L"\\" : L"") + parts[i];
        folders.push_back(folder);
    }
    folders.push_back(rootText);
    return folders;
}

// A junction, a mount point or a symbolic link at this name: a link that decides where the path
// leads, and that whoever may write it can re-point. Other reparse points (a deduplicated or
// cloud file) hold their data and are no links.
bool IsLinkAt(const std::wstring& path)
{
    const OwnedFile object(CreateFileW(LongFormPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return object && GetFileInformationByHandleEx(object.Get(), FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

void AddFolders(const std::wstring& filePath, DWORD flags, std::vector<SecuredObject>& objects)
{
    const std::vector<std::wstring> folders = FoldersAbove(filePath);
    const auto known = [&objects](const std::wstring& path, ObjectLevel level) {
        for (const SecuredObject& object : objects)
            if (EqualsNoCase(object.path, path) &&
                (object.level == ObjectLevel::ReparsePoint) == (level == ObjectLevel::ReparsePoint))
                return true;
        return false;
    };
    const bool asThemselves = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::wstring shown = ShortFormPath(folders[i]);
        const ObjectLevel level = i == 0 ? ObjectLevel::Folder : ObjectLevel::FolderAbove;
        const bool link = IsLinkAt(folders[i]);
        // Read as itself, a link is only a link; read through, it is also the folder it leads to.
        if (!(asThemselves && link) && !known(shown, level))
            objects.push_back({shown, level, ReadSecurityByName(folders[i], flags)});
        if (link && !known(shown, ObjectLevel::ReparsePoint))
            objects.push_back(
                {shown, ObjectLevel::ReparsePoint, ReadSecurityByName(folders[i], FILE_FLAG_OPEN_REPARSE_POINT)});
    }
}

// The names a folder holds; an empty folder is no error.
FolderListing ListFolderByName(const std::wstring& folder)
{
    FolderListing listing;
    std::wstring pattern = LongFormPath(RemoveBackslash(folder));
    if (pattern.empty() || !IsPathSeparator(pattern.back()))
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            listing.error = error;
        return listing;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        listing.entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                   (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        listing.error = error;
    return listing;
}

// Every file in the folder; an entry that cannot be listed is one whose descriptor cannot be
// read.
void AddFilesIn(const std::wstring& folder, std::vector<SecuredObject>& objects)
{
    const FolderListing listing = ListFolderByName(folder);
    for (const FolderEntry& entry : listing.entries) {
        if (entry.folder)
            continue;
        const std::wstring path = RemoveBackslash(ShortFormPath(folder)) + L"\\" + entry.name;
        objects.push_back({path, ObjectLevel::File, ReadSecurityByName(path, 0)});
    }
    if (listing.error != ERROR_SUCCESS) {
        SecuredObject unlisted{ShortFormPath(folder) + L"\\*", ObjectLevel::File, {}};
        unlisted.security.error = listing.error;
        objects.push_back(std::move(unlisted));
    }
}

}  // namespace

ConsoleFileFacts Win32FileSecurityApi::HoldConsoleFile(const std::wstring& path)
{
    ConsoleFileFacts facts;
    // Shared for reading only: from here on nobody can write, replace or move it, and it can
    // still be started. Not inheritable: no console keeps it.
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        facts.openError = GetLastError();
        return facts;
    }
    HANDLE handle = file.Get();
    const std::wstring finalPath = ReadWholePath([handle](DWORD capacity, wchar_t* buffer) {
        return GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    const DWORD finalPathError = finalPath.empty() ? GetLastError() : ERROR_SUCCESS;
    // What the console's start is compared with: this very file, whatever name leads to it.
    FileIdentity identity;
    const std::uint32_t identityError = ReadFileIdentity(handle, identity);
    m_heldFiles.push_back(std::move(file));
    // Without its real place the folders it depends on are unknown: no descriptor to judge.
    if (finalPath.empty()) {
        facts.openError = finalPathError != ERROR_SUCCESS ? finalPathError : ERROR_INVALID_DATA;
        return facts;
    }
    // Without its identity no start could be told to be this file.
    if (identityError != ERROR_SUCCESS) {
        facts.openError = identityError;
        return facts;
    }
    facts.identity = identity;
    facts.finalPath = ShortFormPath(finalPath);
    facts.objects.push_back({facts.finalPath, ObjectLevel::File, ReadObjectSecurity(handle)});
    AddFolders(finalPath, 0, facts.objects);
    // A link or junction on the path as named decides where the name leads: each counts as
    // itself, not as what it leads to.
    const std::wstring named = ReadWholePath(
        [&path](DWORD capacity, wchar_t* buffer) { return GetFullPathNameW(path.c_str(), capacity, buffer, nullptr); });
    if (!named.empty() && !EqualsNoCase(ShortFormPath(named), facts.finalPath)) {
        facts.objects.push_back({ShortFormPath(named), IsLinkAt(named) ? ObjectLevel::ReparsePoint : ObjectLevel::File,
                                 ReadSecurityByName(named, FILE_FLAG_OPEN_REPARSE_POINT)});
        AddFolders(named, FILE_FLAG_OPEN_REPARSE_POINT, facts.objects);
    }
    // The libraries, resources and configuration the console may load from its own folder and
    // any folder below it; a link there is judged as itself, never followed into.
    const ULONGLONG walkStart = GetTickCount64();
    facts.tree = WalkFolderTree(
        ShortFormPath(FoldersAbove(finalPath).front()), FileNameOf(finalPath), ListFolderByName,
        [](const std::wstring& object, bool itself) {
            return ReadSecurityByName(object, itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
        },
        facts.objects);
    facts.tree.milliseconds = static_cast<std::uint32_t>(GetTickCount64() - walkStart);
    return facts;
}

std::vector<SecuredObject> Win32FileSecurityApi::ReadFolderSecurity(const std::wstring& folder)
{
    std::vector<SecuredObject> objects;
    objects.push_back({folder, ObjectLevel::Folder, ReadSecurityByName(folder, 0)});
    AddFilesIn(folder, objects);
    return objects;
}

ObjectSecurity Win32FileSecurityApi::ReadFileSecurity(const std::wstring& path)
{
    return ReadSecurityByName(path, 0);
}

TrustedAccounts Win32FileSecurityApi::ReadTrustedAccounts()
{
    return ::libranto::ReadTrustedAccounts();
}

AccountName Win32FileSecurityApi::NameOfAccount(const std::wstring& sid)
{
    return LocalAccountName(sid);
}

}  // namespace libranto
