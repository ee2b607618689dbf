/*
 * Runs the whole application on a fake platform and checks what each run leaves behind: console
 * calls, the stored result code, the exit status, message boxes and the log. A test builds an
 * AppRun from command line arguments, arranges its fakes, calls Go and then reads the fakes back.
 * The arranging has to come before Go, because the fakes answer while the run works. The table
 * tests build a fresh AppRun for each row, so no registry value, file or queued prompt answer
 * passes from one row to the next. ExitStatusFor and MaskArgument are also tested directly,
 * without a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Fakes.h"
#include "app/LibrantoApp.h"
#include "deployment/DeploymentData.h"

#include <algorithm>
#include <set>

using namespace libranto;
using namespace libranto::testing;

namespace {

// Used under RegRoot::CurrentUser, where the run stores its ReturnCode value. Tests plant a value
// here beforehand, or check afterwards whether the run created the key at all.
const std::wstring RETURN_KEY = L"Software\\Velmora\\ZBLibrary\\Setup";

// An ASCII text as the bytes of a UTF-16LE file with its byte order mark.
std::string Utf16LeFile(const std::string& ascii)
{
    // The mark is the two bytes FF FE, low byte first, which tells a reader of the file that
    // UTF-16LE follows.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        // Each character becomes its own byte and then a zero high byte, so "A" gives 41 00. That
        // holds for ASCII only; a character outside it would need a real conversion.
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace

// Checks the mapping on its own, without a run. The cause can outweigh the code: 1 gives 1603
// after Completed but 1602 after UserCancelled, and 0 gives success only after Completed.
TEST(ExitStatus, FollowsTheInstallerConventions)
{
    struct Case {
        // Empty where the run has no result code; the status then comes from the cause alone, 1639
        // for InvalidArgument and 1603 for Failed.
        std::optional<std::int32_t> result;
        EndCause cause;
        int status;
    };
    // The last two rows: a failed step is never a success, whatever the code.
    const Case cases[] = {
        {0, EndCause::Completed, 0},           {24, EndCause::Completed, 0},
        {2, EndCause::Failed, 1603},           {-1, EndCause::Failed, 1603},
        {-2, EndCause::Failed, 1603},          {15, EndCause::Completed, 1603},
        {1, EndCause::Completed, 1603},        {-3, EndCause::Completed, 1603},
        {-2, EndCause::UserCancelled, 1602},   {1, EndCause::UserCancelled, 1602},
        {14, EndCause::UserCancelled, 1602},   {std::nullopt, EndCause::InvalidArgument, 1639},
        {87, EndCause::InvalidArgument, 1639}, {std::nullopt, EndCause::Failed, 1603},
        {259, EndCause::Completed, 1603},      {0, EndCause::Failed, 1603},
        {24, EndCause::Failed, 1603},
    };
    // A failure message prints an empty result as -999, a number no row uses as a code, so the two
    // cannot be confused.
    for (const Case& c : cases)
        EXPECT_EQ(ExitStatusFor(c.result, c.cause), c.status)
            << c.result.value_or(-999) << " cause " << static_cast<int>(c.cause);
}

// The expected sequence has 29 calls: b2bmigrate refused and then repeated, migratearkivemaster
// once, and 13 pairs of a library question and its import.
TEST(Run, NoArgumentsWithRefusedServerSignOnDoesTheWholeJob)
{
    AppRun run;
    bool first = true;
    // After the refusal no library is there yet, and every import succeeds: all answer 0.
    run.p.console.answer = [&](const ConsoleCall&) {
        // Only the very first call gets 1, the refused sign-on. The flag lives outside the lambda
        // because the fake calls it once per console call, and it must stay in scope until Go
        // returns.
        if (first) {
            first = false;
            return 1;
        }
        return 0;
    };
    // False is expected here after a full success and also in the rows of
    // EndStatesOfTheEarlyPhases that fail, so the return value does not tell success from failure.
    // The stored result and ExitStatus do.
    EXPECT_FALSE(run.Go());
    std::vector<std::wstring> expected = {L"b2bmigrate", L"b2bmigrate", L"migratearkivemaster"};
    for (int i = 0; i < 13; ++i) {
        // The question is answered 0, so the library counts as absent and its import follows
        // directly. An answer that reported it as present would break this strict pairing.
        expected.push_back(L"doeslibraryexist");
        expected.push_back(L"importlibrary");
    }
    EXPECT_EQ(run.Ops(), expected);
    EXPECT_EQ(run.p.StoredResult(), 0);
    EXPECT_EQ(run.app->ExitStatus(), 0);
    EXPECT_EQ(run.p.ui.quitCodes, std::vector<int>{0});
    EXPECT_TRUE(run.p.ui.prepared);
    EXPECT_TRUE(run.p.ui.Messages().empty());
    // One progress dialog for each of the 13 imports; the two migration steps and the library
    // questions add none.
    EXPECT_EQ(run.p.ui.dialogsShown, 13);
    // The second attempt signs on with Windows authentication, and so does everything after it.
    EXPECT_NE(run.p.console.calls[0].arguments.find(L"-VUadministrator -VP"), std::wstring::npos);
    // Starts at 1 because call 0 is the refused one that still carried the administrator's name
    // and password. The index is streamed so that a failure names the call.
    for (std::size_t i = 1; i < run.p.console.calls.size(); ++i) {
        EXPECT_NE(run.p.console.calls[i].arguments.find(L" -WA"), std::wstring::npos) << i;
        EXPECT_EQ(run.p.console.calls[i].arguments.find(L"-VU"), std::wstring::npos) << i;
    }
    // Every call started the held file in the console's folder; the run's own current directory
    // never changed.
    for (const auto& call : run.p.console.calls) {
        EXPECT_EQ(call.directory, std::wstring(FakePlatform::INSTALL_FOLDER) + L"\\ORVIS Console");
        // The program text is quoted because its path contains blanks; the application on the next
        // line is the same path without quotes.
        EXPECT_EQ(call.program, L"\"C:\\Program Files\\Velmora\\Server\\ORVIS Console\\Lattice.ORVISConsole.exe\"");
        EXPECT_EQ(call.application, L"C:\\Program Files\\Velmora\\Server\\ORVIS Console\\Lattice.ORVISConsole.exe");
        EXPECT_EQ(call.showWindow, 5);
    }
    EXPECT_EQ(run.p.host.currentDirectory, L"C:\\Setup");
}

// The rows follow the order of the checks: the install option first, then the installed server,
// then the product key, then its Common key. Each row breaks one thing, apart from the one that
// breaks two to show which check wins.
TEST(Run, EndStatesOfTheEarlyPhases)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::function<void(FakePlatform&)> prepare;
        // Empty means that the run must store nothing, so the value planted before the run has to
        // survive.
        std::optional<std::int32_t> stored;
        int status;
        std::wstring message;
        std::wstring caption;
        unsigned style;
    };
    // The option is compared with case, so "i" is refused just like "DI". A Windows Installer that
    // cannot be loaded ends like a machine without a server: code 2 and the same message. The row
    // without a product key passes INSTALLTAGETGUID, which skips the installed-server check, and
    // so reaches the registry check on its own.
    const Case cases[] = {
        {"invalid option", {L"INSTALLOPTION=DI"}, nullptr, std::nullopt, 1639, L"Invalid install options", L"Error", 0},
        {"lower-case option",
         {L"INSTALLOPTION=i"},
         nullptr,
         std::nullopt,
         1639,
         L"Invalid install options",
         L"Error",
         0},
        {"no server installed",
         {},
         [](FakePlatform& p) { p.installer.states.clear(); },
         2,
         1603,
         L"Catalix Libraries for Kintra 2020 installation requires you to already have Velmora Data Management Server "
         L"installed.\n\nPlease first install Velmora Data Management Server.",
         L"Catalix Libraries for Kintra 2020",
         0x40},
        {"Windows Installer not loadable",
         {},
         [](FakePlatform& p) { p.installer.loadError = 126; },
         2,
         1603,
         L"Catalix Libraries for Kintra 2020 installation requires you to already have Velmora Data Management Server "
         L"installed.\n\nPlease first install Velmora Data Management Server.",
         L"Catalix Libraries for Kintra 2020",
         0x40},
        {"neither a server product nor its product key: the installed-server check comes first",
         {},
         [](FakePlatform& p) {
             // With both missing, the expected code is 2 and not the -1 of a missing product key,
             // which proves that the registry is not what ends this run.
             p.installer.states.clear();
             p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM");
         },
         2,
         1603,
         L"Catalix Libraries for Kintra 2020 installation requires you to already have Velmora Data Management Server "
         L"installed.\n\nPlease first install Velmora Data Management Server.",
         L"Catalix Libraries for Kintra 2020",
         0x40},
        {"no product key",
         {L"INSTALLTAGETGUID=x"},
         [](FakePlatform& p) { p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM"); },
         -1,
         1603,
         L"Unable to open registry REGKEY_ORVIS_PLM",
         L"Libranto",
         0x30},
        {"no Common key",
         {},
         [](FakePlatform& p) { p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common"); },
         -1,
         1603,
         L"Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation",
         L"Libranto",
         0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(c.args);
        // Plants 7 as the four little-endian bytes of a DWORD. No row stores 7 itself, so reading
        // 7 afterwards means the run left the value alone, while 2 or -1 means it was overwritten.
        run.p.registry.SetRaw(RegRoot::CurrentUser, RETURN_KEY, L"ReturnCode", REGTYPE_DWORD, {7, 0, 0, 0});
        // Rows that give nullptr hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (c.prepare)
            c.prepare(run.p);
        EXPECT_FALSE(run.Go());
        EXPECT_EQ(run.p.StoredResult(), c.stored.value_or(7));
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        EXPECT_TRUE(run.p.console.calls.empty());
        const auto messages = run.p.ui.Messages();
        // Stops this test when the count is wrong, since the next lines index messages[0]. Exactly
        // one message is the rule for every early end.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].caption, c.caption);
        EXPECT_EQ(messages[0].style, c.style);
        // A quit code is sent only together with a stored result; the two invalid-option rows end
        // with neither.
        EXPECT_EQ(run.p.ui.quitCodes.size(), c.stored ? 1u : 0u);
    }
}

// A load failure and a machine without a server look the same to the user, so the log has to keep
// them apart.
TEST(Run, TheLogNamesTheSystemErrorWhenWindowsInstallerCannotBeLoaded)
{
    struct Case {
        const char* name;
        std::uint32_t error;
        // Null for the row where loading succeeds; the test then checks that the failure line is
        // absent instead of searching for it.
        const char* line;
    };
    const Case cases[] = {
        {"loaded", 0, nullptr},
        {"missing", 126, "Windows Installer could not be loaded from the system folder: module not found (126)\n"},
        {"without the function", 127,
         "Windows Installer could not be loaded from the system folder: procedure not found (127)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run;
        run.p.installer.loadError = c.error;
        run.Go();
        const std::string log = run.p.Log();
        // After a failed load both lines are expected, the system's reason and the conclusion that
        // no server product is installed, because the run treats the failure as that answer.
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
            EXPECT_NE(log.find("No server product is installed."), std::string::npos);
        } else {
            EXPECT_EQ(log.find("Windows Installer could not be loaded"), std::string::npos) << log;
            EXPECT_NE(log.find("A server product is installed."), std::string::npos);
        }
    }
}

// Both rows must leave the installer untouched: one ends before the check is reached, the other
// makes the check needless.
TEST(Run, InstallerQueryOnlyWhenItDecidesSomething)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::optional<std::int32_t> stored;
    };
    const Case cases[] = {
        {"invalid option: nothing asked, nothing stored", {L"INSTALLOPTION=X"}, std::nullopt},
        {"target product code: the check is skipped", {L"INSTALLTAGETGUID=anything"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(c.args);
        // With no product installed, a run that did ask would store 2, as in
        // EndStatesOfTheEarlyPhases. The 0 expected in the second row therefore shows that the
        // check was really skipped.
        run.p.installer.states.clear();
        run.Go();
        EXPECT_TRUE(run.p.installer.queries.empty());
        EXPECT_EQ(run.p.installer.loads, 0) << "Windows Installer is not even loaded";
        EXPECT_EQ(run.p.StoredResult(), c.stored);
        // The key must exist exactly when a result was stored; a run that stores nothing may not
        // leave an empty key behind.
        EXPECT_EQ(run.p.registry.HasKey(RegRoot::CurrentUser, RETURN_KEY), c.stored.has_value());
    }
}

// No key is planted beforehand, so being able to read the value shows that the run made the key
// itself.
TEST(Run, ReturnCodeIsStoredInTwosComplementAndCreatesItsKey)
{
    AppRun run;
    run.p.console.answer = [](const ConsoleCall& call) {
        return FakeConsole::Operation(call) == L"b2bmigrate" ? -2 : 0;
    };
    run.Go();
    // A DWORD has no sign: -2 is stored as 4294967296 - 2 = 4294967294. The quit code below keeps
    // the signed form.
    EXPECT_EQ(run.p.registry.GetDword(RegRoot::CurrentUser, RETURN_KEY, L"ReturnCode"), 4294967294u);
    EXPECT_EQ(run.p.ui.quitCodes, std::vector<int>{-2});
}

// Storing the result is the last thing that can go wrong, and it must not turn a finished job into
// a failure: the status and the quit code stay 0 and only the log mentions it.
TEST(Run, UnwritableResultKeyChangesNothingElse)
{
    AppRun run;
    run.p.registry.failCreate = true;
    run.Go();
    EXPECT_FALSE(run.p.StoredResult());
    EXPECT_EQ(run.app->ExitStatus(), 0);
    EXPECT_EQ(run.p.ui.quitCodes, std::vector<int>{0});
    EXPECT_NE(run.p.Log().find("could NOT be stored"), std::string::npos);
}

// The list is worked from left to right and stops at XYZ. ANSI before it is still imported; DIN
// after it is not, although DIN is a known standard that gets its job in the list "ANSI;DIN".
TEST(Run, UnknownStandardShowsItsMessageAndImportsTheJobsBeforeIt)
{
    AppRun run({L"INSTALLSTANDARD=ANSI;XYZ;DIN"});
    run.Go();
    const auto messages = run.p.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, L"no standard name found");
    EXPECT_EQ(messages[0].caption, L"Error");
    EXPECT_EQ(messages[0].style, 0u);
    // One question and one import, both for ANSI, after the two migration steps that run whatever
    // the list holds.
    EXPECT_EQ(run.Ops(), (std::vector<std::wstring>{L"b2bmigrate", L"migratearkivemaster", L"doeslibraryexist",
                                                    L"importlibrary"}));
    EXPECT_EQ(run.p.StoredResult(), 87) << "XYZ and DIN were asked for and are not there";
}

// A list of separators alone names no standard, so nothing was asked for in vain and the result
// stays 0 instead of 87. The migrations run all the same.
TEST(Run, NoJobBuiltStoresZeroWithoutAProgressDialog)
{
    AppRun run({L"INSTALLSTANDARD=;"});
    run.Go();
    EXPECT_EQ(run.p.StoredResult(), 0);
    EXPECT_EQ(run.p.ui.dialogsShown, 0);
    EXPECT_EQ(run.Ops(), (std::vector<std::wstring>{L"b2bmigrate", L"migratearkivemaster"}));
}

// A standards list that names a code which gets no job cannot end in success: the jobs before
// it run as always, but where the run would have stored 0 or 24 it stores 87.
TEST(Run, StandardsThatGetNoJobEndWithInvalidArgument)
{
    struct Case {
        std::wstring standards;
        // Answer by operation name; an operation that is not listed answers 0. Only the first
        // number of a list is used, and it is repeated for every call of that operation.
        std::map<std::wstring, std::vector<int>> answers;
        // Counts import calls, not jobs: in the last row one job makes two calls, because the
        // refused sign-on is tried again.
        int imports;
        std::int32_t result;
        int status;
        const char* unmet;  // the log line naming them; empty: none
    };
    // An entry that matches no standard ends the list, and the named entries from there on are
    // logged as unmet. Entries are not trimmed, so " DIN" with its blank is unknown. An empty
    // entry ends the list too but is not itself named: ";ANSI" leaves [ANSI] unmet, while the
    // trailing separators of "ANSI;;" leave nothing. Only 0 and 24 are replaced by 87; an import
    // that ended with 15 or 1 keeps its own code.
    const Case cases[] = {
        {L"ANSI;XYZ;DIN", {}, 1, 87, 1639, "will not be installed: [XYZ], [DIN]"},
        {L"ANSII", {}, 0, 87, 1639, "will not be installed: [ANSII]"},
        {L"ANSI; DIN", {}, 1, 87, 1639, "will not be installed: [ DIN]"},
        {L"ANSI;DINN;ISO", {}, 1, 87, 1639, "will not be installed: [DINN], [ISO]"},
        {L";ANSI", {}, 0, 87, 1639, "will not be installed: [ANSI]"},
        {L"ANSI;;DIN", {}, 1, 87, 1639, "will not be installed: [DIN]"},
        {L"ANSI;", {}, 1, 0, 0, ""},
        {L"ANSI;;", {}, 1, 0, 0, ""},
        {L"ANSI;DIN", {}, 2, 0, 0, ""},
        {L"ANSI;XYZ", {{L"importlibrary", {24}}}, 1, 87, 1639, "will not be installed: [XYZ]"},
        {L"ANSI;XYZ", {{L"importlibrary", {15}}}, 1, 15, 1603, "will not be installed: [XYZ]"},
        {L"ANSI;XYZ", {{L"importlibrary", {1}}}, 2, 1, 1602, "will not be installed: [XYZ]"},  // Windows sign-on, then
                                                                                               // the prompt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.standards));
        AppRun run({L"INSTALLSTANDARD=" + c.standards});
        // Needed by the row that answers 1 to every import. After the second refusal the run
        // prompts, and this Cancel ends it with status 1602. The other rows leave it unused.
        run.p.ui.promptAnswers.push_back({DIALOG_CANCEL});
        run.p.console.answer = [&](const ConsoleCall& call) {
            auto it = c.answers.find(FakeConsole::Operation(call));
            return it == c.answers.end() ? 0 : it->second.front();
        };
        run.Go();
        const auto ops = run.Ops();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), L"importlibrary"), c.imports);
        EXPECT_EQ(run.p.StoredResult(), c.result);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        const std::string log = run.p.Log();
        // Looks at the first character, which is the terminating zero for an empty text. Such rows
        // require that the log names no unmet standard at all.
        if (*c.unmet)
            EXPECT_NE(log.find(c.unmet), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("will not be installed"), std::string::npos);
    }
}

// One run at a time per machine: a second one leaves everything to the first.
TEST(Run, ASecondRunWhileOneHoldsTheMachineDoesNothingAndSaysTryAgain)
{
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> prepare;
        const char* end;
    };
    const Case cases[] = {
        {"another run works", [](FakePlatform& p) { p.AnotherRunWorks(); },
         "Run ends: failure, no result code stored, exit status 1618: another Libranto run is in progress on this "
         "machine; try again when it has ended\n"},
        // It may name a run that works: the one line says why it could not be read.
        {"not elevated, and the machine's key cannot be read",
         [](FakePlatform& p) {
             // Being refused the creation is not enough to stop a run, as the "not elevated" row
             // of the next test shows. Here the existing key cannot be read either, so a working
             // run cannot be ruled out.
             p.registry.failCreateMachine = true;
             p.registry.MakeUnreadable(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY, ERROR_ACCESS_DENIED_CODE);
         },
         "Run ends: failure, no result code stored, exit status 1618: the machine's run lock in "
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running cannot be read (access denied (5)), so "
         "another Libranto run may be in progress on this machine; try again when it has ended\n"},
        // Without its age, a key whose run is not named may be one that is being made.
        {"the key's run is not named and its last write time cannot be read",
         [](FakePlatform& p) {
             // Planted without a run's id and last written one minute ago: file times count units
             // of 100 nanoseconds, so 60 * 10,000,000 of them are 60 seconds. The error set next
             // hides that age from the run.
             p.registry.PlantRunningKey(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY, std::nullopt, 0,
                                        p.host.fileTimeNow - 60 * 10'000'000ULL);
             p.registry.lastWriteError = ERROR_ACCESS_DENIED_CODE;
         },
         "Run ends: failure, no result code stored, exit status 1618: the run lock cannot be read whole (its last "
         "write time in HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running (access denied (5))), so "
         "another Libranto run may be in progress on this machine; try again when it has ended\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The invalid option would normally bring up a message box. That none appears shows that
        // the lock is asked before the arguments are judged.
        AppRun run({L"INSTALLOPTION=X"});
        c.prepare(run.p);
        // The result key exists but holds no value, so the missing result checked below cannot be
        // blamed on a missing key.
        run.p.registry.CreateKey(RegRoot::CurrentUser, RETURN_KEY);
        run.Go();
        EXPECT_EQ(run.app->ExitStatus(), 1618);
        EXPECT_FALSE(run.p.StoredResult()) << "the running one will store its own";
        EXPECT_TRUE(run.p.console.calls.empty());
        EXPECT_TRUE(run.p.ui.events.empty()) << "shows nothing, not even the invalid option";
        EXPECT_TRUE(run.p.installer.queries.empty());
        EXPECT_TRUE(run.p.ui.quitCodes.empty());
        const std::string log = run.p.Log();
        // The closing line is the only one this run may write; the start and command line entries
        // of a normal run must not appear.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.end), std::string::npos) << log;
    }
}

// The counterpart of the test above: in these rows the lock is stale, cannot be made, or can be
// judged well enough to go on. Every row must do its whole job and end with 0, with the log
// telling why the lock did not stop it.
TEST(Run, ALockLeftByAKilledRunOrOneThatCannotBeMadeDoesNotStopTheRun)
{
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> prepare;
        const char* line;
    };
    const Case cases[] = {
        {"left by a killed run",
         [](FakePlatform& p) {
             // The key names a run, but no such process is set up as working in this row, so the
             // lock counts as left over even though its write time is the present moment.
             p.registry.PlantRunningKey(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY, FakePlatform::OTHER_RUN, 555,
                                        p.host.fileTimeNow);
         },
         "The previous run ended without letting go of the machine (killed or crashed); this run goes on."},
        {"cannot be made", [](FakePlatform& p) { p.registry.failVolatileCreate = 1021; },
         "The machine's run lock could not be made (system error 1021); the run goes on without it."},
        {"not elevated", [](FakePlatform& p) { p.registry.failCreateMachine = true; },
         "The machine's run lock may not be made by this account (access denied (5)): no run of the machine works, "
         "and this run holds its account's own lock in HKEY_CURRENT_USER\\Software\\Velmora\\ZBLibrary\\Running"},
        {"its run's id now names a process that refuses this elevated run",
         [](FakePlatform& p) {
             // By itself this arrangement ends a run with 1618, as the test above shows. The
             // refused opening added here reverses the decision: a real run would not refuse an
             // elevated one, so the id must have passed to some other process.
             p.AnotherRunWorks();
             p.host.processes[FakePlatform::OTHER_RUN].openError = ERROR_ACCESS_DENIED_CODE;
         },
         "The run lock in HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running names process 9001 as "
         "its run, and that process refuses this elevated run (access denied (5)): no run of Libranto's or console of "
         "one would, so it counts as ended.\n"},
        {"its console's id now names a process that refuses this elevated run",
         [](FakePlatform& p) {
             p.EarlierConsoleWorks();
             p.host.processes[FakePlatform::OTHER_CONSOLE].openError = ERROR_ACCESS_DENIED_CODE;
         },
         "names process 9002 as the console of its run, and that process refuses this elevated run (access denied "
         "(5)): no run of Libranto's or console of one would, so it counts as ended.\n"},
        {"its run's id cannot be read, in a key last written a minute ago",
         [](FakePlatform& p) {
             // The key's age can be read here, unlike in the similar row of the test above. One
             // minute is old enough that the key is not taken for one still being made, so the
             // unreadable id counts as absent and the run goes on.
             p.registry.PlantRunningKey(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY, FakePlatform::OTHER_RUN, 555,
                                        p.host.fileTimeNow - 60 * 10'000'000ULL);
             p.registry.unreadableValues[L"processid"] = ERROR_ACCESS_DENIED_CODE;
         },
         "The run lock could not be read whole (its value ProcessId in "
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running (access denied (5))); what could not be "
         "read counts as not there.\n"},
        {"the right to open every process cannot be disabled again",
         [](FakePlatform& p) { p.host.disableError = 1300; },
         "The right to open every process (SeDebugPrivilege), enabled for the run lock's questions, could not be "
         "disabled again (system error 1300); the consoles this run starts get it enabled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run({L"INSTALLSTANDARD=ANSI"});
        c.prepare(run.p);
        run.Go();
        EXPECT_EQ(run.app->ExitStatus(), 0);
        EXPECT_EQ(run.p.StoredResult(), 0);
        EXPECT_NE(run.p.Log().find(c.line), std::string::npos) << run.p.Log();
    }
}

// The key names the run and each console while they work, and is gone after a normal end.
TEST(Run, TheRunLockNamesTheRunAndItsConsoleAndIsLetGoAtTheEnd)
{
    AppRun run({L"INSTALLSTANDARD=ANSI"});
    // One pair per console call, the run's id and then the console's id, each empty if the value
    // was missing at that moment.
    std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>> seen;
    run.p.console.answer = [&](const ConsoleCall&) {
        // Read from inside the console's answer because the key is gone after a normal end; this
        // is the only time both values can be seen together.
        seen.emplace_back(
            run.p.registry.GetDword(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY, L"ProcessId"),
            run.p.registry.GetDword(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY, L"ConsoleProcessId"));
        return 0;
    };
    run.Go();
    EXPECT_EQ(run.app->ExitStatus(), 0);
    // Without any call the loop below would pass without having checked anything.
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, run.p.host.self.id);
        // The fake numbers its consoles from 7001, one per call, so the value must be rewritten
        // for each new console and not only set at the first.
        EXPECT_EQ(seen[i].second, 7001 + i) << "the console that runs now";
    }
    EXPECT_FALSE(run.p.registry.HasKey(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY));
    // Counted separately from the key: deleting the key does not show that its handle was closed.
    EXPECT_EQ(run.p.registry.OpenHandles(), 0u);

    // A run that ends while its console still works leaves the key to name that console.
    AppRun early({L"INSTALLSTANDARD=ANSI"});
    early.p.console.answer = [&](const ConsoleCall& call) {
        // Marks the console of this call as a process that still runs. Its id is 7000 plus the
        // number of calls recorded so far, which has to be 7001 for the first one, so the fake
        // must record a call before it asks for the answer.
        early.p.host.processes[7000 + static_cast<std::uint32_t>(early.p.console.calls.size())] = {
            134'000'000'000'000'000ULL, ProcessState::Running};
        // Only the import answers 259, so both migration steps and the library question pass and
        // the run ends at a console whose process is still there.
        return FakeConsole::Operation(call) == L"importlibrary" ? 259 : 0;
    };
    early.Go();
    EXPECT_TRUE(early.p.registry.HasKey(RegRoot::LocalMachine, FakePlatform::RUNNING_KEY));
    // Keeping the key must not mean keeping it open: the run lets go of its handle in this case
    // too.
    EXPECT_EQ(early.p.registry.OpenHandles(), 0u);
}

// Checks the settings twice, as used in a real run's second console call and as a SettingsReader
// delivers them, and makes sure that neither password reaches the log.
TEST(Run, DeploymentSettingsComeFromTheIniBesideTheProgramOrTheBuild)
{
    struct Case {
        const char* name;
        // Bytes of the file exactly as on disk, so a row can choose its encoding; empty means that
        // no file is placed.
        std::optional<std::string> ini;
        std::wstring defaultPassword;
        std::wstring fallbackPassword;
        std::wstring secondCallHas;
    };
    // The first row mixes a UTF-8 mark, a comment, a foreign section with the same key, lower-case
    // names and blanks, and only the [database] value may win. In the no-break space row the
    // literals are split because a hex escape takes in every hex digit that follows, so "fb"
    // directly after \xA0 would become part of it. In the row with doubled quotes the inner pair
    // belongs to the password and appears as \" on the console's command line; that file has no
    // fallback, so the build's value fills it in.
    const Case cases[] = {
        {"ini beside the program",
         "\xEF\xBB\xBF; deployment\r\n[Other]\r\nDefaultPassword=wrong\r\n[database]\r\n defaultpassword = \"Site Pw\" "
         "\r\nFallbackPassword=fb\r\n",
         L"Site Pw", L"fb", L"-DBP\"Site Pw\""},
        {"UTF-16LE, a key given twice: the first one counts",
         Utf16LeFile("[Database]\r\nDefaultPassword=First16\r\nFallbackPassword=fb16\r\nDefaultPassword=Later16\r\n"),
         L"First16", L"fb16", L"-DBP\"First16\""},
        {"no-break spaces around a value are trimmed like blanks",
         "[Database]\r\nDefaultPassword=\xC2\xA0"
         "Site Pw\xC2\xA0\r\nFallbackPassword=\xC2\xA0"
         "fb\r\n",
         L"Site Pw", L"fb", L"-DBP\"Site Pw\""},
        {"one pair of quotes is taken off, the password's own stay", "[Database]\r\nDefaultPassword=\"\"Pw\"\"\r\n",
         L"\"Pw\"", L"HarborLightsX", L"-DBP\"\\\"Pw\\\"\""},
        {"no ini: the build's values", std::nullopt, L"HarborLightsX@73914", L"HarborLightsX",
         L"-DBP\"HarborLightsX@73914\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run;
        if (c.ini)
            run.p.host.files[L"C:\\Setup\\Libs\\Libranto.ini"] = *c.ini;
        run.Go();
        // The settings as the run built them, built again on the same platform.
        RunLog settingsLog(run.p.host);
        SettingsReader reader(run.p.platform, settingsLog);
        // The call returns something empty exactly when there was no file to read.
        EXPECT_EQ(reader.LoadDeploymentSettings().empty(), !c.ini);
        // Has to follow the loading: it fills the credentials from the default password, and
        // before the file is read that would still be the build's value.
        reader.ApplyDefaults(std::nullopt);
        EXPECT_EQ(reader.Settings().defaultDbPassword, c.defaultPassword);
        EXPECT_EQ(reader.Settings().fallbackDbPassword, c.fallbackPassword);
        EXPECT_EQ(reader.Settings().credentials.dbPassword, c.defaultPassword);
        // The next line reads calls[1], so a run with fewer calls must stop the test here.
        ASSERT_GE(run.p.console.calls.size(), 2u);
        EXPECT_NE(run.p.console.calls[1].arguments.find(c.secondCallHas), std::wstring::npos);
        const std::string log = run.p.Log();
        EXPECT_EQ(log.find(ToUtf8(c.defaultPassword)), std::string::npos);
        EXPECT_EQ(log.find(ToUtf8(c.fallbackPassword)), std::string::npos);
    }
}

TEST(RunLog, RecordsTheRunWithoutAnyPassword)
{
    AppRun run({L"-VPserverSecret1", L"-DBPdb Secret2", L"-VUuser"});
    int calls = 0;
    run.p.console.answer = [&](const ConsoleCall&) {
        // The answers are 1, 1, 14 and then 0: refusals that lead the run past its first
        // credentials and into prompting before it succeeds.
        return ++calls == 1 ? 1 : (calls == 2 ? 1 : (calls == 3 ? 14 : 0));
    };
    // Each queued prompt answer brings a password of its own, so typed passwords are covered as
    // well as those from the command line.
    run.p.ui.promptAnswers.push_back({DIALOG_OK, L"typedUser", L"typedSecret3"});
    run.p.ui.promptAnswers.push_back({DIALOG_OK, L"sa", L"typedSecret4"});
    run.Go();
    const std::string log = run.p.Log();
    // The last entry is one of the build's passwords and also the beginning of the other, so this
    // one search covers both.
    for (const char* secret : {"serverSecret1", "db Secret2", "typedSecret3", "typedSecret4", "HarborLightsX"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    for (const char* expected :
         {"Command line:", "[-VP****]", "[-DBP****]", "Console call:", "-VP****", "Console answered 1",
          "Prompt for the server administrator", "Retry with user [typedUser]", "Result code 0 stored", "exit status 0",
          "Progress dialog:"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    // Each event one line, with its time.
    EXPECT_EQ(log.rfind("2026-12-15 10:00:00.000 ", 0), 0u);
}

// A password can hide in another value: "-VU -VPsecret" makes the user name "-VPsecret" and
// the password "secret"; "-DBUsa-DBPsecret" makes a user name that holds one.
TEST(RunLog, PasswordsInsideOtherValuesAreMaskedToo)
{
    // Each row hides a password switch in a place the run treats as something else: a user name, a
    // standards list or the path of the log file.
    const std::vector<std::vector<std::wstring>> cases = {
        {L"-VU -VPsecret1"},
        {L"-VU admin -VPsecret2"},
        {L"-DBUsa-DBPsecret3"},
        {L"INSTALLSTANDARD=ANSI-VPsecret4"},
        {L"LOGFILE=C:\\logs-VPsecret5.log"},
    };
    for (const auto& args : cases) {
        AppRun run(args);
        int calls = 0;
        // Two refusals bring the run to the prompt, so the typed user name, which itself contains
        // a password switch, also gets its chance to be logged in every row.
        run.p.console.answer = [&](const ConsoleCall&) { return ++calls <= 2 ? 1 : 0; };
        run.p.ui.promptAnswers.push_back({DIALOG_OK, L"typed-VPsecret6", L"x"});
        run.Go();
        std::string log = run.p.Log();
        // Adds the contents of all files, because LOGFILE= can move the log elsewhere. The paths
        // are left out on purpose: in the LOGFILE row the path itself contains the secret.
        for (const auto& [path, content] : run.p.host.files)
            log += content;
        for (const char* secret : {"secret1", "secret2", "secret3", "secret4", "secret5", "secret6"})
            EXPECT_EQ(log.find(secret), std::string::npos) << secret << " with " << ToUtf8(args[0]);
    }
}

namespace {

// The fake clock's fixed time, with the blank that ends a timestamp, so cutting off this length
// leaves the bare text of a line.
const std::string TIME = "2026-12-15 10:00:00.000 ";

// The log's lines without their timestamps; every line must have one.
std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A wrong line is reported but the splitting goes on, and the line is kept uncut so that
        // the caller still sees all of them.
        EXPECT_EQ(line.rfind(TIME, 0), 0u) << "a line without its time: " << line;
        lines.push_back(line.rfind(TIME, 0) == 0 ? line.substr(TIME.size()) : line);
        // Moves past the line feed, or to the end if the last line has none. "a\nb\n" therefore
        // gives two lines and no empty third one.
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
}

}  // namespace

// Lines written before the log has its place (the first line, an unreadable settings file, a
// LOGFILE= that cannot be written) are kept and reach the file first, in order.
TEST(RunLog, KeepsEarlyLinesAndGoesOnWhenTheFileCannotBeWritten)
{
    struct Case {
        const char* name;
        // Goes to the fake host as the paths it refuses to write. With the requested and the
        // default place both listed, no log file can be made.
        std::set<std::wstring> unwritable;
        std::wstring where;  // empty: nowhere
    };
    const Case cases[] = {
        {"LOGFILE= unwritable: the early lines go to the default place",
         {L"C:\\Locked\\run.log"},
         L"C:\\Temp\\Libranto.log"},
        {"nowhere to write: the run goes on", {L"C:\\Locked\\run.log", L"C:\\Temp\\Libranto.log"}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run({L"LOGFILE=C:\\Locked\\run.log"});
        // Makes the run report the settings file before the log has a place, which gives the test
        // an early line to look for.
        run.p.host.unreadable.insert(L"C:\\Setup\\Libs\\Libranto.ini");
        run.p.host.unwritable = c.unwritable;
        run.Go();
        EXPECT_EQ(run.p.StoredResult(), 0);
        EXPECT_EQ(run.app->ExitStatus(), 0);
        std::vector<std::wstring> written;
        // The settings file is only marked unreadable and never placed, so the files found here
        // are those the run wrote itself: the default log, or none.
        for (const auto& [path, content] : run.p.host.files)
            written.push_back(path);
        EXPECT_EQ(written, c.where.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.where});
        if (c.where.empty())
            continue;
        const std::vector<std::string> lines = LogLines(run.p.host.files[c.where]);
        // Five lines are indexed below, so a shorter log has to stop the test here.
        ASSERT_GE(lines.size(), 5u);
        // The line that says why this is not the place asked for comes first.
        EXPECT_EQ(lines[0], "The run log cannot be written to C:\\Locked\\run.log (access denied (5)); it goes to "
                            "C:\\Temp\\Libranto.log instead.");
        EXPECT_EQ(lines[1].rfind("===== Libranto ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "The deployment settings in C:\\Setup\\Libs\\Libranto.ini cannot be read (access denied "
                            "(5)); the build's values stand.");
        EXPECT_EQ(lines[3].rfind("Language of the texts shown: ", 0), 0u) << lines[3];
        EXPECT_EQ(lines[4].rfind("Command line: ", 0), 0u) << lines[4];
    }
}

// A text with line breaks stays one line, its breaks written as \n: a message, or an argument
// that tries to forge a line of its own.
TEST(RunLog, EveryEventIsOneTimestampedLine)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        // Given to importlibrary only; 12 brings up the message of three lines, 0 lets the run
        // succeed.
        int importAnswer;
        std::string line;  // one whole line of the log, without its time
    };
    // In the expected texts \\n is a backslash and the letter n, two characters on one line. The
    // last row turns "a\r\nb\rc" into a\nb\nc: the pair counts as one break, the lone carriage
    // return as another.
    const Case cases[] = {
        {"a numbered text of three lines",
         {L"INSTALLSTANDARD=ANSI"},
         12,
         "Message box [Error] style 0x30: The Master Arkive has not been migrated.\\nPlease open Velmora Arkive "
         "Manager to complete the migration\\nbefore installing Velmora Content Libraries."},
        {"an argument with a line feed",
         {L"INSTALLSTANDARD=ANSI", L"X=\n2026-12-15 10:00:00.000 Result code 99 stored"},
         0,
         "Command line: [C:\\Setup\\Libs\\Libranto.exe] [INSTALLSTANDARD=ANSI] "
         "[X=\\n2026-12-15 10:00:00.000 Result code 99 stored]"},
        {"carriage return and line feed count once, a lone carriage return too",
         {L"INSTALLSTANDARD=ANSI", L"X=a\r\nb\rc"},
         0,
         "Command line: [C:\\Setup\\Libs\\Libranto.exe] [INSTALLSTANDARD=ANSI] [X=a\\nb\\nc]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(c.args);
        run.p.console.answer = [&](const ConsoleCall& call) {
            return FakeConsole::Operation(call) == L"importlibrary" ? c.importAnswer : 0;
        };
        run.Go();
        const std::vector<std::string> lines = LogLines(run.p.Log());
        // Compares whole lines, so a text broken over several lines could not match even if each
        // of its parts were there.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << run.p.Log();
        for (const std::string& line : lines)
            EXPECT_NE(line.rfind("Result code 99", 0), 0u) << "a forged line";
    }
}

TEST(RunLog, MaskArgumentHidesEverythingFromTheFirstPasswordSwitch)
{
    struct Case {
        std::wstring argument;
        std::wstring logged;
    };
    // Whatever stands before the first password switch stays readable, a leading blank or a user
    // name included. Everything after that switch goes, even a second switch: "-DBPdbsecret-VPsv"
    // becomes "-DBP****", so the log does not show that another password followed.
    const Case cases[] = {
        {L"-VPsecret", L"-VP****"},
        {L"-DBP\"a b\"", L"-DBP****"},
        {L" -VPsecret", L" -VP****"},
        {L"x-VUa-VPb", L"x-VUa-VP****"},
        {L"-DBPdbsecret-VPsv", L"-DBP****"},
        {L"x-VPsv-DBPdb", L"x-VP****"},
        {L"INSTALLOPTION=I", L"INSTALLOPTION=I"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskArgument(c.argument), c.logged) << ToUtf8(c.argument);
}

// Where a key, a file or a folder could not be used, the log says why in words, so that a
// missing key can be told from one the account may not open.
TEST(RunLog, NamesThePlatformsReasonWhereAKeyOrFileCouldNotBeUsed)
{
    // Built outside the table because the last row refuses this very folder; its lambda captures
    // it by reference, so it must outlive the loop.
    const std::wstring consoleFolder = std::wstring(FakePlatform::INSTALL_FOLDER) + L"\\ORVIS Console";
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::function<void(FakePlatform&)> arrange;
        const char* line;
    };
    // The first two rows expect the same line, since a refused key and a refused value are logged
    // alike. In the row with a password switch in the path, the rest of the path after the switch
    // is masked as well, the file name included. The last row's text starts in the middle of its
    // line, which is enough because the log is searched for a part.
    const Case cases[] = {
        {"result key",
         {},
         [](FakePlatform& p) { p.registry.failCreate = true; },
         "Result code 0 could NOT be stored in HKCU\\Software\\Velmora\\ZBLibrary\\Setup\\ReturnCode: access denied "
         "(5)"},
        {"result value",
         {},
         [](FakePlatform& p) { p.registry.failWrite = true; },
         "Result code 0 could NOT be stored in HKCU\\Software\\Velmora\\ZBLibrary\\Setup\\ReturnCode: access denied "
         "(5)"},
        {"product key",
         {},
         [](FakePlatform& p) { p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM"); },
         "Server console not located: Unable to open registry REGKEY_ORVIS_PLM (not found (2))"},
        {"log file holding a password switch",
         {L"LOGFILE=C:\\Locked-VPsecret7\\run.log"},
         [](FakePlatform& p) { p.host.unwritable.insert(L"C:\\Locked-VPsecret7\\run.log"); },
         "The run log cannot be written to C:\\Locked-VP**** (access denied (5)); it goes to C:\\Temp\\Libranto.log "
         "instead."},
        {"log file",
         {L"LOGFILE=C:\\Locked\\run.log"},
         [](FakePlatform& p) { p.host.unwritable.insert(L"C:\\Locked\\run.log"); },
         "The run log cannot be written to C:\\Locked\\run.log (access denied (5)); it goes to C:\\Temp\\Libranto.log "
         "instead."},
        {"settings file",
         {},
         [](FakePlatform& p) { p.host.unreadable.insert(L"C:\\Setup\\Libs\\Libranto.ini"); },
         "The deployment settings in C:\\Setup\\Libs\\Libranto.ini cannot be read (access denied (5)); the build's "
         "values stand."},
        {"console folder",
         {},
         [&](FakePlatform& p) { p.console.refusedFolders.insert(consoleFolder); },
         "\\ORVIS Console could not be entered (invalid folder name (267)); it started in the run's own current "
         "directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(c.args);
        c.arrange(run.p);
        run.Go();
        EXPECT_NE(run.p.Log().find(c.line), std::string::npos) << run.p.Log();
        // Only one row contains this secret, but the check costs nothing in the others and keeps
        // the loop free of a special case.
        EXPECT_EQ(run.p.Log().find("secret7"), std::string::npos);
    }
    // A settings file that is simply not there is the usual case and no news.
    AppRun plain;
    // Nothing is arranged here, so the settings file is absent rather than unreadable, and the log
    // must not mention it.
    plain.Go();
    EXPECT_EQ(plain.p.Log().find("deployment settings in"), std::string::npos);
}
