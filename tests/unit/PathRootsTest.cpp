/*
 * Checks the path functions as pure text work, with no file system behind them: each test runs a
 * table of inputs and expected results through one function, or through a pair that must undo each
 * other. The tables share no state, so a row can be added on its own. Each failure message names
 * the path, narrowed character by character, which is why the rows keep to ASCII.
 */
#include <gtest/gtest.h>

#include "common/PathRoots.h"

using namespace libranto;

// A drive root is its letter and colon, without the separator after it, so C:\Logs gives 2. A
// share root does count the separator that follows: \\server\share is 2 + 6 + 1 + 5 = 14, and 15
// when more path comes after it. The long prefix is added to the count, and 0 means no root.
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

// A path counts only if it means the same place whatever the current drive and directory are.
// C:Srv depends on the directory of drive C and \Srv on the current drive, so both are refused; a
// share needs server and share names.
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

// A .. at the root is dropped: in \\?\UNC\server\share\a\..\..\b the first one removes a, the
// second has nothing left to remove. Slashes become backslashes, doubled ones merge and a trailing
// one stays. The relative rows come back unchanged, as their leading .. cannot be resolved from
// the text.
TEST(ResolveDotParts, AsWindowsResolvesThemNeverAboveTheRoot)
{
    struct Case {
        std::wstring path;
        std::wstring resolved;
    };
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

// Two leading separators are not enough: the ? and . forms start the same way but name a drive
// here, and only UNC after the long prefix makes a share.
TEST(IsSharePath, SharesInBothFormsOnly)
{
    struct Case {
        std::wstring path;
        bool share;
    };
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
    // Each row is checked four ways: there, back, and each function on its own result, so that
    // converting twice never adds or strips a second prefix.
    for (const Case& c : cases) {
        const std::string shown(c.shortForm.begin(), c.shortForm.end());
        EXPECT_EQ(LongFormPath(c.shortForm), c.longForm) << shown;
        EXPECT_EQ(ShortFormPath(c.longForm), c.shortForm) << shown;
        EXPECT_EQ(LongFormPath(c.longForm), c.longForm) << "already long: " << shown;
        EXPECT_EQ(ShortFormPath(c.shortForm), c.shortForm) << "already short: " << shown;
    }
}
