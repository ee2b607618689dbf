// The console's folder tree within bounds: every subfolder and every file below the console's
// folder, each judged where it lies, read breadth first so that the files beside the console
// come first. The platform lists a folder and reads a descriptor; which objects are read, at
// which level, what is entered and where the walk stops is decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/SystemError.h"
#include "env/FileSecurity.h"

namespace libranto {

// Past these the tree is not read to its end, and what is not read cannot be called safe.
inline constexpr std::size_t FOLDER_TREE_MOST_ENTRIES = 20000;
inline constexpr std::size_t FOLDER_TREE_MOST_LEVELS = 16;

// One name that a folder holds ("." and ".." are not names).
struct FolderEntry {
    std::wstring name;
    bool folder = false;
    // A junction, a mount point or a symbolic link: judged as itself and never entered.
    bool reparsePoint = false;
};

struct FolderListing {
    // Not SYSTEM_ERROR_NONE: the folder could not be listed to its end; entries holds what was.
    std::uint32_t error = SYSTEM_ERROR_NONE;
    std::vector<FolderEntry> entries;
};

// The console's folder, its subfolders and their files, read breadth first: each subfolder at
// the folder level (ObjectLevel::Folder), each file at the file level. Every name is read as
// itself (itself = true: a link's own descriptor); a file that is a link is read besides for
// what it leads to, which is what a program that loads it gets. A folder that cannot be listed
// is the object "<folder>\*" whose descriptor cannot be read.
using ListFolder = std::function<FolderListing(const std::wstring& folder)>;
using ReadDescriptor = std::function<ObjectSecurity(const std::wstring& path, bool itself)>;

// Adds the tree below top (top itself not: it is read with the folders on the path) to
// objects, leaving out the name skip in top, and says how far it got. The walk stops at the
// first entry past FOLDER_TREE_MOST_ENTRIES, or at the first subfolder more than
// FOLDER_TREE_MOST_LEVELS below top, without reading it.
FolderTreeWalk WalkFolderTree(const std::wstring& top, const std::wstring& skip, const ListFolder& list,
                              const ReadDescriptor& read, std::vector<SecuredObject>& objects);

}  // namespace libranto
