// The program's rules for Windows paths: where the root ends, the long and short forms, the
// folder and the name of a path, trailing separators, and whether two paths name one place.
// Pure text rules: nothing here asks the file system.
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
// "\\?\UNC\server\share" ("UNC" in any case); any other path as it is.
std::wstring ShortFormPath(const std::wstring& path);

// A fully qualified path with its "." and ".." parts resolved and its separators made
// backslashes, as Windows resolves them before it opens anything: ".." never climbs above the
// root. Only for paths that IsFullyQualifiedPath accepts; others come back as they are.
std::wstring ResolveDotParts(const std::wstring& path);

// The path as it stands when it is absolute ("C:\..." or "\\server\..."); otherwise taken
// from the given current directory ("\x" from its drive).
std::wstring AbsolutePath(const std::wstring& path, const std::wstring& currentDirectory);

// The folder part of a path, cut at its last separator of either kind; a drive's root keeps its
// backslash ("C:" alone is the drive's current folder, another place). No separator: empty.
std::wstring FolderOf(const std::wstring& path);
// name inside folder: one backslash between them, none added after a root such as "C:\\".
std::wstring InFolder(const std::wstring& folder, const std::wstring& name);

// What follows the last '\' or '/' of path: path itself when it has neither, an empty text when
// it ends in one.
std::wstring FileNameOf(const std::wstring& path);
// The same, cut where the run also has no heap to spare (at a crash): points into path and
// allocates nothing.
const wchar_t* FileNameOf(const wchar_t* path);

// A folder as it is shown and walked: one trailing backslash removed unless the path is a root
// ("C:\" or "\").
std::wstring RemoveBackslash(const std::wstring& path);
// A folder ready to have "\" and a name joined to it: every trailing separator of either kind
// removed, a root's too ("C:\" gives "C:"), but never the path's first character.
std::wstring RemoveTrailingSeparator(std::wstring path);

// The path in the form two paths are compared in, as Windows hands paths back (the final path
// of an open file against the path that was asked for): its short form, forward slashes made
// backslashes, no trailing backslash below a root.
std::wstring ComparablePath(const std::wstring& path);

// Equal in their comparable forms, ignoring the case of ASCII letters only: a path that differs
// in the case of another letter counts as another place (the run then writes elsewhere rather
// than trust a name it could not match).
bool SamePath(const std::wstring& a, const std::wstring& b);

}  // namespace libranto
