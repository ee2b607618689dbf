// The walk of the console's folder tree: what it reads and at which level, what it never
// enters, and where its bounds stop it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "env/FolderTree.h"

using namespace libranto;

namespace {

const std::wstring TOP = L"D:\\Srv\\ORVIS Console";

// Folders as a test lays them out; every listing and every read is noted.
struct Tree {
    // Entries by full folder path. A folder not laid out here lists as a default FolderListing, so
    // a test names only the folders that hold something.
    std::map<std::wstring, FolderListing> folders;
    // Folders in the order the walk asked for them; a folder missing here was never entered.
    std::vector<std::wstring> listed;
    // Each path read, with true when the name itself was read and false when it was what the name
    // leads to.
    std::vector<std::pair<std::wstring, bool>> reads;
    std::vector<SecuredObject> objects;

    // Runs the walk with callbacks that answer from this Tree. The three records only grow, so a
    // Tree serves for one walk.
    FolderTreeWalk Walk(const std::wstring& skip = L"Console.exe")
    {
        return WalkFolderTree(
            TOP, skip,
            [this](const std::wstring& folder) {
                listed.push_back(folder);
                const auto it = folders.find(folder);
                return it == folders.end() ? FolderListing{} : it->second;
            },
            [this](const std::wstring& path, bool itself) {
                reads.emplace_back(path, itself);
                ObjectSecurity security;
                // The owner says which of the two reads made the descriptor, so a test can tell
                // them apart in objects.
                security.ownerSid = itself ? L"itself" : L"what it leads to";
                return security;
            },
            objects);
    }
};

FolderEntry File(const wchar_t* name)
{
    // The two flags are, in order, whether the entry is a folder and whether it is a link.
    return {name, false, false};
}
FolderEntry Folder(const wchar_t* name)
{
    return {name, true, false};
}
FolderEntry FolderLink(const wchar_t* name)
{
    return {name, true, true};
}
FolderEntry FileLink(const wchar_t* name)
{
    return {name, false, true};
}

// A chain of folders "L1\L2\..." levels deep below TOP, the last one holding a file.
Tree Chain(std::size_t levels, bool lastIsLink = false)
{
    Tree tree;
    std::wstring folder = TOP;
    for (std::size_t level = 1; level <= levels; ++level) {
        const std::wstring name = L"L" + std::to_wstring(level);
        // Only the deepest folder can be a link; those above it stay plain so that the walk gets
        // down to it.
        const bool link = lastIsLink && level == levels;
        tree.folders[folder].entries.push_back({name, true, link});
        folder += L"\\" + name;
    }
    // The loop leaves folder at the deepest level. Chain(16) therefore holds 16 folders and one
    // file, 17 entries in all.
    tree.folders[folder].entries.push_back(File(L"deep.dll"));
    return tree;
}

}  // namespace

TEST(FolderTree, EverySubfolderAndFileIsReadAtItsLevelAndNoLinkIsEntered)
{
    Tree tree;
    tree.folders[TOP].entries = {File(L"Console.exe"), File(L"Lattice.Core.dll"), Folder(L"de"),
                                 FolderLink(L"junction"), FileLink(L"Linked.dll")};
    tree.folders[TOP + L"\\de"].entries = {File(L"Lattice.Core.resources.dll"), Folder(L"sub")};
    tree.folders[TOP + L"\\de\\sub"].entries = {File(L"deeper.dll")};
    // Whatever the junction leads to is never listed.
    tree.folders[TOP + L"\\junction"].entries = {File(L"elsewhere.dll")};

    const FolderTreeWalk walk = tree.Walk();

    EXPECT_EQ(walk.limit, FolderTreeLimit::None);
    // Five entries in the top folder, two in de and one in sub. Console.exe is counted though it
    // gives no object, while Linked.dll is counted once and gives two; that is why the objects
    // also come to eight.
    EXPECT_EQ(walk.entries, 8u);
    // The junction is missing here although it has entries laid out above.
    EXPECT_EQ(tree.listed, (std::vector<std::wstring>{TOP, TOP + L"\\de", TOP + L"\\de\\sub"}));
    const std::vector<std::pair<std::wstring, ObjectLevel>> expected = {
        {TOP + L"\\Lattice.Core.dll", ObjectLevel::File},
        {TOP + L"\\de", ObjectLevel::Folder},
        // A link as itself: by who may re-point it.
        {TOP + L"\\junction", ObjectLevel::ReparsePoint},
        {TOP + L"\\Linked.dll", ObjectLevel::ReparsePoint},
        {TOP + L"\\Linked.dll", ObjectLevel::File},
        {TOP + L"\\de\\Lattice.Core.resources.dll", ObjectLevel::File},
        {TOP + L"\\de\\sub", ObjectLevel::Folder},
        {TOP + L"\\de\\sub\\deeper.dll", ObjectLevel::File},
    };
    ASSERT_EQ(tree.objects.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(ToUtf8(expected[i].first));
        EXPECT_EQ(tree.objects[i].path, expected[i].first);
        EXPECT_EQ(tree.objects[i].level, expected[i].second);
    }
    // Each name as itself; a file that is a link besides for what a program loading it gets.
    for (std::size_t i = 0; i < tree.reads.size(); ++i)
        EXPECT_EQ(tree.reads[i].second, i != 4) << ToUtf8(tree.reads[i].first);
    // Objects 3 and 4 are both Linked.dll, first as the link and then as the file it leads to,
    // each with the descriptor of its own read.
    EXPECT_EQ(tree.objects[3].security.ownerSid, L"itself");
    EXPECT_EQ(tree.objects[4].security.ownerSid, L"what it leads to");
}

TEST(FolderTree, AFolderThatCannotBeListedToItsEndIsAPlaceWithoutDescriptor)
{
    Tree tree;
    tree.folders[TOP].entries = {File(L"Console.exe"), Folder(L"de"), Folder(L"fr")};
    // Error 5 together with an entry is a listing that broke off part way: what it did deliver
    // must still be read.
    tree.folders[TOP + L"\\de"] = {5, {File(L"listed.dll")}};
    tree.folders[TOP + L"\\fr"].entries = {File(L"fr.dll")};
    const FolderTreeWalk walk = tree.Walk();
    EXPECT_EQ(walk.limit, FolderTreeLimit::None);
    // The folders de and fr from the top, then listed.dll, the place for the rest of de, and
    // fr.dll.
    ASSERT_EQ(tree.objects.size(), 5u);
    EXPECT_EQ(tree.objects[2].path, TOP + L"\\de\\listed.dll");
    // The star stands for the names the listing did not deliver, and the object carries the
    // listing's error in place of a descriptor.
    EXPECT_EQ(tree.objects[3].path, TOP + L"\\de\\*");
    EXPECT_EQ(tree.objects[3].security.error, 5u);
    // The walk goes on with the next folder.
    EXPECT_EQ(tree.objects[4].path, TOP + L"\\fr\\fr.dll");
    EXPECT_EQ(tree.objects[4].security.error, 0u);
}

// The console's own name is left out in its folder only: the same name deeper is read.
TEST(FolderTree, OnlyTheConsoleItselfIsLeftOut)
{
    Tree tree;
    // Written in another letter case than the name to skip, so the comparison has to ignore case.
    tree.folders[TOP].entries = {File(L"console.EXE"), Folder(L"old")};
    tree.folders[TOP + L"\\old"].entries = {File(L"Console.exe")};
    tree.Walk();
    ASSERT_EQ(tree.objects.size(), 2u);
    EXPECT_EQ(tree.objects[1].path, TOP + L"\\old\\Console.exe");
}

TEST(FolderTree, PastItsBoundsTheWalkStopsAndSaysWhere)
{
    struct Case {
        const char* name;
        Tree tree;
        FolderTreeLimit limit;
        // Entries counted by the walk, including the one that crossed a bound.
        std::size_t entries;
        // Expected only where the depth stops the walk; a stop by the number of entries leaves it
        // empty.
        std::wstring limitPath;
    };
    // Lays out inTop entries in the top folder, the folder sub being one of them, and inSub files
    // below it. The first loop starts at 1 for that reason: wide(3, 2) gives sub, f1.dll and
    // f2.dll, then g0.dll and g1.dll, five entries.
    const auto wide = [](std::size_t inTop, std::size_t inSub) {
        Tree tree;
        tree.folders[TOP].entries.push_back(Folder(L"sub"));
        for (std::size_t i = 1; i < inTop; ++i)
            tree.folders[TOP].entries.push_back({L"f" + std::to_wstring(i) + L".dll", false, false});
        for (std::size_t i = 0; i < inSub; ++i)
            tree.folders[TOP + L"\\sub"].entries.push_back({L"g" + std::to_wstring(i) + L".dll", false, false});
        return tree;
    };
    // The path of the folder one level too deep, built as Chain builds its names.
    std::wstring seventeen = TOP;
    for (int level = 1; level <= 17; ++level)
        seventeen += L"\\L" + std::to_wstring(level);
    // The count runs over the whole walk and not per folder: one less than the bound in the top
    // folder and two in sub make one too many. Chain(17) counts 17 and not 18, because the
    // seventeenth folder is not listed and its file never seen. As a link the same name is fine,
    // since it would not be entered anyway.
    Case cases[] = {
        {"20000 entries in all", wide(FOLDER_TREE_MOST_ENTRIES, 0), FolderTreeLimit::None, FOLDER_TREE_MOST_ENTRIES,
         L""},
        {"20001 entries in one folder", wide(FOLDER_TREE_MOST_ENTRIES + 1, 0), FolderTreeLimit::Entries,
         FOLDER_TREE_MOST_ENTRIES + 1, L""},
        {"20001 entries across two folders", wide(FOLDER_TREE_MOST_ENTRIES - 1, 2), FolderTreeLimit::Entries,
         FOLDER_TREE_MOST_ENTRIES + 1, L""},
        {"16 levels of folders", Chain(16), FolderTreeLimit::None, 17, L""},
        {"17 levels of folders", Chain(17), FolderTreeLimit::Levels, 17, seventeen},
        {"a link 17 levels down is judged, not entered", Chain(17, true), FolderTreeLimit::None, 17, L""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderTreeWalk walk = c.tree.Walk(L"");
        EXPECT_EQ(walk.limit, c.limit);
        EXPECT_EQ(walk.entries, c.entries);
        EXPECT_EQ(walk.limitPath, c.limitPath);
        // Nothing past the bound is read.
        if (c.limit != FolderTreeLimit::None) {
            // The entry that crossed the bound is counted but not read: 17 folders down, 17 are
            // counted and 16 have an object.
            EXPECT_EQ(c.tree.objects.size(), c.entries - 1);
        }
    }
}
