/*
 * Checks the exact text of command lines meant for the console program, together with the redacted
 * form that goes to the log. A request, plus an import or a GUID where needed, goes into a builder
 * function, which returns both texts in one ConsoleCommandLine. Some tests compare whole lines,
 * while another splits the arguments by the Windows rules and expects each value back unchanged.
 * The others cover the quoting helpers and the folder taken from a quoted program path.
 */
#include <gtest/gtest.h>

#include "Fakes.h"
#include "WindowsArgs.h"
#include "console/ConsoleCommands.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// Both sets of credentials are filled in whatever the flags say, so the expected lines prove that
// the flags decide, not empty fields. Request(true, false) still holds L"admin", yet its line has
// -WA and no -VU or -VP.
ConsoleRequest Request(bool windowsAuth, bool db)
{
    ConsoleRequest r;
    r.operation = L"b2bmigrate";
    r.logFile = L"B2Bmigration_Log.log";
    r.serverUser = L"admin";
    r.serverPassword = L"pw";
    r.dbUser = L"sa";
    r.dbPassword = L"dbpw";
    r.passDbCredentials = db;
    r.windowsAuth = windowsAuth;
    return r;
}

LibraryImport Import()
{
    return {.libraryName = L"QX2020_Kintra ANSI",
            .archivePath = L"C:\\Setup\\KintraANSI.zip",
            .logPath = L"C:\\Temp\\Import_KintraANSI.zip.log"};
}

const std::wstring LIBRARY_GUID = L"{11111111-2222-3333-4444-555555555555}";

}  // namespace

TEST(ConsoleCommands, EveryFormatCharacterForCharacter)
{
    struct Case {
        const char* name;
        ConsoleCommandLine line;
        std::wstring expected;
        std::wstring redacted;
    };
    // passDbCredentials matters to a migration alone: the import rows pass false and still carry
    // -DBU and -DBP, and the exists rows have neither. In the redacted text a password becomes
    // four asterisks whatever its length, so pw and dbpw look alike, and quotes around it stay.
    const Case cases[] = {
        {"migration, Windows sign-on", MigrationArguments(Request(true, false), L"D:\\Tmp"),
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -WA",
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -WA"},
        {"migration, Windows sign-on, database", MigrationArguments(Request(true, true), L"D:\\Tmp"),
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -WA -DBUsa -DBP\"dbpw\"",
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -WA -DBUsa -DBP\"****\""},
        {"migration, server sign-on", MigrationArguments(Request(false, false), L"D:\\Tmp"),
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -VUadmin -VPpw",
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -VUadmin -VP****"},
        {"migration, server sign-on, database", MigrationArguments(Request(false, true), L"D:\\Tmp"),
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -VUadmin -VPpw -DBUsa -DBP\"dbpw\"",
         L"-Ob2bmigrate -S -L\"D:\\Tmp\\B2Bmigration_Log.log\" -VUadmin -VP**** -DBUsa -DBP\"****\""},
        {"exists, Windows sign-on", LibraryExistsArguments(Request(true, false), LIBRARY_GUID),
         L"-Odoeslibraryexist -G{11111111-2222-3333-4444-555555555555} -S -WA -PIDQX2015",
         L"-Odoeslibraryexist -G{11111111-2222-3333-4444-555555555555} -S -WA -PIDQX2015"},
        {"exists, server sign-on", LibraryExistsArguments(Request(false, false), LIBRARY_GUID),
         L"-Odoeslibraryexist -G{11111111-2222-3333-4444-555555555555} -S -VUadmin -VPpw -PIDQX2015",
         L"-Odoeslibraryexist -G{11111111-2222-3333-4444-555555555555} -S -VUadmin -VP**** -PIDQX2015"},
        {"import, Windows sign-on", ImportLibraryArguments(Request(true, false), Import()),
         L"-Oimportlibrary -N\"QX2020_Kintra ANSI\" -S -ZIP -DF\"C:\\Setup\\KintraANSI.zip\" "
         L"-L\"C:\\Temp\\Import_KintraANSI.zip.log\" -WA -DBUsa -DBP\"dbpw\"",
         L"-Oimportlibrary -N\"QX2020_Kintra ANSI\" -S -ZIP -DF\"C:\\Setup\\KintraANSI.zip\" "
         L"-L\"C:\\Temp\\Import_KintraANSI.zip.log\" -WA -DBUsa -DBP\"****\""},
        {"import, server sign-on", ImportLibraryArguments(Request(false, false), Import()),
         L"-Oimportlibrary -N\"QX2020_Kintra ANSI\" -S -ZIP -DF\"C:\\Setup\\KintraANSI.zip\" "
         L"-L\"C:\\Temp\\Import_KintraANSI.zip.log\" -VUadmin -VPpw -DBUsa -DBP\"dbpw\"",
         L"-Oimportlibrary -N\"QX2020_Kintra ANSI\" -S -ZIP -DF\"C:\\Setup\\KintraANSI.zip\" "
         L"-L\"C:\\Temp\\Import_KintraANSI.zip.log\" -VUadmin -VP**** -DBUsa -DBP\"****\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line.arguments, c.expected) << c.name;
        EXPECT_EQ(c.line.redacted, c.redacted) << c.name;
    }
}

TEST(ConsoleCommands, EmptyCredentialsLeaveTheirSwitchesBare)
{
    // Clearing a value removes its text but not its switch. -DBP keeps an empty pair of quotes
    // because it is quoted even without need, as dbpw is in the table above.
    ConsoleRequest r = Request(false, true);
    r.serverPassword.clear();
    r.dbPassword.clear();
    r.serverUser.clear();
    EXPECT_EQ(MigrationArguments(r, L"T").arguments,
              L"-Ob2bmigrate -S -L\"T\\B2Bmigration_Log.log\" -VU -VP -DBUsa -DBP\"\"");
    EXPECT_EQ(MigrationArguments(r, L"").arguments,
              L"-Ob2bmigrate -S -L\"\\B2Bmigration_Log.log\" -VU -VP -DBUsa -DBP\"\"");
}

// Every value comes back from the Windows argument rules whole, in its own argument, and no
// other argument is changed or added.
TEST(ConsoleCommands, AwkwardValuesRoundTripThroughTheArgumentRules)
{
    // Picked for the places where quoting is delicate: blanks at either end, lone and paired
    // quotes, backslashes before a quote or at the end, text that looks like a switch, and a value
    // over 3000 characters long.
    const std::wstring values[] = {
        L"",
        L"plain",
        L"two words",
        L" lead",
        L"trail ",
        L"tab\there",
        L"quo\"te",
        L"\"",
        L"\"\"",
        L"back\\slash",
        L"trailing\\",
        L"trailing\\\\",
        L"\\\"",
        L"a\\\\\"b",
        L"-Oimportlibrary",
        L"-VUx -VPy",
        L"\" -Oimportlibrary \"",
        L"\u00e1rv\u00edzt\u0171r\u0151 t\u00fck\u00f6rf\u00far\u00f3g\u00e9p",
        L"\u4e2d\u6587 \u5bc6\u7801",
        std::wstring(3000, L'x') + L" \" \\",
        L"%s %d",
        L"end\\ ",
        L"\\\\server\\share\\",
    };
    for (const std::wstring& v : values) {
        ConsoleRequest r = Request(false, true);
        r.serverUser = v;
        // The added p sets this password apart from v, which the redacted line may show openly as
        // a user or library name. A search for v alone would find those.
        r.serverPassword = v + L"p";
        r.dbUser = L"u" + v;
        r.dbPassword = v;
        LibraryImport library = Import();
        library.libraryName = v;
        for (const ConsoleCommandLine& line : {MigrationArguments(r, L"C:\\T mp"), ImportLibraryArguments(r, library),
                                               LibraryExistsArguments(r, LIBRARY_GUID)}) {
            const auto args = SplitWindowsArguments(line.arguments);
            std::vector<std::wstring> expected;
            if (line.arguments.rfind(L"-Ob2b", 0) == 0) {
                expected = {
                    L"-Ob2bmigrate", L"-S",      L"-LC:\\T mp\\B2Bmigration_Log.log", L"-VU" + v, L"-VP" + v + L"p",
                    L"-DBUu" + v,    L"-DBP" + v};
            } else if (line.arguments.rfind(L"-Oimport", 0) == 0) {
                expected = {L"-Oimportlibrary",
                            L"-N" + v,
                            L"-S",
                            L"-ZIP",
                            L"-DF" + library.archivePath,
                            L"-L" + library.logPath,
                            L"-VU" + v,
                            L"-VP" + v + L"p",
                            L"-DBUu" + v,
                            L"-DBP" + v};
            } else {
                expected = {L"-Odoeslibraryexist", L"-G" + LIBRARY_GUID, L"-S", L"-VU" + v,
                            L"-VP" + v + L"p",     L"-PIDQX2015"};
            }
            EXPECT_EQ(args, expected) << ToUtf8(line.arguments);
            // The logged line never holds a password.
            if (v.size() >= 4) {
                // Short values are left out because their search text can occur by chance: for an
                // empty v it is just p, which -Oimportlibrary contains.
                EXPECT_EQ(line.redacted.find(v + L"p"), std::wstring::npos) << ToUtf8(line.redacted);
            }
        }
    }
}

TEST(ConsoleCommands, OrdinaryValuesAreNotQuoted)
{
    EXPECT_EQ(BareArgumentValue(L"admin"), L"admin");
    EXPECT_EQ(BareArgumentValue(L"trailing\\"), L"trailing\\");
    EXPECT_EQ(BareArgumentValue(L"a b"), L"\"a b\"");
    EXPECT_EQ(BareArgumentValue(L"a\"b"), L"\"a\\\"b\"");
    EXPECT_EQ(QuotedArgumentValue(L"pw\\"), L"\"pw\\\\\"");
    EXPECT_EQ(QuotedArgumentValue(L"a\\b"), L"\"a\\b\"");
}

// The folder ends before the last backslash, so it has no trailing separator. Empty input gives an
// empty folder.
TEST(ConsoleFolderOf, StripsTheQuotesAndTheProgram)
{
    EXPECT_EQ(ConsoleFolderOf(L"\"C:\\Program Files\\S\\ORVIS Console\\Lattice.ORVISConsole.exe\""),
              L"C:\\Program Files\\S\\ORVIS Console");
    EXPECT_EQ(ConsoleFolderOf(L"\"\\ORVIS Console\\Lattice.ORVISConsole.exe\""), L"\\ORVIS Console");
    EXPECT_EQ(ConsoleFolderOf(L""), L"");
}

// Masking also has to catch a password switch inside another value: the user name -VPsecret is
// logged as -VP****. In the quoted database user the mask stops at the closing quote, which stays.
// The arguments keep both names whole, because the console must receive them as given.
TEST(ConsoleCommands, LoggedLineMasksAPasswordCarriedByAnotherValue)
{
    ConsoleRequest r = Request(false, true);
    r.serverUser = L"-VPsecret";
    r.dbUser = L"sa b-DBPsecret";
    const ConsoleCommandLine line = MigrationArguments(r, L"T");
    EXPECT_EQ(line.arguments,
              L"-Ob2bmigrate -S -L\"T\\B2Bmigration_Log.log\" -VU-VPsecret -VPpw -DBU\"sa b-DBPsecret\" -DBP\"dbpw\"");
    EXPECT_EQ(line.redacted,
              L"-Ob2bmigrate -S -L\"T\\B2Bmigration_Log.log\" -VU-VP**** -VP**** -DBU\"sa b-DBP****\" -DBP\"****\"");
}
