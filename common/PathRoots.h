// Where a Windows path's root ends and whether the path names one place wherever the program
// runs. Pure text rules: nothing here asks the file system.
#pragma once

#include <cstddef>
#include <string>

namespace libranto {

// A backslash or a slash, as Windows reads either.
bool IsPathSeparator(wchar_t c);

// Length of the part of a path that names a drive or share rather than a folder: "C:",
// "\\server\share\" and either behind "\\?\" ("\\?\C:", "\\?\UNC\server\share\"); 0 for a
// path with no drive or share ("\Srv", "Srv").
std::size_t RootLength(const std::wstring& path);

// A drive letter and a separator ("D:\Srv"), a share ("\\server\share"), or either behind
// "\\?\". Not: empty, relative ("Srv"), rooted without a drive ("\Srv"), drive-relative
// ("C:Srv"), a device path ("\\.\C:\Srv") or a share without a server or a share name.
bool IsFullyQualifiedPath(const std::wstring& path);

// A path on a share ("\\server\share\...", "\\?\UNC\server\share\..."), whose descriptors
// speak of the file server's own accounts.
bool IsSharePath(const std::wstring& path);

// The long form of a fully qualified path, which has no length limit and takes every name as it
// stands: "\\?\C:\Srv", "\\?\UNC\server\share"; a path already in the long form comes back as
// it is.
std::wstring LongFormPath(const std::wstring& path);

// As a person reads a path: "C:\Srv" for "\\?\C:\Srv", "\\server\share" for
// "\\?\UNC\server\share"; any other path as it is.
std::wstring ShortFormPath(const std::wstring& path);

// A fully qualified path with its "." and ".." parts resolved and its separators made
// backslashes, as Windows resolves them before it opens anything: ".." never climbs above the
// root. Only for paths that IsFullyQualifiedPath accepts; others come back as they are.
std::wstring ResolveDotParts(const std::wstring& path);

}  // namespace libranto
