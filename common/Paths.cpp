/*
 * Answers questions about a path from its text alone, starting from how it begins. ReadPrefix
 * finds where the drive or server name starts, ReadShareRoot reads the two names of a share, and
 * the root, qualification and share tests combine these results. ResolveDotParts relies on those
 * tests to protect the root, while SamePath compares what ComparablePath makes of each side. The
 * remaining functions join, split or trim paths and differ mainly in how they treat a root's
 * separator.
 */
#include "common/Paths.h"

#include <initializer_list>
#include <vector>

#include "common/Text.h"

namespace libranto {

namespace {

constexpr const wchar_t* LONG_UNC_PREFIX = L"\\\\?\\UNC\\";
constexpr const wchar_t* LONG_PREFIX = L"\\\\?\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// What a path's first characters announce: where its drive or share begins, and whether a
// server and a share follow.
struct Prefix {
    // Characters to skip before the drive letter or the server name: 8, 4, 2 or 0.
    std::size_t start = 0;
    bool share = false;
};

// The order matters: each later test would also accept the paths meant for the one before it. A
// path such as "//?/C:/Srv" matches neither long form and is reported as a share whose server is
// "?"; callers that must tell it apart check the name.
Prefix ReadPrefix(const std::wstring& path)
{
    if (StartsWith(path, LONG_UNC_PREFIX))
        return {8, true};
    if (StartsWith(path, LONG_PREFIX))
        return {4, false};
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
        return {2, true};
    return {0, false};
}

// The server's and the share's names behind a share's prefix, and where the root ends: past
// the separator that follows the share, when there is one.
struct ShareRoot {
    std::wstring server;
    std::wstring share;
    std::size_t end = 0;
};

// For "\\srv\share\x" and start 2 this gives "srv", "share" and end 12. For "\\srv" the share
// stays empty and end is 5, the path's length, so end never passes the text.
ShareRoot ReadShareRoot(const std::wstring& path, std::size_t start)
{
    ShareRoot root;
    std::size_t pos = start;
    for (std::wstring* name : {&root.server, &root.share}) {
        const std::size_t begin = pos;
        while (pos < path.size() && !IsPathSeparator(path[pos]))
            ++pos;
        *name = path.substr(begin, pos - begin);
        if (pos < path.size())
            ++pos;
    }
    root.end = pos;
    return root;
}

}  // namespace

bool IsPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::size_t RootLength(const std::wstring& path)
{
    const Prefix prefix = ReadPrefix(path);
    if (prefix.share)
        return ReadShareRoot(path, prefix.start).end;
    // "C:\Srv" gives 2 and "\\?\C:\Srv" gives 6; the separator behind the colon is not counted,
    // unlike the one behind a share. Callers that need it in the root add it themselves.
    if (path.size() >= prefix.start + 2 && path[prefix.start + 1] == L':')
        return prefix.start + 2;
    return prefix.start;
}

bool IsFullyQualifiedPath(const std::wstring& path)
{
    const Prefix prefix = ReadPrefix(path);
    const std::size_t start = prefix.start;
    // Three characters are the least that fix a place on a drive: letter, colon and separator.
    // "C:Srv" fails here because it depends on the drive's current folder.
    if (!prefix.share)
        return path.size() >= start + 3 && IsDriveLetter(path[start]) && path[start + 1] == L':' &&
               IsPathSeparator(path[start + 2]);
    // "\\server\share": both named, and neither "." nor "?" (the device and long forms).
    const ShareRoot root = ReadShareRoot(path, start);
    for (const std::wstring* name : {&root.server, &root.share}) {
        if (name->empty() || *name == L"." || *name == L"?")
            return false;
    }
    return true;
}

bool IsSharePath(const std::wstring& path)
{
    // A device or long path ("\\.\", "//?/") starts as a share does, with "." or "?" for a server.
    const Prefix prefix = ReadPrefix(path);
    if (!prefix.share)
        return false;
    const std::wstring server = ReadShareRoot(path, prefix.start).server;
    return server != L"." && server != L"?";
}

// Only the prefix changes here. Windows takes a long path literally, so slashes and dot parts have
// to be resolved before this call.
std::wstring LongFormPath(const std::wstring& path)
{
    if (StartsWith(path, LONG_PREFIX))
        return path;
    // The two leading separators are replaced by the prefix: "\\srv\share" becomes
    // "\\?\UNC\srv\share".
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
        return LONG_UNC_PREFIX + path.substr(2);
    return LONG_PREFIX + path;
}

std::wstring ShortFormPath(const std::wstring& path)
{
    // Must precede the plain long prefix, which would match as well and return "UNC\srv\share", a
    // relative path.
    if (path.size() >= 8 && EqualsNoCase(path.substr(0, 8), LONG_UNC_PREFIX))
        return L"\\\\" + path.substr(8);
    if (StartsWith(path, LONG_PREFIX))
        return path.substr(4);
    return path;
}

std::wstring ResolveDotParts(const std::wstring& path)
{
    if (!IsFullyQualifiedPath(path))
        return path;
    // Everything up to here is copied and never enters parts, so no ".." can remove the drive,
    // server or share.
    std::size_t root = RootLength(path);
    std::wstring resolved;
    for (std::size_t i = 0; i < root; ++i)
        resolved += IsPathSeparator(path[i]) ? L'\\' : path[i];
    // The drive's own separator belongs to the root here.
    if (root < path.size() && IsPathSeparator(path[root])) {
        resolved += L'\\';
        ++root;
    }
    std::vector<std::wstring> parts;
    std::size_t pos = root;
    // The loop also runs once at the end of the text, where the empty part is skipped; pos then
    // passes the length and ends it.
    while (pos <= path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        const std::wstring part = path.substr(pos, end - pos);
        if (part == L"..") {
            // A ".." with nothing left to remove is dropped: "C:\a\..\..\b" gives "C:\b".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        resolved += (i > 0 ? L"\\" : L"") + parts[i];
    // A trailing separator stays, as Windows keeps it.
    if (!parts.empty() && IsPathSeparator(path.back()))
        resolved += L'\\';
    return resolved;
}

std::wstring AbsolutePath(const std::wstring& path, const std::wstring& currentDirectory)
{
    const bool drive = path.size() >= 3 && path[1] == L':' && IsPathSeparator(path[2]);
    const bool unc = path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
    if (path.empty() || drive || unc || currentDirectory.empty())
        return path;
    // With "D:\work" as current directory, "\x" becomes "D:\x". A current directory that has no
    // drive letter adds nothing.
    if (IsPathSeparator(path[0]))
        return currentDirectory.substr(0, currentDirectory.size() >= 2 && currentDirectory[1] == L':' ? 2 : 0) + path;
    return InFolder(RemoveBackslash(currentDirectory), path);
}

std::wstring InFolder(const std::wstring& folder, const std::wstring& name)
{
    // An empty folder gives the bare name, not a path that starts at the root.
    return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return std::wstring();
    // "C:\a.txt" gives "C:\", whereas "C:\Srv\a.txt" gives "C:\Srv" without its separator.
    if (separator > 0 && path[separator - 1] == L':')
        return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::wstring FileNameOf(const std::wstring& path)
{
    return FileNameOf(path.c_str());
}

const wchar_t* FileNameOf(const wchar_t* path)
{
    // Starting at path itself returns a path without separators whole.
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c != L'\0'; ++c) {
        if (IsPathSeparator(*c))
            name = c + 1;
    }
    return name;
}

std::wstring RemoveBackslash(const std::wstring& path)
{
    // Only the three-character form is a drive's root; "C:\Srv\" loses its backslash, and "C:\"
    // would change its meaning without it.
    const bool driveRoot = path.size() == 3 && path[1] == L':' && path[2] == L'\\';
    if (path.empty() || path.back() != L'\\' || path.size() == 1 || driveRoot)
        return path;
    return path.substr(0, path.size() - 1);
}

std::wstring RemoveTrailingSeparator(std::wstring path)
{
    // The size test keeps "\" from becoming empty, which would turn the root into no folder at
    // all.
    while (path.size() > 1 && IsPathSeparator(path.back()))
        path.pop_back();
    return path;
}

std::wstring ComparablePath(const std::wstring& path)
{
    // Slashes are converted first so that ShortFormPath, which knows backslash prefixes only, also
    // recognises "//?/C:/Srv/"; the result is "C:\Srv".
    std::wstring slashes = path;
    for (wchar_t& c : slashes) {
        if (c == L'/')
            c = L'\\';
    }
    std::wstring result = ShortFormPath(slashes);
    // "C:\" and "\\" keep their backslash; every other path loses its last one.
    if (result.size() > 3 && result.back() == L'\\')
        result.pop_back();
    return result;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return EqualsNoCase(ComparablePath(a), ComparablePath(b));
}

}  // namespace libranto
