/*
 * Tests the store's text form and the rewriting of its file. The tests share one sample store,
 * which they serialize and then read back, change or damage. Refused texts are judged by the exact
 * problem ParseStore reports. The last test goes through PerformOperation to see what a failed
 * write leaves on the disk.
 */
#include "tools/devserver/core/Store.h"

#include <gtest/gtest.h>

#include "tools/devserver/core/Console.h"
#include "tools/devserver/tests/TestSupport.h"

namespace devserver {
namespace {

using testing::PosixFileSystem;
using testing::TempFolder;

// Two runs of one migration become a single record with a count of 2, so the text has four lines:
// the header, one migration and two libraries. The names hold spaces, an ampersand, an accented
// letter and a character outside the 16-bit range, to try the encoding.
Store SampleStore()
{
    Store store;
    store.RecordMigration(L"b2bmigrate", L"2024-01-01T00:00:00Z");
    store.RecordMigration(L"b2bmigrate", L"2024-01-02T00:00:00Z");
    store.PutLibrary({L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}", L"QX2020_Kintra JIS & GB", L"C:\\a b\\x.zip", L"t1"});
    store.PutLibrary({L"{46E8D4D2-44F0-436A-978B-D1F8D4AC9715}", L"Spr\u00e1vce \U0001F529", L"C:\\y.zip", L"t2"});
    return store;
}

TEST(Store, RoundTripsThroughItsText)
{
    const Store store = SampleStore();
    Store read;
    ASSERT_EQ(ParseStore(SerializeStore(store), read), L"");
    ASSERT_EQ(read.migrations.size(), 1u);
    EXPECT_EQ(read.migrations[0].runs, 2);
    EXPECT_EQ(read.migrations[0].lastTime, L"2024-01-02T00:00:00Z");
    ASSERT_EQ(read.libraries.size(), 2u);
    EXPECT_EQ(read.libraries[0].name, L"QX2020_Kintra JIS & GB");
    EXPECT_EQ(read.libraries[0].archive, L"C:\\a b\\x.zip");
    EXPECT_EQ(read.libraries[1].name, L"Spr\u00e1vce \U0001F529");
    // Comparing the two texts also covers the fields that are not checked one by one above.
    EXPECT_EQ(SerializeStore(read), SerializeStore(store));
}

TEST(Store, ReplacesALibraryWithTheSameIdentifier)
{
    Store store = SampleStore();
    // The identifier is that of the first library in lower case. The entry keeps its place at
    // index 0 and the count stays 2.
    store.PutLibrary({L"{9d4ec6d2-ecd3-41f6-afe1-9f23aeefb1c7}", L"again", L"C:\\z.zip", L"t3"});
    ASSERT_EQ(store.libraries.size(), 2u);
    EXPECT_EQ(store.libraries[0].name, L"again");
    ASSERT_NE(store.FindLibrary(L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}"), nullptr);
    EXPECT_EQ(store.FindLibrary(L"{00000000-0000-0000-0000-000000000000}"), nullptr);
}

TEST(Store, RefusesADamagedText)
{
    const std::string good = SerializeStore(SampleStore());
    struct Case {
        std::string text;
        std::wstring problem;
    };
    // The second case drops just the final newline of the sample, which is enough for its fourth
    // and last line to count as cut short.
    const Case cases[] = {
        {"", L"empty store"},
        {good.substr(0, good.size() - 1), L"line 4 is cut short"},  // written only in part
        {"something else\n", L"line 1 is not the store header"},
        {std::string(STORE_HEADER) + "\nlibrary\t{x}\tname\n", L"line 2 is not a record"},
        {std::string(STORE_HEADER) + "\nmigration\tb2bmigrate\tmany\tt\n", L"line 2 is a bad migration"},
    };
    for (const Case& c : cases) {
        // Starts out filled, so that the check below shows a refused text empties the store and
        // leaves nothing of its old content.
        Store store = SampleStore();
        EXPECT_EQ(ParseStore(c.text, store), c.problem);
        EXPECT_TRUE(store.libraries.empty() && store.migrations.empty());
    }
}

TEST(Store, RewriteReplacesTheFileWholeOrNotAtAll)
{
    TempFolder temp;
    PosixFileSystem files;
    const std::wstring path = temp.Path(L"store.txt");
    const std::string first = SerializeStore(SampleStore());
    ASSERT_TRUE(files.ReplaceAtomically(path, first));

    // A rewrite that dies before its rename leaves the old store and no temporary file.
    files.failRename = true;
    std::vector<std::wstring> notes;
    ConsoleCall call;
    // Filled in by hand, without the switch parser; windowsAuth stands in for -WA, which the
    // default config accepts.
    call.operation = L"b2bmigrate";
    call.windowsAuth = true;
    EXPECT_EQ(PerformOperation(call, ServerConfig{}, files, path, L"t9", notes), ANSWER_STORE_UNUSABLE);
    EXPECT_EQ(files.ReadAll(path), first);
    EXPECT_EQ(notes.back(), L"the store cannot be written: " + path);

    files.failRename = false;
    EXPECT_EQ(PerformOperation(call, ServerConfig{}, files, path, L"t9", notes), ANSWER_OK);
    Store read;
    ASSERT_EQ(ParseStore(files.ReadAll(path).value_or(""), read), L"");
    // The sample's 2 runs and the one that succeeded make 3; the failed attempt was not counted.
    EXPECT_EQ(read.migrations[0].runs, 3);
    int entries = 0;
    // Path() without a name gives the folder itself.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(testing::Utf8(temp.Path())))
        ++entries;
    EXPECT_EQ(entries, 1);  // the store alone: no temporary file left behind
}

}  // namespace
}  // namespace devserver
