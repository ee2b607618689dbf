/*
 * Builds small zip archives in memory and checks how they are listed, how the manifest is read out
 * and how damaged ones are refused. The readers answer with a problem text, and an empty one means
 * success, so the tests compare whole messages. The refusal cases are cut or altered copies of one
 * good archive, or tiny archives made for a single fault.
 */
#include "tools/devserver/core/ZipArchive.h"

#include <gtest/gtest.h>

#include "tools/devserver/tests/TestSupport.h"

namespace devserver {
namespace {

using testing::MakeLibraryZip;
using testing::MakeZip;

constexpr const char* ANSI_ID = "{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}";

TEST(Zip, Crc32MatchesTheCheckValue)
{
    // This is the published check value of the common CRC-32, so a wrong polynomial, bit order or
    // final inversion shows here.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
}

TEST(Zip, ListsMembersAndReadsTheManifest)
{
    const std::string archive = MakeLibraryZip(ANSI_ID, "QX2020_Kintra ANSI");
    std::vector<ZipEntry> entries;
    ASSERT_EQ(ReadZipDirectory(archive, entries), L"");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "library.ini");
    EXPECT_EQ(entries[1].name, "parts/bolt.prt");
    // Listing accepts a deflated part; only reading a compressed member is refused, as the
    // deflated manifest case below shows.
    EXPECT_EQ(entries[1].method, 8);

    LibraryManifest manifest;
    ASSERT_EQ(ReadLibraryManifest(archive, manifest), L"");
    EXPECT_EQ(manifest.identifier, L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}");
    EXPECT_EQ(manifest.name, L"QX2020_Kintra ANSI");
}

TEST(Zip, RefusesArchivesThatAreNotLibraries)
{
    const std::string good = MakeLibraryZip(ANSI_ID, "QX2020_Kintra ANSI");
    std::string badCrc = good;
    // One byte is swapped for another, so all sizes and offsets still hold and only the checksum
    // can object.
    badCrc[good.find("QX2020")] = 'Z';  // content changed, checksum not
    std::string badDirectory = good;
    // The last directory header is that of the second member, and the expected message calls it
    // entry 1: entries count from zero.
    badDirectory[good.rfind("PK\x01\x02", std::string::npos)] = 'X';

    struct Case {
        const char* what;
        std::string archive;
        std::wstring problem;
    };
    const Case cases[] = {
        {"empty", "", L"too short to be a zip archive"},
        {"text", std::string(100, 'a'), L"no end-of-central-directory record"},
        {"cut", good.substr(0, good.size() - 1), L"no end-of-central-directory record"},
        {"crc", badCrc, L"checksum mismatch in library.ini"},
        {"directory", badDirectory, L"broken central directory entry 1"},
        {"no manifest", MakeZip({{"readme.txt", "hi", 0}}), L"no library.ini in the archive"},
        {"deflated manifest", MakeZip({{"library.ini", "xx", 8}}), L"member is compressed: library.ini"},
        {"no identifier", MakeZip({{"library.ini", "[Library]\nName=n\n", 0}}), L"library.ini has no valid Identifier"},
        {"no name", MakeZip({{"library.ini", std::string("[Library]\nIdentifier=") + ANSI_ID + "\n", 0}}),
         L"library.ini has no Name"},
        {"method", MakeZip({{"a.bin", "x", 12}}), L"unsupported compression in a.bin"},
    };
    for (const Case& c : cases) {
        LibraryManifest manifest;
        EXPECT_EQ(ReadLibraryManifest(c.archive, manifest), c.problem) << c.what;
    }
}

TEST(Zip, RecognisesRegistryGuids)
{
    EXPECT_TRUE(IsRegistryGuid(L"{9d4ec6d2-ECD3-41F6-AFE1-9F23AEEFB1C7}"));
    EXPECT_FALSE(IsRegistryGuid(L"9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7"));
    EXPECT_FALSE(IsRegistryGuid(L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1CG}"));
    // Length and number of dashes are right here; only their places are wrong.
    EXPECT_FALSE(IsRegistryGuid(L"{9D4EC6D2ECD3-41F6-AFE1-9F23AEEFB1C7-}"));
}

}  // namespace
}  // namespace devserver
