/*
 * Pins the fixed tables of the program and the two steps that read them, product detection and the
 * building of the job list. Catalog order ties the tests together: a code's index is its place in
 * g_catalog, in the default list and in the jobs built from that list. Expected names and paths
 * are written out in full, so an edit to a table has to be repeated here on purpose. Product
 * detection runs against a fake installer that records its loads and queries.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Fakes.h"
#include "catalog/Catalog.h"
#include "catalog/JobList.h"
#include "deployment/DeploymentData.h"
#include "env/ProductDetection.h"

using namespace libranto;
using namespace libranto::testing;

TEST(FindStandardIndex, WholeCodesWithoutRegardToCase)
{
    struct Case {
        std::wstring code;
        // Zero-based place in the catalog, or -1 when the text is no code.
        int index;
    };
    // Only the letter case is forgiven. Blanks are not trimmed, the start of a code such as MOLD
    // is not enough, and a library's full name is not a code either.
    const Case cases[] = {
        {L"ANSI", 0},
        {L"ansi", 0},
        {L"Ansi", 0},
        {L"mold_mm", 10},
        {L"CUSTOM", 12},
        {L"JISGB", 3},
        {L" ANSI", -1},
        {L"ANSI ", -1},
        {L"MOLD", -1},
        {L"JIS", -1},
        {L"JIS & GB", -1},
        {L"", -1},
        {L"QX2020_Kintra ANSI", -1},
        {L"ANSI;DIN", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStandardIndex(c.code), c.index) << ToUtf8(c.code);
}

TEST(Catalog, TheThirteenLibrariesInCatalogOrder)
{
    struct Row {
        const wchar_t* code;
        const wchar_t* libraryName;
        const wchar_t* archiveName;
    };
    // As the server names its libraries and as the archives are shipped: a typo in one column
    // of the catalog changes what a run imports, or what it asks for.
    const Row rows[] = {
        {L"ANSI", L"QX2020_Kintra ANSI", L"KintraANSI.zip"},
        {L"DIN", L"QX2020_Kintra DIN", L"KintraDIN.zip"},
        {L"ISO", L"QX2020_Kintra ISO", L"KintraISO.zip"},
        {L"JISGB", L"QX2020_Kintra JIS & GB", L"KintraJISGB.zip"},
        {L"FEATURE", L"QX2020_Kintra Feature", L"KintraFeature.zip"},
        {L"OTHER", L"QX2020_Kintra OTHER", L"KintraOTHER.zip"},
        {L"PARKER", L"QX2020_Kintra Parker", L"KintraParker.zip"},
        {L"GOST", L"QX2020_Kintra GOST", L"KintraGOST.zip"},
        {L"ROUTSYS", L"QX2020_Kintra Routed Systems", L"KintraRoutedSystems.zip"},
        {L"SHEET", L"QX2020_Kintra Sheet Metal", L"KintraSheetMetal.zip"},
        {L"MOLD_MM", L"QX2020_Kintra Mold Metric", L"KintraMoldMetricSub.zip"},
        {L"IDF", L"QX2020_Kintra IDF", L"KintraIDF.zip"},
        {L"CUSTOM", L"QX2020_CUSTOM", L"Custom.zip"},
    };
    // Stops the test on a difference in length, since the loop below uses one index for both
    // tables.
    ASSERT_EQ(std::size(rows), g_catalog.size());
    for (std::size_t i = 0; i < g_catalog.size(); ++i) {
        // The conversion to std::wstring makes this a comparison of characters and not of
        // pointers.
        EXPECT_EQ(std::wstring(g_catalog[i].code), rows[i].code) << i;
        EXPECT_EQ(std::wstring(g_catalog[i].libraryName), rows[i].libraryName) << i;
        EXPECT_EQ(std::wstring(g_catalog[i].archiveName), rows[i].archiveName) << i;
    }
}

TEST(Catalog, DefaultStandardsAreAllCodesInCatalogOrder)
{
    const std::wstring list = DEFAULT_STANDARDS;
    EXPECT_EQ(list, L"ANSI;DIN;ISO;JISGB;FEATURE;OTHER;PARKER;GOST;ROUTSYS;SHEET;MOLD_MM;IDF;CUSTOM");
    std::vector<std::wstring> codes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = list.find(L';', start);
        // For the last code the semicolon is npos, and the huge length that results is cut by
        // substr to the end of the text. In "ANSI;DIN" the first pass takes 4 characters from 0,
        // the second takes the rest from 5.
        codes.push_back(list.substr(start, semicolon - start));
        if (semicolon == std::wstring::npos)
            break;
        start = semicolon + 1;
    }
    ASSERT_EQ(codes.size(), CATALOG_SIZE);
    // Looks each code up again, so the list and the catalog cannot drift apart in order.
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(FindStandardIndex(codes[i]), static_cast<int>(i));
}

TEST(DeploymentData, AllIdentifiersAreDistinctGuidsInRegistryForm)
{
    const std::wregex guid(L"\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}");
    std::set<std::wstring> seen;
    // Collects into the set outside it, so what counts as a duplicate depends on where that set is
    // cleared.
    auto check = [&](const wchar_t* value) {
        const std::wstring text = value;
        // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
        EXPECT_EQ(text.size(), 38u) << ToUtf8(text);
        EXPECT_TRUE(std::regex_match(text, guid)) << ToUtf8(text);
        std::wstring upper = text;
        // Two GUIDs that differ only in letter case are the same GUID, so both are folded before
        // the comparison.
        for (auto& ch : upper)
            ch = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(ch)));
        EXPECT_TRUE(seen.insert(upper).second) << "duplicate " << ToUtf8(text);
    };
    for (auto c : g_serverProductCodes)
        check(c);
    for (auto c : g_altServerProductCodes)
        check(c);
    // 8 codes in the first table and 9 in the alternates, with none shared between the two.
    EXPECT_EQ(seen.size(), 17u);
    // From here the library GUIDs are compared among themselves only.
    seen.clear();
    for (const CatalogEntry& entry : g_catalog)
        check(entry.libraryGuid);
    EXPECT_EQ(seen.size(), 13u);
}

TEST(ProductDetection, AsksTheTablesInOrderAndStopsAtTheFirstInstalled)
{
    struct Case {
        const char* name;
        std::wstring installed;
        // The installer's answer for that code: 5 and 1 count as installed; 0, 2 and 3 do not.
        int state;
        bool found;
        // The place of the installed code, counted through both tables. The first alternate comes
        // after 8 others and so takes 9 queries; when nothing counts, all 17 are asked.
        std::size_t queries;
    };
    const Case cases[] = {
        {"first code", g_serverProductCodes[0], 5, true, 1},
        {"last of the first table", g_serverProductCodes[7], 5, true, 8},
        {"first alternate", g_altServerProductCodes[0], 5, true, 9},
        {"only the last alternate", g_altServerProductCodes[8], 5, true, 17},
        {"advertised counts", g_altServerProductCodes[8], 1, true, 17},
        {"absent (2) does not count", g_serverProductCodes[0], 2, false, 17},
        {"broken (0) does not count", g_serverProductCodes[0], 0, false, 17},
        {"local (3) does not count", g_serverProductCodes[0], 3, false, 17},
        {"nothing", L"", -1, false, 17},
    };
    for (const Case& c : cases) {
        FakeInstaller installer;
        if (!c.installed.empty())
            installer.states[c.installed] = c.state;
        const ServerProductCheck check = CheckServerProducts(installer);
        EXPECT_EQ(check.installed, c.found) << c.name;
        EXPECT_EQ(check.loadError, SYSTEM_ERROR_NONE) << c.name;
        // Must hold before the loop below, which uses the number of queries to index the two
        // tables.
        ASSERT_EQ(installer.queries.size(), c.queries) << c.name;
        for (std::size_t i = 0; i < installer.queries.size(); ++i)
            EXPECT_EQ(installer.queries[i], i < 8 ? g_serverProductCodes[i] : g_altServerProductCodes[i - 8]);
        // Loaded once for all the queries, and released when the check is done.
        EXPECT_EQ(installer.loads, 1) << c.name;
        EXPECT_EQ(installer.queriesWhileUnloaded, 0) << c.name;
        EXPECT_EQ(installer.unloads, 1) << c.name;
        EXPECT_FALSE(installer.loaded) << c.name;
    }
}

TEST(ProductDetection, WindowsInstallerThatCannotBeLoadedCountsNoProductInstalled)
{
    struct Case {
        const char* name;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"module not found", 126},
        {"procedure not found", 127},
        {"access denied", 5},
    };
    for (const Case& c : cases) {
        FakeInstaller installer;
        // The product is there to be found, so a negative answer can only come from the failed
        // load.
        installer.states[g_serverProductCodes[0]] = 5;
        installer.loadError = c.error;
        const ServerProductCheck check = CheckServerProducts(installer);
        EXPECT_FALSE(check.installed) << c.name;
        EXPECT_EQ(check.loadError, c.error) << c.name;
        // After a failed load no code may be asked, and the load is not tried a second time.
        EXPECT_TRUE(installer.queries.empty()) << c.name;
        EXPECT_EQ(installer.loads, 1) << c.name;
    }
}

TEST(BuildJobs, ListOrderCaseBlanksAndUnknownTokens)
{
    struct Case {
        const char* name;
        std::wstring list;
        std::vector<std::wstring> names;
        bool unknown;
    };
    // Building stops at the first token that is no code and keeps the jobs before it:
    // "ANSI;XYZ;DIN" gives ANSI alone, and DIN is not reached. An empty token counts as unknown,
    // so a semicolon at either end or a doubled one stops the list too.
    const Case cases[] = {
        {"DIN;ANSI", L"DIN;ANSI", {L"QX2020_Kintra DIN", L"QX2020_Kintra ANSI"}, false},
        {"iso", L"iso", {L"QX2020_Kintra ISO"}, false},
        {"blank after semicolon", L"ANSI; DIN", {L"QX2020_Kintra ANSI"}, true},
        {"semicolon at the end", L"ANSI;", {L"QX2020_Kintra ANSI"}, true},
        {"semicolon at the start", L";ANSI", {}, true},
        {"two semicolons", L"ANSI;;DIN", {L"QX2020_Kintra ANSI"}, true},
        {"unknown in the middle", L"ANSI;XYZ;DIN", {L"QX2020_Kintra ANSI"}, true},
        {"duplicates kept", L"ANSI;ANSI", {L"QX2020_Kintra ANSI", L"QX2020_Kintra ANSI"}, false},
        {"empty list", L"", {}, true},
    };
    for (const Case& c : cases) {
        const JobListBuild build = BuildJobs(c.list, L"C:\\Temp", L"C:\\Setup\\Libs", L"\"C:\\S\\c.exe\"");
        std::vector<std::wstring> names;
        for (const auto& job : build.jobs)
            names.push_back(job.libraryName);
        EXPECT_EQ(names, c.names) << c.name;
        EXPECT_EQ(build.stoppedAtUnknown, c.unknown) << c.name;
    }
}

TEST(BuildJobs, DefaultListGivesEveryJobWithItsPaths)
{
    const JobListBuild build = BuildJobs(DEFAULT_STANDARDS, L"C:\\Temp", L"C:\\Setup\\Libs", L"\"C:\\S\\c.exe\"");
    // The fixed indexes below, up to 12, need all thirteen jobs.
    ASSERT_EQ(build.jobs.size(), 13u);
    EXPECT_FALSE(build.stoppedAtUnknown);
    EXPECT_EQ(build.jobs.front().libraryName, L"QX2020_Kintra ANSI");
    EXPECT_EQ(build.jobs.back().libraryName, L"QX2020_CUSTOM");
    const LibraryJob& ansi = build.jobs[0];
    EXPECT_EQ(ansi.archivePath, L"C:\\Setup\\Libs\\KintraANSI.zip");
    // The log is named after the whole archive name, with its .zip kept before .log.
    EXPECT_EQ(ansi.logPath, L"C:\\Temp\\Import_KintraANSI.zip.log");
    EXPECT_EQ(ansi.libraryGuid, g_catalog[0].libraryGuid);
    // The command arrives already quoted and is passed on unchanged.
    EXPECT_EQ(ansi.consoleCommand, L"\"C:\\S\\c.exe\"");
    // Archive names do not follow from the codes: MOLD_MM at index 10 is shipped as
    // KintraMoldMetricSub.zip.
    EXPECT_EQ(build.jobs[10].archivePath, L"C:\\Setup\\Libs\\KintraMoldMetricSub.zip");
    EXPECT_EQ(build.jobs[12].logPath, L"C:\\Temp\\Import_Custom.zip.log");
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(build.jobs[i].libraryGuid, g_catalog[i].libraryGuid);
}
