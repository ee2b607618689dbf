// Who may change or read the files the run hands to the server: the descriptors of the console,
// the folders on its path and its whole folder tree, of the deployment settings and of the
// program's own folder. The seam reads; the run decides (common/AccessRules.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/AccessRules.h"
#include "common/FileIdentity.h"
#include "common/SystemError.h"

namespace libranto {

// One file or folder and its descriptor as read, with the rights that matter for what it is.
struct SecuredObject {
    std::wstring path;
    ObjectLevel level = ObjectLevel::File;
    ObjectSecurity security;
};

// Why the console's folder tree was not read to its end.
enum class FolderTreeLimit {
    None,
    Entries,  // more names than FOLDER_TREE_MOST_ENTRIES (env/FolderTree.h)
    Levels,   // a subfolder more than FOLDER_TREE_MOST_LEVELS below the console's folder
};

// How far the walk of the console's folder tree got.
struct FolderTreeWalk {
    // The names found in the tree, the console's own included.
    std::size_t entries = 0;
    FolderTreeLimit limit = FolderTreeLimit::None;
    // Levels: the subfolder that was too deep to be read.
    std::wstring limitPath;
    // The walk's time, as the platform measured it.
    std::uint32_t milliseconds = 0;
};

// The console file, held open, and what it was found to be.
struct ConsoleFileFacts {
    // Not SYSTEM_ERROR_NONE: the file could not be opened (or its final path not read); nothing
    // else was read.
    std::uint32_t openError = SYSTEM_ERROR_NONE;
    // The file's path as its handle names it, after every link and junction.
    std::wstring finalPath;
    // The held handle's file: a console started from finalPath must be this very file.
    FileIdentity identity;
    // The file itself, its folder, each folder above it up to the volume's root, the folders and
    // links of the path as it was named where that differs, then every other name in its folder
    // and in its subfolders, level by level (env/FolderTree.h). A junction, mount point or
    // symbolic link on either path is there as itself (ObjectLevel::ReparsePoint).
    std::vector<SecuredObject> objects;
    // The walk of the console's folder tree.
    FolderTreeWalk tree;
};

class FileSecurityApi {
public:
    virtual ~FileSecurityApi() = default;
    // Opens the console file for reading, shared for reading only and not inheritable, and keeps
    // it open until the process ends: until then nobody can change, replace or move it, and it
    // can still be started. Reads its identity through the handle (none read: openError). Then reads the descriptors of
    // it and of everything it depends on (ConsoleFileFacts::objects); a descriptor that cannot be read has its error
    // set.
    [[nodiscard]] virtual ConsoleFileFacts HoldConsoleFile(const std::wstring& path) = 0;
    // The folder (ObjectLevel::Folder) followed by every file in it (ObjectLevel::File).
    [[nodiscard]] virtual std::vector<SecuredObject> ReadFolderSecurity(const std::wstring& folder) = 0;
    // One file's descriptor.
    [[nodiscard]] virtual ObjectSecurity ReadFileSecurity(const std::wstring& path) = 0;
    // The run's own account and the direct members of the local Administrators group.
    [[nodiscard]] virtual TrustedAccounts ReadTrustedAccounts() = 0;
    // "BUILTIN\Users", "Everyone": the account's name when it is known without asking the
    // network; empty otherwise, with the call that failed where one did.
    [[nodiscard]] virtual AccountName NameOfAccount(const std::wstring& sid) = 0;
};

}  // namespace libranto
