// The file-security adapter against Wine's file system: the console file held so that it can
// still be started but neither written nor moved, the places read along its path and below its
// folder (the tree's bound on levels too), and the program's folder. Wine makes every
// descriptor from the Unix mode (the owner is the Wine account; Everyone may read), so what
// other accounts may do is shown end to end by changing modes from outside
// (tests/e2e/console_trust_e2e.py) and decided in the native tables.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport_win32.h"
#include "common/AccessRules.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "env/FileSecurity_win32.h"
#include "env/FolderTree.h"

using namespace libranto;

namespace {

// A server folder of its own in the temporary folder: "<top>\ORVIS Console\Console.exe" (a copy
// of the test child) with "Lattice.Core.dll" and "Console.exe.config" beside it.
class ConsoleFolder {
public:
    // CreateDirectoryW makes one level at a time, so the outer folder has to come first. No result
    // is checked here: a setup that failed shows up in the tests as an open error or a wrong count
    // of objects.
    ConsoleFolder()
    {
        top = test::TempFolderForTest() + test::UniqueName(L"LibrantoTrust");
        folder = top + L"\\ORVIS Console";
        console = folder + L"\\Console.exe";
        CreateDirectoryW(top.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        // A program that really runs is needed, because one test starts Console.exe and reads its
        // exit code. TRUE refuses to copy over an existing file.
        CopyFileW((test::ModuleFolderForTest() + L"\\adapterchild.exe").c_str(), console.c_str(), TRUE);
        for (const wchar_t* name : {L"Lattice.Core.dll", L"Console.exe.config"}) {
            // Left empty; the tests look at names and descriptors, not at content. Share mode 0
            // would keep later opens for reading or writing out, so the handle is closed at once.
            const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
            CloseHandle(file);
        }
    }
    // RemoveDirectoryW takes only empty folders, hence files first, then the inner folder, then
    // the outer one. moved.exe is there only if the rename that a test expects to be refused went
    // through. Whatever a test adds below the folder must be gone before this runs.
    ~ConsoleFolder()
    {
        for (const wchar_t* name : {L"Console.exe", L"Lattice.Core.dll", L"Console.exe.config", L"moved.exe"})
            DeleteFileW((folder + L"\\" + name).c_str());
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(top.c_str());
    }
    // A copy would delete the same folder a second time, while the first object is still using it.
    ConsoleFolder(const ConsoleFolder&) = delete;
    ConsoleFolder& operator=(const ConsoleFolder&) = delete;

    std::wstring top;
    std::wstring folder;
    std::wstring console;
};

// Expected and reported paths both pass through here before they are compared, so that a drive
// root has the same form on both sides.
std::wstring WithoutTrailingBackslash(std::wstring path)
{
    return RemoveBackslash(path);
}

}  // namespace

TEST(FileSecurityTest, TheHeldConsoleCanBeStartedButNeitherWrittenNorMoved)
{
    ConsoleFolder server;
    {
        // Lives in a block of its own, shorter than the server folder's: its end is what lets the
        // file go, and the last part of the test depends on that.
        Win32FileSecurityApi security;
        const ConsoleFileFacts facts = security.HoldConsoleFile(server.console);
        ASSERT_EQ(facts.openError, 0u);

        // This open shares reading, writing and deleting, so a sharing violation can come only
        // from what the held handle does not share.
        const HANDLE writer =
            CreateFileW(server.console.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read before CloseHandle or a test macro can make another call that overwrites it.
        const DWORD writeError = GetLastError();
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // A rename needs delete access to the file, which the hold does not share. The error is
        // read in the very next statement for the same reason as above.
        EXPECT_FALSE(MoveFileExW(server.console.c_str(), (server.folder + L"\\moved.exe").c_str(), 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

        // The quotes are needed because the folder's name has a space: without them the child
        // would take the path for two arguments and not find "exit" where it looks. CreateProcessW
        // may write into this buffer, so it cannot be a constant.
        std::wstring commandLine = L"\"" + server.console + L"\" exit 5";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(server.console.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process));
        // A child that hangs does not hang the test: after 30 seconds the exit code reads as
        // STILL_ACTIVE (259) and the comparison with 5 fails.
        WaitForSingleObject(process.hProcess, 30000);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(exitCode, 5u);
    }
    // Let go with the adapter: now it can be written.
    const HANDLE writer =
        CreateFileW(server.console.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The open above shares nothing, so it would also fail if a handle for reading were left over,
    // not just one that refuses writers.
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
}

TEST(FileSecurityTest, TheFileItsFolderEveryFolderAboveAndTheFilesBesideAreRead)
{
    ConsoleFolder server;
    // Declared after the server folder and therefore destroyed before it; a console file still
    // held could not be deleted by the folder's destructor.
    Win32FileSecurityApi security;
    const ConsoleFileFacts facts = security.HoldConsoleFile(server.console);
    ASSERT_EQ(facts.openError, 0u);
    EXPECT_TRUE(EqualsNoCase(facts.finalPath, server.console)) << facts.finalPath;

    // The expected places: the file, its folder, each folder above it down to "C:\", the files
    // beside it.
    std::vector<std::pair<std::wstring, ObjectLevel>> expected{{server.console, ObjectLevel::File},
                                                               {server.folder, ObjectLevel::Folder}};
    // The root is added before the size check ends the loop. For "C:\Temp\X\ORVIS Console" it adds
    // "C:\Temp\X", "C:\Temp" and "C:\", whose 3 characters stop it.
    for (std::wstring above = FolderOf(server.folder);; above = FolderOf(above)) {
        expected.emplace_back(WithoutTrailingBackslash(above), ObjectLevel::FolderAbove);
        if (above.size() <= 3)
            break;
    }
    expected.emplace_back(server.folder + L"\\Console.exe.config", ObjectLevel::File);
    expected.emplace_back(server.folder + L"\\Lattice.Core.dll", ObjectLevel::File);
    // Has to end the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(facts.objects.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SecuredObject& object = facts.objects[i];
        SCOPED_TRACE(ToUtf8(object.path));
        // The last two entries are the files beside the console, whose order is not fixed, so
        // their paths are left for the sorted comparison below. With 7 expected places, indexes 0
        // to 4 are compared here. The level can be checked for all 7, as both of those files have
        // the same one.
        if (i + 2 < expected.size()) {
            EXPECT_TRUE(EqualsNoCase(WithoutTrailingBackslash(object.path), expected[i].first))
                << ToUtf8(expected[i].first);
        }
        EXPECT_EQ(object.level, expected[i].second);
        EXPECT_EQ(object.security.error, 0u);
        EXPECT_FALSE(object.security.ownerSid.empty());
        EXPECT_FALSE(object.security.entries.empty());
    }
    // The files beside it in the folder's order, whatever that is.
    std::vector<std::wstring> beside{facts.objects[expected.size() - 2].path, facts.objects.back().path};
    // Sorted, the two line up with the expected list, where "Console.exe.config" stands before
    // "Lattice.Core.dll".
    std::sort(beside.begin(), beside.end());
    EXPECT_TRUE(EqualsNoCase(beside[0], expected[expected.size() - 2].first));
    EXPECT_TRUE(EqualsNoCase(beside[1], expected.back().first));

    // Wine's default layout: owned by the run's account, Everyone may read. Trusted throughout.
    const TrustedAccounts trusted = security.ReadTrustedAccounts();
    EXPECT_FALSE(trusted.runAccountSid.empty());
    for (const SecuredObject& object : facts.objects)
        EXPECT_FALSE(FindUntrustedAccess(object.security, object.level, trusted)) << ToUtf8(object.path);
    EXPECT_EQ(security.NameOfAccount(L"S-1-1-0").name, L"Everyone");
}

TEST(FileSecurityTest, AConsoleThatIsNotThereIsToldApart)
{
    ConsoleFolder server;
    Win32FileSecurityApi security;
    // Here the folder exists and just the file is missing; in the next call a folder on the way is
    // missing, which Windows reports with a different code.
    EXPECT_EQ(security.HoldConsoleFile(server.folder + L"\\Missing.exe").openError,
              static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(security.HoldConsoleFile(server.top + L"\\Missing\\Console.exe").openError,
              static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(FileSecurityTest, AFolderAndEveryFileInIt)
{
    ConsoleFolder server;
    Win32FileSecurityApi security;
    const std::vector<SecuredObject> objects = security.ReadFolderSecurity(server.folder);
    // The folder itself comes first, then its three files: the program, the library and the
    // configuration.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].path, server.folder);
    EXPECT_EQ(objects[0].level, ObjectLevel::Folder);
    std::vector<std::wstring> files;
    for (std::size_t i = 1; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].level, ObjectLevel::File);
        EXPECT_EQ(objects[i].security.error, 0u);
        // The extra 1 drops the backslash between folder and name, so "...\ORVIS
        // Console\Console.exe" leaves "Console.exe".
        files.push_back(objects[i].path.substr(server.folder.size() + 1));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::wstring>{L"Console.exe", L"Console.exe.config", L"Lattice.Core.dll"}));
    EXPECT_EQ(security.ReadFileSecurity(server.folder + L"\\Missing.ini").error,
              static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

namespace {

// Folders made below the console's folder, removed again, deepest first, when the test ends.
class Subfolders {
public:
    explicit Subfolders(std::wstring top) : m_top(std::move(top)) {}
    ~Subfolders()
    {
        // A parent is recorded before what is made inside it, so going backwards empties each
        // folder before its own turn. Declare this object after the ConsoleFolder, so that it is
        // destroyed first.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            // DeleteFileW fails on a folder, which is how the two kinds are told apart without
            // recording which is which.
            if (!DeleteFileW(it->c_str()))
                RemoveDirectoryW(it->c_str());
        }
    }
    Subfolders(const Subfolders&) = delete;
    Subfolders& operator=(const Subfolders&) = delete;

    // Makes one level only: "de" has to be made before "de\sub". The path is recorded even when
    // the call fails.
    std::wstring Folder(const std::wstring& relative)
    {
        const std::wstring path = m_top + L"\\" + relative;
        CreateDirectoryW(path.c_str(), nullptr);
        m_made.push_back(path);
        return path;
    }
    std::wstring File(const std::wstring& relative)
    {
        const std::wstring path = m_top + L"\\" + relative;
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(file);
        m_made.push_back(path);
        return path;
    }

private:
    std::wstring m_top;
    std::vector<std::wstring> m_made;
};

// The result points into facts.objects, so facts must outlive it and stay unchanged; null when no
// object has that path.
const SecuredObject* Find(const ConsoleFileFacts& facts, const std::wstring& path)
{
    for (const SecuredObject& object : facts.objects) {
        if (EqualsNoCase(object.path, path))
            return &object;
    }
    return nullptr;
}

}  // namespace

TEST(FileSecurityTest, EverySubfolderOfTheConsolesFolderAndEveryFileInItIsRead)
{
    ConsoleFolder server;
    Subfolders made(server.folder);
    const std::wstring de = made.Folder(L"de");
    const std::wstring resources = made.File(L"de\\Console.resources.dll");
    const std::wstring sub = made.Folder(L"de\\sub");
    const std::wstring deeper = made.File(L"de\\sub\\deeper.dll");

    Win32FileSecurityApi security;
    const ConsoleFileFacts facts = security.HoldConsoleFile(server.console);
    ASSERT_EQ(facts.openError, 0u);
    EXPECT_EQ(facts.tree.limit, FolderTreeLimit::None);
    // Console.exe, its two files, de, its library and sub, and the library in sub.
    EXPECT_EQ(facts.tree.entries, 7u);
    const std::pair<std::wstring, ObjectLevel> expected[] = {{de, ObjectLevel::Folder},
                                                             {resources, ObjectLevel::File},
                                                             {sub, ObjectLevel::Folder},
                                                             {deeper, ObjectLevel::File}};
    for (const auto& [path, level] : expected) {
        SCOPED_TRACE(ToUtf8(path));
        const SecuredObject* object = Find(facts, path);
        // Ends the test on null, because the object is dereferenced right after.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->level, level);
        EXPECT_EQ(object->security.error, 0u);
        EXPECT_FALSE(object->security.ownerSid.empty());
    }
}

TEST(FileSecurityTest, AFolderMoreThanSixteenLevelsBelowTheConsoleStopsTheWalk)
{
    ConsoleFolder server;
    Subfolders made(server.folder);
    std::wstring relative;
    // The argument appends to relative and passes the new value on, so the calls make "L1",
    // "L1\L2" and so on, one level each. After the loop relative names the deepest folder that is
    // still allowed.
    for (std::size_t level = 1; level <= FOLDER_TREE_MOST_LEVELS; ++level)
        made.Folder(relative += (relative.empty() ? L"" : L"\\") + std::wstring(L"L") + std::to_wstring(level));
    {
        Win32FileSecurityApi security;
        const ConsoleFileFacts facts = security.HoldConsoleFile(server.console);
        EXPECT_EQ(facts.tree.limit, FolderTreeLimit::None);
        // The bound is inclusive: the folder at the last allowed level is itself read.
        EXPECT_NE(Find(facts, server.folder + L"\\" + relative), nullptr);
    }
    // Uses + and not +=, so exactly one level is added below the deepest allowed one. The new
    // adapter then walks the tree afresh.
    const std::wstring tooDeep = made.Folder(relative + L"\\L17");
    Win32FileSecurityApi security;
    const ConsoleFileFacts facts = security.HoldConsoleFile(server.console);
    EXPECT_EQ(facts.tree.limit, FolderTreeLimit::Levels);
    EXPECT_TRUE(EqualsNoCase(facts.tree.limitPath, tooDeep)) << ToUtf8(facts.tree.limitPath);
    // The folder that stopped the walk is named in limitPath but is not among the objects read.
    EXPECT_EQ(Find(facts, tooDeep), nullptr);
}
