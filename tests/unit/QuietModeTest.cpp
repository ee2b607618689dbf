/*
 * Runs the program on fake platform parts and checks what differs when nobody is at the screen:
 * windows, prompts, log and exit status, while console calls and the stored result stay the same.
 * A run is scripted first (arguments, console answers, prompt answers, hooks), then Go() takes it
 * to its end, and the fakes are read afterwards; what is set after Go() comes too late. The switch
 * table leaves the run out and drives SettingsReader directly: arguments into the draft in order,
 * then ChooseUiMode(), then the settings.
 */
#include <gtest/gtest.h>

#include <map>

#include "Fakes.h"
#include "app/LibrantoApp.h"
#include "deployment/DeploymentData.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// A copy of what a run left behind, so that two runs can be compared after their AppRun objects
// are gone. calls and shows have one entry for each console call, at the same index.
struct Outcome {
    std::optional<std::int32_t> stored;
    int status = 0;
    std::vector<std::wstring> calls;
    std::vector<int> shows;
    std::size_t events = 0;
    std::string log;
};

// Runs with the console answering by operation and call number; the user cancels every prompt.
Outcome RunWith(std::vector<std::wstring> args, std::map<std::wstring, std::vector<int>> answers)
{
    AppRun run(std::move(args));
    for (const auto& [operation, inTurn] : answers)
        run.answers[operation] = inTurn;
    // Go() runs to the end without coming back here, so the answers to prompts have to be queued
    // before it.
    for (int i = 0; i < 10; ++i)
        run.p.ui.promptAnswers.push_back({DIALOG_CANCEL});
    run.Go();
    Outcome out;
    out.stored = run.p.StoredResult();
    out.status = run.app->ExitStatus();
    for (const auto& c : run.p.console.calls) {
        out.calls.push_back(c.arguments);
        out.shows.push_back(c.showWindow);
    }
    out.events = run.p.ui.events.size();
    out.log = run.p.Log();
    return out;
}

}  // namespace

TEST(QuietMode, SameCallsAndResultAsARunWhoseBoxesAreDismissedAndPromptsCancelled)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::map<std::wstring, std::vector<int>> answers;
        std::int32_t result;
        int attendedStatus;
    };
    // Result and status follow different rules. A prompt cancelled in the migrations gives -2, one
    // cancelled during an import keeps the console's own code 1, and both end with 1602. An
    // import's 15 is kept as the result with 1603, while a migration's 24 followed by success ends
    // as 0 and 0.
    const Case cases[] = {
        {"prompt during the migrations", {}, {{L"b2bmigrate", {1}}}, -2, 1602},
        {"database prompt", {}, {{L"migratearkivemaster", {14}}}, -2, 1602},
        {"prompt during an import", {L"INSTALLSTANDARD=ANSI;DIN"}, {{L"importlibrary", {1}}}, 1, 1602},
        {"import warning", {L"INSTALLSTANDARD=ANSI;DIN"}, {{L"importlibrary", {15}}}, 15, 1603},
        {"migration warning, then success", {L"INSTALLSTANDARD=ANSI"}, {{L"b2bmigrate", {24}}}, 0, 0},
        {"unknown standard", {L"INSTALLSTANDARD=ANSI;X"}, {}, 87, 1639},
        {"everything imported", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome attended = RunWith(c.args, c.answers);
        // The quiet run gets the same arguments plus QUIET=1 and the same console answers, so a
        // difference can come from the mode alone.
        std::vector<std::wstring> quietArgs = c.args;
        quietArgs.push_back(L"QUIET=1");
        const Outcome quiet = RunWith(quietArgs, c.answers);
        EXPECT_EQ(attended.stored, c.result);
        EXPECT_EQ(quiet.stored, c.result);
        EXPECT_EQ(attended.status, c.attendedStatus);
        // 1602 says that a user cancelled. In a quiet run the prompt counts as cancelled without a
        // user, so that status becomes 1603; the others, 1639 for instance, stay.
        EXPECT_EQ(quiet.status, c.attendedStatus == 1602 ? 1603 : c.attendedStatus) << "nobody cancelled anything";
        EXPECT_EQ(quiet.calls, attended.calls);
        EXPECT_EQ(quiet.events, 0u) << "no window at all";
        // The show value is the part of a call that differs, 0 for quiet and 5 for attended, which
        // is why it is kept apart from the arguments compared above.
        for (int show : quiet.shows)
            EXPECT_EQ(show, 0) << "consoles start hidden";
        for (int show : attended.shows)
            EXPECT_EQ(show, 5);
    }
}

TEST(QuietMode, MessagesArePutInTheLog)
{
    // The answer 15 to the import would bring up the warning box in an attended run; here its
    // caption, style and text go to the log, followed by how it was counted.
    const Outcome quiet = RunWith({L"QUIET=1", L"INSTALLSTANDARD=ANSI"}, {{L"importlibrary", {15}}});
    EXPECT_NE(quiet.log.find("Message box [Error] style 0x30: Importing library failed."), std::string::npos);
    EXPECT_NE(quiet.log.find("not shown (quiet); counts as dismissed"), std::string::npos);
    EXPECT_NE(quiet.log.find("Progress dialog not shown (quiet)"), std::string::npos);
}

// The mode from the switches as setup authors type them and from whether anybody can see the
// desktop: off only for a plain "no", QUIET wins over PASSIVE, no visible desktop means quiet.
TEST(UnattendedMode, ChosenFromTheSwitchesAndTheDesktop)
{
    enum Mode { Attended, Passive, Quiet };
    struct Case {
        std::vector<std::wstring> arguments;
        // Empty when it is not known whether the desktop is visible; such a run stays attended.
        std::optional<bool> visible;
        Mode mode;
    };
    // Among quiet switches the later one wins: QUIET=1 QUIET=0 is attended, while /qf /qn is
    // quiet. Between quiet and passive it is rank, not order: QUIET=1 before /passive is still
    // quiet. A desktop known to be hidden overrides the switches, /qf and PASSIVE=1 included.
    // Values are compared as text, so 00 is not a plain no and means quiet. Near misses such as
    // /qn++, /S+ or a leading blank change nothing.
    const Case cases[] = {
        {{}, true, Attended},
        {{}, std::nullopt, Attended},
        {{}, false, Quiet},
        {{L"QUIET=0"}, false, Quiet},
        {{L"PASSIVE=1"}, false, Quiet},
        {{L"QUIET=1"}, true, Quiet},
        {{L"QUIET=7"}, true, Quiet},
        {{L"QUIET=yes"}, true, Quiet},
        {{L"QUIET="}, true, Quiet},
        {{L"QUIET=typo"}, true, Quiet},
        {{L"quiet=1"}, true, Quiet},
        {{L"Quiet=On"}, true, Quiet},
        {{L"QUIET=0"}, true, Attended},
        {{L"QUIET=no"}, true, Attended},
        {{L"QUIET=FALSE"}, true, Attended},
        {{L"quiet=Off"}, true, Attended},
        {{L"QUIET=00"}, true, Quiet},
        {{L" QUIET=1"}, true, Attended},
        {{L"QUIET=1", L"QUIET=0"}, true, Attended},
        {{L"/quiet"}, true, Quiet},
        {{L"/QUIET"}, true, Quiet},
        {{L"/qn"}, true, Quiet},
        {{L"/q"}, true, Quiet},
        {{L"/S"}, true, Quiet},
        {{L"/s"}, true, Quiet},
        {{L"/VERYSILENT"}, true, Quiet},
        {{L"/verysilent"}, true, Quiet},
        {{L"/SUPPRESSMSGBOXES"}, true, Quiet},
        {{L"/quietly"}, true, Attended},
        {{L"-quiet"}, true, Quiet},
        {{L"/qn+"}, true, Quiet},
        {{L"/QN-"}, true, Quiet},
        {{L"/qn!"}, true, Quiet},
        {{L"-qn"}, true, Quiet},
        {{L"-Q"}, true, Quiet},
        {{L"/quiet!"}, true, Quiet},
        {{L"/qn+!"}, true, Quiet},
        {{L"/qn++"}, true, Attended},
        {{L"/qnx"}, true, Attended},
        {{L"qn"}, true, Attended},
        {{L"//qn"}, true, Attended},
        {{L"-S"}, true, Quiet},
        {{L"/S+"}, true, Attended},
        {{L"-VERYSILENT"}, true, Quiet},
        {{L"-suppressmsgboxes"}, true, Quiet},
        {{L"/qb!"}, true, Passive},
        {{L"/qb-"}, true, Passive},
        {{L"-qb+"}, true, Passive},
        {{L"/qb-!"}, true, Passive},
        {{L"/qr"}, true, Passive},
        {{L"-QR"}, true, Passive},
        {{L"-passive"}, true, Passive},
        {{L"/passive!"}, true, Passive},
        {{L"-SILENT"}, true, Passive},
        {{L"/qf"}, true, Attended},
        {{L"/qn", L"/qf"}, true, Attended},
        {{L"/qb", L"-QF+"}, true, Attended},
        {{L"/qf", L"/qn"}, true, Quiet},
        {{L"/qf"}, false, Quiet},
        {{L"PASSIVE=1"}, true, Passive},
        {{L"passive="}, true, Passive},
        {{L"PASSIVE=0"}, true, Attended},
        {{L"PASSIVE=off"}, true, Attended},
        {{L"/passive"}, true, Passive},
        {{L"/qb"}, true, Passive},
        {{L"/QB"}, true, Passive},
        {{L"/SILENT"}, true, Passive},
        {{L"/silent"}, true, Passive},
        {{L"PASSIVE=1", L"QUIET=1"}, true, Quiet},
        {{L"/passive", L"/qn"}, true, Quiet},
        {{L"QUIET=1", L"/passive"}, true, Quiet},
        {{L"QUIET=0", L"PASSIVE=1"}, true, Passive},
    };
    for (const Case& c : cases) {
        std::wstring name;
        for (const auto& a : c.arguments)
            name += L"[" + a + L"]";
        SCOPED_TRACE(ToUtf8(name) + (c.visible ? (*c.visible ? " visible" : " hidden") : " unknown"));
        FakePlatform p;
        p.ui.desktopVisible = c.visible;
        RunLog log(p.host);
        SettingsReader reader(p.platform, log);
        for (const auto& a : c.arguments)
            ApplyArgument(reader.Draft(), a);
        // Must come after the last argument: it settles quiet against passive and takes the
        // desktop into account, and neither can be decided from one argument.
        reader.ChooseUiMode();
        // Attended is both flags off, and with quiet on passive is off, so no row expects the two
        // together.
        EXPECT_EQ(reader.Settings().quiet, c.mode == Quiet);
        EXPECT_EQ(reader.Settings().passive, c.mode == Passive);
    }
}

TEST(UnattendedMode, NoVisibleDesktopRunsQuietAndSaysWhy)
{
    AppRun run({L"QUIET=0", L"INSTALLSTANDARD=ANSI"});
    run.p.ui.desktopVisible = false;
    // An attended run would answer 14 with the database prompt. Without a visible desktop the
    // prompt counts as cancelled, so the result is -2 as for a real cancel, but the status is
    // 1603.
    run.answers[L"migratearkivemaster"] = 14;
    run.Go();
    EXPECT_EQ(run.p.ui.events.size(), 0u) << "no window at all";
    EXPECT_EQ(run.p.StoredResult(), -2);
    EXPECT_EQ(run.app->ExitStatus(), 1603);
    const std::string log = run.p.Log();
    EXPECT_NE(log.find("No visible desktop (a service, session 0 or a task with nobody logged on): the run is quiet"),
              std::string::npos);
    EXPECT_NE(log.find("Quiet mode yes; passive mode no;"), std::string::npos);
}

// Passive: the progress dialog shows and a person may still cancel it; nothing else waits.
TEST(UnattendedMode, PassiveShowsProgressButAsksNothing)
{
    struct Case {
        const char* name;
        std::map<std::wstring, std::vector<int>> answers;
        bool cancel;
        std::int32_t result;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"refused sign-on: no prompt",
         {{L"importlibrary", {1}}},
         false,
         1,
         1603,
         "Run ends: failure, result code 1, exit status 1603: the server administrator prompt counted as cancelled "
         "(passive) during the import of QX2020_Kintra ANSI"},
        {"warning goes to the log",
         {{L"importlibrary", {15}}},
         false,
         15,
         1603,
         "Run ends: failure, result code 15, exit status 1603: the import of QX2020_Kintra ANSI answered 15"},
        {"Cancel in the progress dialog",
         {},
         true,
         -2,
         1602,
         "Run ends: failure, result code -2, exit status 1602: Cancel was pressed in the progress dialog"},
        {"success",
         {},
         false,
         0,
         0,
         "Run ends: success, result code 0, exit status 0: every library processed is installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run({L"PASSIVE=1", L"INSTALLSTANDARD=ANSI"});
        FakePlatform& p = run.p;
        for (const auto& [operation, inTurn] : c.answers)
            run.answers[operation] = inTurn;
        // The hook runs during the console call, which puts the press in the middle of the import;
        // c.cancel limits it to the row that wants it.
        run.duringCall = [&](const ConsoleCall& call) {
            if (FakeConsole::Operation(call) == L"importlibrary" && c.cancel)
                p.ui.PressCancel();
        };
        run.Go();
        EXPECT_EQ(p.StoredResult(), c.result);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        EXPECT_EQ(p.ui.dialogsShown, 1) << "the progress dialog shows";
        EXPECT_TRUE(p.ui.Messages().empty()) << "no message box";
        EXPECT_TRUE(p.ui.promptShownPasswords.empty()) << "no prompt";
        for (const auto& call : p.console.calls)
            EXPECT_EQ(call.showWindow, 0) << "consoles start hidden";
        const std::string log = p.Log();
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
}

TEST(LogFile, WrittenWhereAskedFromTheFirstLineOrElseAtTheDefault)
{
    struct Case {
        const char* name;
        std::wstring argument;
        std::set<std::wstring> unwritable;
        std::wstring where;  // empty: nowhere
    };
    const Case cases[] = {
        {"absolute", L"LOGFILE=D:\\Logs\\new\\run.log", {}, L"D:\\Logs\\new\\run.log"},
        {"relative to the current directory", L"LOGFILE=logs\\run.log", {}, L"C:\\Setup\\logs\\run.log"},
        {"from the current drive", L"LOGFILE=\\logs\\run.log", {}, L"C:\\logs\\run.log"},
        {"unwritable goes to the default", L"LOGFILE=Q:\\run.log", {L"Q:\\run.log"}, L"C:\\Temp\\Libranto.log"},
        {"both unwritable: nowhere", L"LOGFILE=Q:\\run.log", {L"Q:\\run.log", L"C:\\Temp\\Libranto.log"}, L""},
        {"empty value: default", L"LOGFILE=", {}, L"C:\\Temp\\Libranto.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run({c.argument, L"INSTALLSTANDARD=ANSI"});
        FakePlatform& p = run.p;
        p.host.unwritable = c.unwritable;
        run.Go();
        EXPECT_EQ(p.StoredResult(), 0);
        EXPECT_EQ(run.app->ExitStatus(), 0);
        std::size_t logs = 0;
        // The map holds the files the run wrote, so the loop also catches a log in a second place.
        // When nothing could be written the map is empty and the loop checks nothing; the count
        // after it covers that case.
        for (const auto& [path, content] : p.host.files) {
            ++logs;
            EXPECT_EQ(path, c.where);
            // A log that is not where it was asked for first says why.
            const bool asked = c.unwritable.empty() || c.where != L"C:\\Temp\\Libranto.log";
            // Position 23 is right behind the 23-character prefix of the first log line. Finding
            // the text there proves that nothing was logged before it; a later line would give a
            // larger position.
            EXPECT_EQ(content.find(asked ? " ===== Libranto" : " The run log cannot be written to Q:\\run.log"), 23u)
                << "from its first line";
            EXPECT_NE(content.find("Result code 0 stored"), std::string::npos);
        }
        EXPECT_EQ(logs, c.where.empty() ? 0u : 1u);
    }
}
