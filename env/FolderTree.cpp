/*
 * Walks the tree with a first-in, first-out queue instead of recursion, so one level is finished
 * before the next begins. Listing and descriptor reading come in as callbacks, and results are
 * appended to the caller's vector, which keeps what was gathered when a limit ends the walk early.
 */
#include "env/FolderTree.h"

#include <deque>
#include <utility>

#include "common/Paths.h"
#include "common/Text.h"

namespace libranto {

FolderTreeWalk WalkFolderTree(const std::wstring& top, const std::wstring& skip, const ListFolder& list,
                              const ReadDescriptor& read, std::vector<SecuredObject>& objects)
{
    FolderTreeWalk walk;
    struct Pending {
        std::wstring path;
        std::size_t level;
    };
    std::deque<Pending> folders{{RemoveBackslash(top), 0}};
    while (!folders.empty()) {
        const Pending folder = std::move(folders.front());
        folders.pop_front();
        const FolderListing listing = list(folder.path);
        // A path already ending in a backslash gets no second one.
        const std::wstring prefix =
            folder.path.empty() || folder.path.back() == L'\\' ? folder.path : folder.path + L"\\";
        for (const FolderEntry& entry : listing.entries) {
            // Counted before the skip test, so the skipped name counts too; entry 20001 stops the
            // walk with entries at 20001.
            if (++walk.entries > FOLDER_TREE_MOST_ENTRIES) {
                walk.limit = FolderTreeLimit::Entries;
                return walk;
            }
            // Deeper down, the same name is another file and is read.
            if (folder.level == 0 && EqualsNoCase(entry.name, skip))
                continue;
            const std::wstring path = prefix + entry.name;
            // With top at level 0, a folder at level 16 still has its files read, but a subfolder
            // in it would be level 17.
            if (entry.folder && !entry.reparsePoint && folder.level + 1 > FOLDER_TREE_MOST_LEVELS) {
                walk.limit = FolderTreeLimit::Levels;
                walk.limitPath = path;
                return walk;
            }
            // A link is judged by who may re-point it; what it leads to is not entered.
            const ObjectLevel level = entry.reparsePoint ? ObjectLevel::ReparsePoint
                                      : entry.folder     ? ObjectLevel::Folder
                                                         : ObjectLevel::File;
            objects.push_back({path, level, read(path, true)});
            if (entry.reparsePoint && !entry.folder)
                objects.push_back({path, ObjectLevel::File, read(path, false)});
            if (entry.folder && !entry.reparsePoint)
                folders.push_back({path, folder.level + 1});
        }
        // Names listed before the failure are already added, and the queued folders are still
        // walked.
        if (listing.error != SYSTEM_ERROR_NONE) {
            SecuredObject unlisted{prefix + L"*", ObjectLevel::File, {}};
            unlisted.security.error = listing.error;
            objects.push_back(std::move(unlisted));
        }
    }
    return walk;
}

}  // namespace libranto
