// CHECK=1: a real run's checks and the existence questions, nothing changed, and what was found
// in LastCheck and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Fakes.h"
#include "app/CancelMark.h"
#include "app/LibrantoApp.h"
#include "deployment/DeploymentData.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// Holds the findings of the latest check. A real run does not create it, which the test for
// CHECK=0 relies on.
constexpr const wchar_t* CHECK_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastCheck";
// The lock of a real run. The busy case plants it here, so it has to be the very key the program
// looks at.
constexpr const wchar_t* LOCK_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running";
// The full path serves as the key under which the fake file security looks up the console's
// descriptor.
const std::wstring CONSOLE = L"C:\\Program Files\\Velmora\\Server\\ORVIS Console\\Lattice.ORVISConsole.exe";

// An AppRun with readers for LastCheck added; the run itself is arranged and started just as for a
// real one.
struct CheckRunFixture : AppRun {
    using AppRun::AppRun;
    std::optional<std::wstring> Check(const std::wstring& name) const
    {
        return p.registry.GetString(RegRoot::LocalMachine, CHECK_KEY, name);
    }
    // "ANSI not installed" for each library LastCheck names, in catalog order.
    std::vector<std::wstring> Libraries() const
    {
        std::vector<std::wstring> out;
        // Walking the catalog instead of the registry gives a fixed order, and a library without a
        // value is simply left out. Blocked cases that end before the libraries are known
        // therefore give an empty list.
        for (const CatalogEntry& entry : g_catalog) {
            if (const auto state = Check(std::wstring(L"Library_") + entry.code))
                out.push_back(std::wstring(entry.code) + L" " + *state);
        }
        return out;
    }
};

}  // namespace

// Each verdict and reason with its exit status; whatever the check found, it changed nothing a
// real run would: no ReturnCode, no Cancel mark, no LastRun, no lock, no box, prompt or dialog,
// and the console was asked nothing but the existence question, with its window hidden.
TEST(CheckRun, FindsWhatARealRunWouldAndChangesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        // Changes the fakes before the run starts. Empty where the defaults already suit the case.
        std::function<void(CheckRunFixture&)> arrange;
        std::wstring verdict;
        std::wstring reason;  // LastCheck's Reason; for the blocked ones, the start of the log's detail too
        int status;
        std::vector<std::wstring> libraries;
        // How many times the console is called in total, not how many libraries were asked: a
        // repeated question counts twice.
        std::size_t questions;
    };
    // Makes an arrange step from library codes and the exit codes the console gives for them. A
    // library is recognised by its GUID in the command line, because the code itself is not what
    // the catalog comparison can find there.
    const auto answersExists = [](std::map<std::wstring, int> byGuid) {
        // The map is captured by value here and again below, since the argument is gone by the
        // time the console is called.
        return [byGuid](CheckRunFixture& r) {
            r.p.console.answer = [byGuid](const ConsoleCall& call) {
                for (const auto& [code, answer] : byGuid) {
                    for (const CatalogEntry& entry : g_catalog)
                        if (code == entry.code && call.arguments.find(entry.libraryGuid) != std::wstring::npos)
                            return answer;
                }
                // A library not in the map gets 0, which means not installed; 16 means it exists.
                return 0;
            };
        };
    };
    // The exit status follows the verdict: 0 for nothing to do, 1 for ready, 1603 for blocked. Two
    // blocked cases have their own: 1618 when another run holds the machine, and 1639 when the
    // value of CHECK= itself is invalid. A sign-on refused both times ends the asking, so two
    // libraries cost two questions in all and both read "not asked".
    const Case cases[] = {
        {"no library installed: ready",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI;DIN"},
         {},
         L"ready",
         L"2 of 2 libraries asked are not installed",
         1,
         {L"ANSI not installed", L"DIN not installed"},
         2},
        {"every library installed: nothing to do",
         {L"check=1", L"INSTALLSTANDARD=ANSI;DIN"},
         answersExists({{L"ANSI", 16}, {L"DIN", 16}}),
         L"nothing to do",
         L"every library asked is installed (2)",
         0,
         {L"ANSI installed", L"DIN installed"},
         2},
        {"one of two installed",
         {L"Check=1", L"INSTALLSTANDARD=ANSI;DIN"},
         answersExists({{L"DIN", 16}}),
         L"ready",
         L"1 of 2 libraries asked are not installed",
         1,
         {L"ANSI not installed", L"DIN installed"},
         2},
        {"INSTALLCHECK=0 asks nothing",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI;DIN", L"INSTALLCHECK=0"},
         {},
         L"ready",
         L"INSTALLCHECK=0: no library was asked, each would be imported",
         1,
         {L"ANSI not asked", L"DIN not asked"},
         0},
        {"CONTINUE= asks for its job alone",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI;DIN;ISO", L"CONTINUE=1"},
         answersExists({{L"DIN", 16}}),
         L"nothing to do",
         L"every library asked is installed (1)",
         0,
         {L"ANSI not asked", L"DIN installed", L"ISO not asked"},
         1},
        {"an empty list", {L"CHECK=1", L"INSTALLSTANDARD=;"}, {}, L"nothing to do", L"the job list is empty", 0, {}, 0},
        {"a refused sign-on, then Windows authentication accepted",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI"},
         [](CheckRunFixture& r) {
             // Answers in order: 1 refuses the first sign-on, 16 accepts the repeated question.
             // One library therefore takes two questions.
             r.answers[L"doeslibraryexist"] = {1, 16};
         },
         L"nothing to do",
         L"every library asked is installed (1)",
         0,
         {L"ANSI installed"},
         2},
        {"a refused sign-on, also with Windows authentication",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI;DIN"},
         [](CheckRunFixture& r) { r.answers[L"doeslibraryexist"] = 1; },
         L"blocked",
         L"refused server sign-on",
         1603,
         {L"ANSI not asked", L"DIN not asked"},
         2},
        {"no server",
         {L"CHECK=1"},
         [](CheckRunFixture& r) { r.p.installer.states.clear(); },
         L"blocked",
         L"no server",
         1603,
         {},
         0},
        {"no console",
         {L"CHECK=1"},
         [](CheckRunFixture& r) {
             // The console is found through this value, so deleting it is enough to have none.
             r.p.registry.DeleteValue(RegRoot::LocalMachine, AppRun::COMMON_KEY, L"InstallLocation");
         },
         L"blocked",
         L"no console",
         1603,
         {},
         0},
        {"a console that other accounts can change",
         {L"CHECK=1"},
         [](CheckRunFixture& r) {
             ObjectSecurity open = FakeFileSecurity::AdministratorsOnly();
             AccessEntry everyone;
             everyone.sid = L"S-1-1-0";
             // Bit 0x2 is write data. For Everyone, S-1-1-0, that is enough to make the console
             // untrusted, although the rest of the descriptor admits administrators only.
             everyone.mask = 0x2;
             open.entries.push_back(everyone);
             r.p.security.security[CONSOLE] = open;
         },
         L"blocked",
         L"untrusted console",
         1603,
         {},
         0},
        {"an unknown code",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI;XYZ"},
         {},
         L"blocked",
         L"unknown library code",
         1603,
         {},
         0},
        {"an invalid install option", {L"CHECK=1", L"INSTALLOPTION=Q"}, {}, L"blocked", L"invalid option", 1603, {}, 0},
        {"CONTINUE= that names no job",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI", L"CONTINUE=3"},
         {},
         L"blocked",
         L"invalid option",
         1603,
         {},
         0},
        {"another run holds the machine",
         {L"CHECK=1", L"INSTALLSTANDARD=ANSI"},
         [](CheckRunFixture& r) {
             r.p.registry.PlantRunningKey(RegRoot::LocalMachine, LOCK_KEY, 9001, 555, r.p.host.fileTimeNow);
             // The numbers 9001 and 555 stand both in the planted key and in the process table, so
             // the lock belongs to a process that is still running and cannot be taken for a
             // leftover.
             r.p.host.processes[9001] = {555, ProcessState::Running};
         },
         L"blocked",
         L"machine busy",
         1618,
         {},
         0},
        {"an invalid CHECK= value", {L"CHECK=yes"}, {}, L"blocked", L"invalid option", 1639, {}, 0},
        {"CHECK= empty", {L"CHECK="}, {}, L"blocked", L"invalid option", 1639, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so registry, log and console calls start fresh.
        CheckRunFixture run(c.args);
        // Calling an empty std::function throws, hence the test. The step has to come before Go,
        // which does the whole run.
        if (c.arrange)
            c.arrange(run);
        // Noted before the run, because the busy case must keep its foreign lock while every other
        // case must end without one.
        const bool lockPlanted = run.p.registry.HasKey(RegRoot::LocalMachine, LOCK_KEY);
        run.Go();
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        EXPECT_EQ(run.Check(L"Verdict"), std::optional<std::wstring>(c.verdict));
        EXPECT_EQ(run.Check(L"Reason"), std::optional<std::wstring>(c.reason));
        // The stored number has to agree with the exit status, so a script can read either.
        EXPECT_EQ(run.p.registry.GetDword(RegRoot::LocalMachine, CHECK_KEY, L"ExitStatus"),
                  std::optional<std::uint32_t>(static_cast<std::uint32_t>(c.status)));
        EXPECT_EQ(run.Check(L"LogFile"), std::optional<std::wstring>(L"C:\\Temp\\Libranto.log"));
        // Only its presence is checked, not the value.
        EXPECT_TRUE(run.Check(L"Checked"));
        EXPECT_EQ(run.Libraries(), c.libraries);
        // Expected in every case, blocked ones included: a check does not try the database sign-on
        // and has to say so.
        EXPECT_EQ(run.Check(L"DatabaseSignOn"), std::optional<std::wstring>(L"database sign-on not checked"));

        // Nothing a real run changes.
        EXPECT_TRUE(run.ReturnCodesWritten().empty());
        EXPECT_FALSE(run.p.registry.HasKey(RegRoot::LocalMachine, AppRun::RECORD_KEY));
        EXPECT_FALSE(run.p.registry.HasKey(RegRoot::CurrentUser, REGKEY_INSTALL_STATUS));
        // Holds in both directions: no lock of the check's own is left, and another run's lock is
        // not removed.
        EXPECT_EQ(run.p.registry.HasKey(RegRoot::LocalMachine, LOCK_KEY), lockPlanted);
        EXPECT_FALSE(run.p.registry.HasKey(RegRoot::CurrentUser, L"Software\\Velmora\\ZBLibrary\\Running"));
        EXPECT_TRUE(run.p.ui.Messages().empty());
        EXPECT_TRUE(run.Prompts().empty());
        EXPECT_EQ(run.p.ui.dialogsShown, 0);
        EXPECT_EQ(run.p.console.calls.size(), c.questions);
        for (const ConsoleCall& call : run.p.console.calls) {
            EXPECT_EQ(FakeConsole::Operation(call), L"doeslibraryexist");
            EXPECT_EQ(call.showWindow, SHOW_WINDOW_HIDE);
        }

        const std::string log = run.p.Log();
        const std::size_t checkLine = log.find("Check run: ");
        EXPECT_NE(checkLine, std::string::npos);
        // If the line is missing, find gives npos, and the minimum keeps the iterator within the
        // log. Fewer than two line ends before it means that it stands in the first or second
        // line.
        EXPECT_LT(
            std::count(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(checkLine, log.size())), '\n'),
            2)
            << "in the log's first lines";
        const std::string last = run.LastLogLine();
        const std::string ends = "Check ends: " + ToUtf8(c.verdict);
        EXPECT_NE(last.find(ends), std::string::npos) << last;
        EXPECT_NE(last.find("exit status " + std::to_string(c.status)), std::string::npos) << last;
        // A check closes its log with wording of its own, so that it cannot be read as a finished
        // real run.
        EXPECT_EQ(log.find("Run ends:"), std::string::npos);
    }
}

// The existence question is the real run's, byte for byte, and so is the recovery's second
// question with Windows authentication.
TEST(CheckRun, AsksWithTheCommandLineARealRunBuilds)
{
    AppRun real({L"INSTALLSTANDARD=ISO", L"QUIET=1"});
    // The library exists, so both runs get the same answer to their question.
    real.answers[L"doeslibraryexist"] = 16;
    real.Go();
    CheckRunFixture check({L"INSTALLSTANDARD=ISO", L"QUIET=1", L"CHECK=1"});
    check.answers[L"doeslibraryexist"] = 16;
    check.Go();
    // A real run makes other console calls as well, so its existence question is picked out by its
    // operation before the two are compared.
    std::vector<std::wstring> realQuestions;
    for (const std::wstring& line : real.Arguments())
        if (line.find(L"-Odoeslibraryexist") != std::wstring::npos)
            realQuestions.push_back(line);
    ASSERT_EQ(realQuestions.size(), 1u);
    // Compares the check's complete list of calls, which also shows that it made no other.
    EXPECT_EQ(check.Arguments(), realQuestions);
    // In a real run the migrations come before the question, so the call is taken from the end;
    // the check has it first.
    EXPECT_EQ(check.p.console.calls[0].application, real.p.console.calls.back().application);
    EXPECT_EQ(check.p.console.calls[0].directory, real.p.console.calls.back().directory);
}

// CHECK=0 is a real run, and so is a run without CHECK=.
TEST(CheckRun, CheckZeroIsARealRun)
{
    CheckRunFixture run({L"CHECK=0", L"INSTALLSTANDARD=ANSI"});
    run.Go();
    EXPECT_EQ(run.app->ExitStatus(), 0);
    EXPECT_EQ(run.p.StoredResult(), 0);
    // The full order of a real import: both migrations, then the question, then the import, since
    // by default the fake answers that the library is not there.
    EXPECT_EQ(run.Ops(), (std::vector<std::wstring>{L"b2bmigrate", L"migratearkivemaster", L"doeslibraryexist",
                                                    L"importlibrary"}));
    EXPECT_FALSE(run.p.registry.HasKey(RegRoot::LocalMachine, CHECK_KEY));
}

// Where a real run would make a folder of its own for the console's logs, a check makes none,
// and says so.
TEST(CheckRun, MakesNoFolderForTheConsolesLogs)
{
    CheckRunFixture run({L"CHECK=1", L"INSTALLSTANDARD=ANSI"});
    ObjectSecurity shared;
    // SYSTEM is a trusted owner, so it is the write right of Users, 0x2 for S-1-5-32-545, that
    // makes the folder open to others.
    shared.ownerSid = L"S-1-5-18";
    shared.entries = {{EntryKind::Allow, L"S-1-5-32-545", 0x2, false}};
    run.p.host.folderSecurity[L"C:\\Temp"] = shared;
    run.Go();
    // An open temporary folder does not block: the verdict is still ready, with exit status 1.
    EXPECT_EQ(run.app->ExitStatus(), 1);
    EXPECT_TRUE(run.p.host.privateFolderParents.empty());
    const std::string log = run.p.Log();
    EXPECT_NE(log.find("The temporary folder C:\\Temp is open to other accounts (S-1-5-32-545 may "), std::string::npos)
        << log;
    EXPECT_NE(log.find("a check does not make: its job lines name the temporary folder."), std::string::npos);
    // The job line names the log in the shared folder itself, where a real run would use its own.
    EXPECT_NE(log.find("log C:\\Temp\\Import_KintraANSI.zip.log"), std::string::npos) << log;

    // A real run makes it.
    AppRun real({L"INSTALLSTANDARD=ANSI"});
    // The same descriptor for a real run shows that the folder is left out because of CHECK=1 and
    // not because of the arrangement.
    real.p.host.folderSecurity[L"C:\\Temp"] = shared;
    real.Go();
    EXPECT_EQ(real.p.host.privateFolderParents.size(), 1u);
}

// A check replaces every value an earlier check left, the libraries included.
TEST(CheckRun, AnEarlierChecksFindingsDoNotStay)
{
    CheckRunFixture run({L"CHECK=1", L"INSTALLSTANDARD=ANSI"});
    // ISO is not in this run's list, so writing the new results would not overwrite it; the old
    // value has to be removed.
    run.p.registry.SetString(RegRoot::LocalMachine, CHECK_KEY, L"Library_ISO", L"installed");
    run.p.registry.SetString(RegRoot::LocalMachine, CHECK_KEY, L"Verdict", L"nothing to do");
    std::optional<std::wstring> verdictWhileAsking;
    // Reads the verdict while the console is being asked, a moment that can no longer be seen once
    // Go returns.
    run.duringCall = [&](const ConsoleCall&) { verdictWhileAsking = run.Check(L"Verdict"); };
    run.Go();
    // The old verdict is replaced before the first question, so a check that is broken off does
    // not leave "nothing to do" behind.
    EXPECT_EQ(verdictWhileAsking, std::optional<std::wstring>(L"checking"));
    EXPECT_EQ(run.Libraries(), std::vector<std::wstring>{L"ANSI not installed"});
}
