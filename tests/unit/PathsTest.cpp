#include <gtest/gtest.h>

#include "common/Paths.h"
#include "common/Text.h"

using namespace libranto;

// A drive's root is its letter and colon without the backslash after them, while a share's root
// takes in the separator that follows the share name if there is one. Code that cuts or appends at
// this length has to allow for that difference.
TEST(RootLength, DriveShareAndLongForms)
{
    struct Case {
        std::wstring path;
        std::size_t root;
    };
    const Case cases[] = {
        {L"C:\\Logs\\run.log", 2},
        {L"C:", 2},
        {L"C:run.log", 2},
        {L"\\\\server\\share\\Logs\\run.log", 15},
        {L"//server/share/run.log", 15},
        {L"\\\\server\\share", 14},
        {L"\\\\?\\C:\\Logs", 6},
        {L"\\\\?\\UNC\\server\\share\\Logs", 21},
        {L"\\Logs\\run.log", 0},
        {L"Logs\\run.log", 0},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RootLength(c.path), c.root) << std::string(c.path.begin(), c.path.end());
}

TEST(IsFullyQualifiedPath, OnlyADriveWithItsSeparatorOrAShareAlsoBehindTheLongPrefix)
{
    struct Case {
        std::wstring path;
        bool qualified;
    };
    const Case cases[] = {
        {L"D:\\Srv", true},
        {L"d:/Srv", true},
        {L"Z:\\Srv", true},
        {L"z:\\Srv", true},
        {L"a:\\Srv", true},
        {L"D:\\", true},
        {L"\\\\server\\share", true},
        {L"\\\\server\\share\\Srv", true},
        {L"\\\\?\\D:\\Srv", true},
        {L"\\\\?\\UNC\\server\\share\\Srv", true},
        {L"", false},
        {L"Srv", false},
        {L".\\Srv", false},
        {L"..\\Srv", false},
        {L"\\Srv", false},
        {L"C:Srv", false},
        {L"C:", false},
        {L"1:\\Srv", false},
        {L"\\\\server", false},
        {L"\\\\server\\", false},
        {L"\\\\\\share", false},
        {L"\\\\.\\C:\\Srv", false},
        {L"\\\\?\\Srv", false},
        {L"\\\\?\\C:Srv", false},
        {L"\\\\?\\UNC\\server", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFullyQualifiedPath(c.path), c.qualified) << std::string(c.path.begin(), c.path.end());
}

// Separators are evened out as well: D:/a//b/ becomes D:\a\b\, with the doubled one made single
// and the closing one kept. A path that is not fully qualified comes back as it is.
TEST(ResolveDotParts, AsWindowsResolvesThemNeverAboveTheRoot)
{
    struct Case {
        std::wstring path;
        std::wstring resolved;
    };
    // Traced: in D:\a\.\b\..\c the dot is dropped and .. takes b away, leaving D:\a\c. In
    // \\?\UNC\server\share\a\..\..\b the first .. takes a, the second finds nothing left below the
    // share and is dropped.
    const Case cases[] = {
        {L"D:\\Srv", L"D:\\Srv"},
        {L"D:\\Srv\\", L"D:\\Srv\\"},
        {L"D:\\a\\.\\b\\..\\c", L"D:\\a\\c"},
        {L"D:\\..\\..\\Srv", L"D:\\Srv"},
        {L"D:\\a\\..", L"D:\\"},
        {L"D:/a//b/", L"D:\\a\\b\\"},
        {L"\\\\server\\share\\..\\x", L"\\\\server\\share\\x"},
        {L"\\\\?\\D:\\a\\..\\b", L"\\\\?\\D:\\b"},
        {L"\\\\?\\UNC\\server\\share\\a\\..\\..\\b", L"\\\\?\\UNC\\server\\share\\b"},
        {L"..\\Srv", L"..\\Srv"},
        {L"C:..\\Srv", L"C:..\\Srv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDotParts(c.path), c.resolved) << std::string(c.path.begin(), c.path.end());
}

TEST(IsSharePath, SharesInBothFormsOnly)
{
    struct Case {
        std::wstring path;
        bool share;
    };
    // Two leading separators are not enough: //?/C:/Srv and \\.\C:\Srv begin with them too, and
    // neither ? nor . may pass for a server name.
    const Case cases[] = {
        {L"\\\\server\\share\\Srv", true},
        {L"//server/share/Srv", true},
        {L"\\\\?\\UNC\\server\\share\\Srv", true},
        {L"\\\\?\\D:\\Srv", false},
        {L"//?/C:/Srv", false},
        {L"//./C:/Srv", false},
        {L"\\\\.\\C:\\Srv", false},
        {L"D:\\Srv", false},
        {L"\\Srv", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSharePath(c.path), c.share) << std::string(c.path.begin(), c.path.end());
}

// The long form and back: what the descriptor reader opens and what the log shows of it.
TEST(LongFormPath, BothWaysForADriveAndAShare)
{
    struct Case {
        std::wstring shortForm;
        std::wstring longForm;
    };
    const Case cases[] = {
        {L"D:\\Srv\\Console.exe", L"\\\\?\\D:\\Srv\\Console.exe"},
        {L"\\\\server\\share\\Srv", L"\\\\?\\UNC\\server\\share\\Srv"},
        {L"D:\\", L"\\\\?\\D:\\"},
    };
    for (const Case& c : cases) {
        const std::string shown(c.shortForm.begin(), c.shortForm.end());
        EXPECT_EQ(LongFormPath(c.shortForm), c.longForm) << shown;
        EXPECT_EQ(ShortFormPath(c.longForm), c.shortForm) << shown;
        EXPECT_EQ(LongFormPath(c.longForm), c.longForm) << "already long: " << shown;
        EXPECT_EQ(ShortFormPath(c.shortForm), c.shortForm) << "already short: " << shown;
    }
    // This stands outside the table because it works one way only: LongFormPath writes UNC in
    // capitals, so the small letters would not come back.
    EXPECT_EQ(ShortFormPath(L"\\\\?\\unc\\server\\share"), L"\\\\server\\share");
}

TEST(SamePath, ComparesAsWindowsHandsPathsBack)
{
    struct Case {
        std::wstring a;
        std::wstring b;
        bool same;
    };
    const Case cases[] = {
        {L"\\\\?\\C:\\Temp\\Libranto.log", L"C:\\Temp\\Libranto.log", true},
        {L"\\\\?\\UNC\\server\\share\\x.log", L"\\\\server\\share\\x.log", true},
        {L"\\\\?\\unc\\server\\share\\x.log", L"\\\\SERVER\\share\\X.LOG", true},
        {L"C:\\TEMP\\", L"c:\\temp", true},
        {L"C:/Temp/x.log", L"C:\\Temp\\x.log", true},
        {L"C:\\", L"\\\\?\\C:\\", true},
        // The root, and drive C's current folder.
        {L"C:\\", L"C:", false},
        {L"\\\\?\\UNC\\server\\share\\Temp", L"Z:\\Temp", false},
        {L"\\\\?\\C:\\Windows\\win.ini", L"C:\\Temp\\Libranto.log", false},
        {L"C:\\Temp\\Libranto.log", L"C:\\Temp\\Libranto.log.txt", false},
        // Only ASCII letters are folded: another letter's case counts as another place.
        {L"C:\\Temp\\\u00c4", L"C:\\Temp\\\u00e4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << ToUtf8(c.a) << " | " << ToUtf8(c.b);
}

// Where a relative LOGFILE= path is taken from.
TEST(AbsolutePath, TakesWhatIsNotAbsoluteFromTheCurrentDirectory)
{
    struct Case {
        std::wstring path;
        std::wstring current;
        std::wstring absolute;
    };
    const Case cases[] = {
        {L"C:\\Logs\\run.log", L"D:\\Work", L"C:\\Logs\\run.log"},
        {L"C:/Logs/run.log", L"D:\\Work", L"C:/Logs/run.log"},
        {L"\\\\server\\share\\run.log", L"D:\\Work", L"\\\\server\\share\\run.log"},
        {L"run.log", L"D:\\Work", L"D:\\Work\\run.log"},
        {L"run.log", L"D:\\Work\\", L"D:\\Work\\run.log"},
        {L"run.log", L"D:\\", L"D:\\run.log"},
        {L"\\Logs\\run.log", L"D:\\Work", L"D:\\Logs\\run.log"},
        {L"/Logs/run.log", L"D:\\Work", L"D:/Logs/run.log"},
        {L"\\Logs\\run.log", L"\\\\server\\share\\Work", L"\\Logs\\run.log"},
        {L"C:run.log", L"D:\\Work", L"D:\\Work\\C:run.log"},
        {L"run.log", L"", L"run.log"},
        {L"", L"D:\\Work", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbsolutePath(c.path, c.current), c.absolute) << ToUtf8(c.path) << " in " << ToUtf8(c.current);
}

TEST(FolderOf, CutAtTheLastSeparatorAndADrivesRootKeepsItsBackslash)
{
    struct Case {
        std::wstring path;
        std::wstring folder;
    };
    const Case cases[] = {
        {L"C:\\Setup\\Libs\\Setup.exe", L"C:\\Setup\\Libs"},
        {L"C:\\Setup.exe", L"C:\\"},
        {L"C:\\", L"C:\\"},
        {L"C:/Logs/run.log", L"C:/Logs"},
        {L"C:\\Logs/run.log", L"C:\\Logs"},
        {L"\\\\?\\C:\\run.log", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\run.log", L"\\\\server\\share"},
        {L"\\run.log", L""},
        {L"C:run.log", L""},
        {L"Setup.exe", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderOf(c.path), c.folder) << ToUtf8(c.path);
}

TEST(FileNameOf, WhatFollowsTheLastSeparatorOfEitherKind)
{
    struct Case {
        const wchar_t* path;
        std::wstring name;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Velmora\\Libranto.exe", L"Libranto.exe"},
        {L"C:/Tools/Libranto.exe", L"Libranto.exe"},
        {L"C:\\Tools/sub\\Libranto.exe", L"Libranto.exe"},
        {L"C:\\Tools\\sub/Libranto.exe", L"Libranto.exe"},
        {L"\\\\server\\share\\Lib.exe", L"Lib.exe"},
        {L"Libranto.exe", L"Libranto.exe"},
        {L"C:\\Tools\\", L""},
        {L"\\", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        const std::wstring path = c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << ToUtf8(path);
        EXPECT_EQ(FileNameOf(path), c.name) << "as a text: " << ToUtf8(path);
    }
    // At a crash the name is read in place: the pointer form allocates nothing.
    const wchar_t path[] = L"C:\\Tools\\Libranto.exe";
    EXPECT_EQ(FileNameOf(path), path + 9);
    EXPECT_EQ(FileNameOf(path + 9), path + 9);
}

// Both trailing-separator rules side by side: RemoveBackslash keeps a root as it is shown,
// RemoveTrailingSeparator leaves a folder ready for "\" and a name.
TEST(TrailingSeparators, OneBackslashBelowARootOrEverySeparatorBeforeAName)
{
    struct Case {
        std::wstring path;
        std::wstring withoutBackslash;
        std::wstring withoutSeparators;
    };
    const Case cases[] = {
        {L"C:\\Temp\\", L"C:\\Temp", L"C:\\Temp"},
        {L"C:\\Temp", L"C:\\Temp", L"C:\\Temp"},
        {L"C:\\Temp\\\\", L"C:\\Temp\\", L"C:\\Temp"},
        {L"C:\\Temp/", L"C:\\Temp/", L"C:\\Temp"},
        {L"C:\\", L"C:\\", L"C:"},
        {L"\\\\server\\share\\", L"\\\\server\\share", L"\\\\server\\share"},
        {L"\\", L"\\", L"\\"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoveBackslash(c.path), c.withoutBackslash) << ToUtf8(c.path);
        EXPECT_EQ(RemoveTrailingSeparator(c.path), c.withoutSeparators) << ToUtf8(c.path);
    }
}
