/*
 * Splits a path into its root and the rest by looking at its first characters. The functions share
 * one scheme: recognise the prefix, then step over a drive or over a server and a share.
 * ResolveDotParts builds on the other two steps: it accepts only what IsFullyQualifiedPath passes
 * and leaves the part measured by RootLength out of reach of "..".
 */
#include "common/PathRoots.h"

#include <vector>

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

}  // namespace

bool IsPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::size_t RootLength(const std::wstring& path)
{
    std::size_t start = 0;
    bool unc = false;
    // The long share prefix begins with the long prefix, so it has to be tested first; otherwise
    // "UNC" would be read as the start of a folder path.
    if (StartsWith(path, LONG_UNC_PREFIX)) {
        start = 8;
        unc = true;
    } else if (StartsWith(path, LONG_PREFIX)) {
        start = 4;
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        start = 2;
        unc = true;
    }
    if (unc) {
        // server and share
        std::size_t pos = start;
        // Each round passes one name and the separator behind it: "\\srv\share\x" goes from 2 to 6
        // to 12. A path that ends early stops at its own length.
        for (int part = 0; part < 2; ++part) {
            while (pos < path.size() && !IsPathSeparator(path[pos]))
                ++pos;
            if (pos < path.size())
                ++pos;
        }
        return pos;
    }
    if (path.size() >= start + 2 && path[start + 1] == L':')
        return start + 2;
    return start;
}

bool IsFullyQualifiedPath(const std::wstring& path)
{
    std::size_t start = 0;
    bool unc = false;
    if (StartsWith(path, LONG_UNC_PREFIX)) {
        start = 8;
        unc = true;
    } else if (StartsWith(path, LONG_PREFIX)) {
        start = 4;
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        start = 2;
        unc = true;
    }
    // Without the separator, "C:Srv" would pass, though it depends on the drive's current folder.
    if (!unc)
        return path.size() >= start + 3 && IsDriveLetter(path[start]) && path[start + 1] == L':' &&
               IsPathSeparator(path[start + 2]);
    // "\\server\share": both named, and neither "." nor "?" (the device and long forms).
    std::size_t pos = start;
    for (int part = 0; part < 2; ++part) {
        const std::size_t begin = pos;
        while (pos < path.size() && !IsPathSeparator(path[pos]))
            ++pos;
        const std::wstring name = path.substr(begin, pos - begin);
        if (name.empty() || name == L"." || name == L"?")
            return false;
        if (pos < path.size())
            ++pos;
    }
    return true;
}

bool IsSharePath(const std::wstring& path)
{
    if (StartsWith(path, LONG_UNC_PREFIX))
        return true;
    // Long drive paths and device paths also begin with two backslashes, so they must be ruled out
    // before the general test below.
    if (StartsWith(path, LONG_PREFIX) || StartsWith(path, L"\\\\.\\"))
        return false;
    return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

std::wstring ResolveDotParts(const std::wstring& path)
{
    if (!IsFullyQualifiedPath(path))
        return path;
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
    // Pos may equal the length, which gives one last empty part that adds no name.
    while (pos <= path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        const std::wstring part = path.substr(pos, end - pos);
        if (part == L"..") {
            // With no part left, ".." is ignored: "C:\a\..\..\b" gives "C:\b".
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

}  // namespace libranto
