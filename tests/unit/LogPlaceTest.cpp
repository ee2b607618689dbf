// Where the run log and the console's logs are written when names in the temporary folder may
// have been planted by another account.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Fakes.h"
#include "app/LibrantoApp.h"
#include "common/Paths.h"
#include "deployment/DeploymentData.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

const std::wstring TEMP_LOG = L"C:\\Temp\\Libranto.log";
// A new name's random part: the fake's numbers count up from 0x5eed0000.
const std::wstring TEMP_BESIDE = L"C:\\Temp\\Libranto-20261215T090000Z-4242-5eed0000.log";
const std::wstring TEMP_BESIDE_2 = L"C:\\Temp\\Libranto-20261215T090000Z-4242-5eed0001.log";
// The third number is reached when files with the first two names exist already; each attempt
// draws a new one.
const std::wstring TEMP_BESIDE_3 = L"C:\\Temp\\Libranto-20261215T090000Z-4242-5eed0002.log";
const std::wstring RECORD_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun";
// Log lines read 10:00 while the new file names carry 09:00 with a Z, so the two clocks differ by
// an hour and must not be made equal here.
const std::string TIME = "2026-12-15 10:00:00.000 ";
// Neither the run's account nor a listed administrator in the fake, so whatever it owns counts as
// foreign.
const std::wstring STRANGER = L"S-1-5-21-9-9-9-2001";

// A run that asks for one library unless its arguments name the standards.
struct LogRun : AppRun {
    explicit LogRun(std::vector<std::wstring> args = {}) : AppRun(std::move(args), {.standardsUnlessGiven = L"ANSI"}) {}
};

std::string FirstLine(const std::string& content)
{
    // Without a line break find returns npos and the whole content is the line. The time is cut
    // off only where it stands at the very start, so a planted first line comes back unchanged.
    const std::string line = content.substr(0, content.find('\n'));
    return line.rfind(TIME, 0) == 0 ? line.substr(TIME.size()) : line;
}

}  // namespace

// Every place the run log may be asked to go, and what is then written where: the file that
// failed its checks gets nothing, the log goes to a new name beside it, whose first line says
// why, or to the temporary folder; the record and a crash name the file that was written.
TEST(LogPlace, OpenRulesDecideWhatIsWrittenWhere)
{
    // A row describes one starting state and everything that must follow from it. When where is
    // empty no log may exist, so firstLine and line are not looked at and record holds the reason
    // instead.
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::function<void(FakeHost&)> arrange;
        std::wstring where;      // empty: nowhere
        std::string firstLine;   // the log's first line, without its time; empty: the usual "===== Libranto"
        std::string line;        // another line the log must hold; empty: none
        std::wstring untouched;  // a file that must keep its content "planted\n"
        std::wstring record;     // where is empty: what the record's LogFile says instead
    };
    // Builds the arrange step for one existing file. Path and facts are copied into the returned
    // lambda, which runs later, when the arguments of this call are gone. By the rows below, the
    // facts are in order: link or not, number of names, where the file really is, its owner, the
    // error of reading the owner, and a failed call. An empty {} is a plain file of the run's own
    // account.
    const auto planted = [](const std::wstring& path, FakeHost::FileFacts facts) {
        return [path, facts](FakeHost& host) {
            host.files[path] = "planted\n";
            host.fileFacts[path] = facts;
        };
    };
    // The first line tells the three outcomes apart. "planted" means that the old content was kept
    // and appended to, the usual banner that a new file was made, and a sentence that the log had
    // to move and why.
    const Case cases[] = {
        {"missing: made", {}, [](FakeHost&) {}, TEMP_LOG, "", "", L""},
        {"a plain file of the run's account: appended to", {}, planted(TEMP_LOG, {}), TEMP_LOG, "planted", "", L""},
        {"a plain file of SYSTEM: appended to",
         {},
         planted(TEMP_LOG, {false, 1, L"", L"S-1-5-18"}),
         TEMP_LOG,
         "planted",
         "",
         L""},
        {"a plain file of a direct member of Administrators: appended to",
         {},
         [](FakeHost& host) {
             host.files[TEMP_LOG] = "planted\n";
             // The owner is a single account here and not the Administrators group itself; it is
             // accepted because it is on the list of the group's members.
             host.fileFacts[TEMP_LOG] = {false, 1, L"", FakeFileSecurity::ADMINISTRATOR_MEMBER};
         },
         TEMP_LOG,
         "planted",
         "",
         L""},
        {"a reparse point",
         {},
         planted(TEMP_LOG, {true, 1, L"", L""}),
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: it is a link (a reparse point); it is written here "
         "instead.",
         "",
         TEMP_LOG},
        {"two names",
         {},
         planted(TEMP_LOG, {false, 2, L"", L""}),
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: it has 2 names (a hard link); it is written here "
         "instead.",
         "",
         TEMP_LOG},
        {"what the file is cannot be read",
         {},
         planted(TEMP_LOG, {false, 1, L"", L"", 0, {L"GetFileInformationByHandle", 6}}),
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: what it is cannot be read "
         "(GetFileInformationByHandle failed: invalid handle (6)); it is written here instead.",
         "",
         TEMP_LOG},
        {"the file is elsewhere",
         {},
         planted(TEMP_LOG, {false, 1, L"\\\\?\\C:\\Windows\\win.ini", L""}),
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: it leads to C:\\Windows\\win.ini; it is written here "
         "instead.",
         "",
         TEMP_LOG},
        {"a foreign owner",
         {},
         planted(TEMP_LOG, {false, 1, L"", STRANGER}),
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: it belongs to another account (S-1-5-21-9-9-9-2001); "
         "it is written here instead.",
         "",
         TEMP_LOG},
        {"an owner that cannot be read",
         {},
         planted(TEMP_LOG, {false, 1, L"", L"", ERROR_ACCESS_DENIED_CODE}),
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: its owner cannot be read (access denied (5)); it is "
         "written here instead.",
         "",
         TEMP_LOG},
        {"cannot be opened",
         {},
         [](FakeHost& host) {
             host.files[TEMP_LOG] = "planted\n";
             // The file exists but opening it fails with access denied, so nothing about it can be
             // checked. It is treated like a file that failed a check, and a new name is tried
             // beside it.
             host.refused.insert(TEMP_LOG);
         },
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: it cannot be opened (access denied (5)); it is "
         "written here instead.",
         "",
         TEMP_LOG},
        {"the temporary folder leads elsewhere: no log",
         {},
         [](FakeHost& host) { host.folderFinal[L"C:\\Temp"] = L"\\\\?\\D:\\Elsewhere"; },
         L"",
         "",
         "",
         L"",
         L"(none could be written: the folder C:\\Temp leads to D:\\Elsewhere)"},
        {"LOGFILE= a plain file",
         {L"LOGFILE=D:\\Logs\\run.log"},
         planted(L"D:\\Logs\\run.log", {}),
         L"D:\\Logs\\run.log",
         "planted",
         "",
         L""},
        {"LOGFILE= with two names: beside it in its own folder",
         {L"LOGFILE=D:\\Logs\\run.log"},
         planted(L"D:\\Logs\\run.log", {false, 2, L"", L""}),
         L"D:\\Logs\\Libranto-20261215T090000Z-4242-5eed0000.log",
         "The run log is not written to D:\\Logs\\run.log: it has 2 names (a hard link); it is written here instead.",
         "",
         L"D:\\Logs\\run.log"},
        {"LOGFILE= with two names and nothing can be made beside it: the temporary folder",
         {L"LOGFILE=D:\\Logs\\run.log"},
         [](FakeHost& host) {
             host.files[L"D:\\Logs\\run.log"] = "planted\n";
             host.fileFacts[L"D:\\Logs\\run.log"] = {false, 2, L"", L""};
             // Just the first random name is made unwritable, and the second would work. The
             // expected move to the temporary folder therefore shows that a refusal ends the
             // attempts at once; another random part is tried only after a name that exists.
             host.unwritable.insert(L"D:\\Logs\\Libranto-20261215T090000Z-4242-5eed0000.log");
         },
         TEMP_LOG,
         "The run log cannot be written to D:\\Logs\\run.log (it has 2 names (a hard link); no new file could be made "
         "beside it (access denied (5))); it goes to C:\\Temp\\Libranto.log instead.",
         "",
         L"D:\\Logs\\run.log"},
        {"LOGFILE= in a folder that leads elsewhere: straight to the temporary folder",
         {L"LOGFILE=Z:\\Logs\\run.log"},
         [](FakeHost& host) { host.folderFinal[L"Z:\\Logs"] = L"\\\\?\\UNC\\server\\share\\Logs"; },
         TEMP_LOG,
         "The run log cannot be written to Z:\\Logs\\run.log (the folder Z:\\Logs leads to \\\\server\\share\\Logs); "
         "it goes to C:\\Temp\\Libranto.log instead.",
         "",
         L""},
        {"LOGFILE= in a folder that cannot be opened",
         {L"LOGFILE=Z:\\Logs\\run.log"},
         [](FakeHost& host) { host.unopenableFolders.insert(L"Z:\\Logs"); },
         TEMP_LOG,
         "The run log cannot be written to Z:\\Logs\\run.log (access denied (5)); it goes to C:\\Temp\\Libranto.log "
         "instead.",
         "",
         L""},
        {"LOGFILE= fails and so does the temporary folder's usual name: beside that",
         {L"LOGFILE=Z:\\Logs\\run.log"},
         [](FakeHost& host) {
             host.unopenableFolders.insert(L"Z:\\Logs");
             host.files[TEMP_LOG] = "planted\n";
             // Both places fail, so two sentences are due. The newest move, from the temporary
             // folder's usual name, comes first in the file, and the earlier one, away from
             // LOGFILE=, follows as a line of its own.
             host.fileFacts[TEMP_LOG] = {true, 1, L"", L""};
         },
         TEMP_BESIDE,
         "The run log is not written to C:\\Temp\\Libranto.log: it is a link (a reparse point); it is written here "
         "instead.",
         "The run log cannot be written to Z:\\Logs\\run.log (access denied (5)); it goes to C:\\Temp\\Libranto.log "
         "instead.",
         TEMP_LOG},
        {"new names beside it that exist: another random part",
         {},
         [](FakeHost& host) {
             // With the names ending in 0 and 1 taken, the log lands in the one ending in 2. An
             // existing file is passed over even though it would look plain, because a new name
             // has to be newly made.
             host.files[TEMP_LOG] = "planted\n";
             host.fileFacts[TEMP_LOG] = {true, 1, L"", L""};
             host.files[TEMP_BESIDE] = "planted\n";
             host.files[TEMP_BESIDE_2] = "planted\n";
         },
         TEMP_BESIDE_3,
         "The run log is not written to C:\\Temp\\Libranto.log: it is a link (a reparse point); it is written here "
         "instead.",
         "",
         TEMP_BESIDE_2},
        {"every new name tried exists: no log, and the record says so",
         {},
         [](FakeHost& host) {
             host.files[TEMP_LOG] = "planted\n";
             host.fileFacts[TEMP_LOG] = {true, 1, L"", L""};
             // Five names are taken and a sixth, ending in 5, would be free, so the missing log
             // shows that the attempts stop at five. The reason is the last failure, system error
             // 80, which Windows gives when a file exists already.
             for (const wchar_t* last : {L"0", L"1", L"2", L"3", L"4"})
                 host.files[L"C:\\Temp\\Libranto-20261215T090000Z-4242-5eed000" + std::wstring(last) + L".log"] =
                     "planted\n";
         },
         L"",
         "",
         "",
         TEMP_LOG,
         L"(none could be written: it is a link (a reparse point); no new file could be made beside it (system error "
         L"80))"},
        {"no random name: no log, and the record says so",
         {},
         [](FakeHost& host) {
             host.files[TEMP_LOG] = "planted\n";
             host.fileFacts[TEMP_LOG] = {false, 2, L"", L""};
             // Without random numbers no name is made up from the time alone; the run goes without
             // a log, and the record gives both the fault of the old file and this one.
             host.randomFails = true;
         },
         L"",
         "",
         "",
         TEMP_LOG,
         L"(none could be written: it has 2 names (a hard link); no new file could be made beside it (no random name "
         L"could be made))"},
        {"LOGFILE= in a folder of another owner: the temporary folder",
         {L"LOGFILE=D:\\Logs\\run.log"},
         [](FakeHost& host) { host.folderSecurity[L"D:\\Logs"].ownerSid = STRANGER; },
         TEMP_LOG,
         "The run log cannot be written to D:\\Logs\\run.log (the folder D:\\Logs is open to other accounts: its owner "
         "S-1-5-21-9-9-9-2001 is no administrator and may change its permissions); it goes to C:\\Temp\\Libranto.log "
         "instead.",
         "",
         L""},
        {"LOGFILE= in a folder that others may delete or rename: the temporary folder",
         {L"LOGFILE=D:\\Logs\\run.log"},
         [](FakeHost& host) {
             ObjectSecurity& folder = host.folderSecurity[L"D:\\Logs"];
             folder.ownerSid = host.accountSid;
             // Users hold two rights here, but the expected reason names DELETE alone: whoever may
             // delete or rename the folder can put another in its place, while adding files to it
             // is accepted in a row further down.
             folder.entries = {{EntryKind::Allow, L"S-1-5-32-545", RIGHT_DELETE | RIGHT_WRITE_DATA, false}};
         },
         TEMP_LOG,
         "The run log cannot be written to D:\\Logs\\run.log (the folder D:\\Logs is open to other accounts: "
         "S-1-5-32-545 (BUILTIN\\Users) may DELETE); it goes to C:\\Temp\\Libranto.log instead.",
         "",
         L""},
        {"LOGFILE= in a folder whose permissions others may change: the temporary folder",
         {L"LOGFILE=D:\\Logs\\run.log"},
         [](FakeHost& host) {
             ObjectSecurity& folder = host.folderSecurity[L"D:\\Logs"];
             folder.ownerSid = host.accountSid;
             // WRITE_DAC is enough by itself, because its holder could grant itself every other
             // right afterwards.
             folder.entries = {{EntryKind::Allow, L"S-1-1-0", RIGHT_WRITE_DAC, false}};
         },
         TEMP_LOG,
         "The run log cannot be written to D:\\Logs\\run.log (the folder D:\\Logs is open to other accounts: "
         "S-1-1-0 (Everyone) may WRITE_DAC); it goes to C:\\Temp\\Libranto.log instead.",
         "",
         L""},
        {"LOGFILE= in a folder that others may only add files and folders to: used",
         {L"LOGFILE=D:\\Logs\\run.log"},
         [](FakeHost& host) {
             ObjectSecurity& folder = host.folderSecurity[L"D:\\Logs"];
             folder.ownerSid = L"S-1-5-18";
             // Adding files and subfolders is tolerated, since the log file is checked itself when
             // it is opened. The DELETE entry differs from the one refused above in its last
             // member: true marks an entry that does not count for the folder itself.
             folder.entries = {{EntryKind::Allow, L"S-1-5-32-545", RIGHT_WRITE_DATA | RIGHT_APPEND_DATA, false},
                               {EntryKind::Allow, L"S-1-5-32-545", RIGHT_DELETE, true}};
         },
         L"D:\\Logs\\run.log",
         "",
         "",
         L""},
        {"LOGFILE= where every new name exists: the temporary folder",
         {L"LOGFILE=D:\\Logs\\run.log"},
         [](FakeHost& host) {
             host.files[L"D:\\Logs\\run.log"] = "planted\n";
             host.fileFacts[L"D:\\Logs\\run.log"] = {false, 2, L"", L""};
             // The same five attempts as in the temporary folder, but here a place is left to go
             // to, so the run ends up with a log and the reason becomes its first line.
             for (const wchar_t* last : {L"0", L"1", L"2", L"3", L"4"})
                 host.files[L"D:\\Logs\\Libranto-20261215T090000Z-4242-5eed000" + std::wstring(last) + L".log"] =
                     "planted\n";
         },
         TEMP_LOG,
         "The run log cannot be written to D:\\Logs\\run.log (it has 2 names (a hard link); no new file could be made "
         "beside it (system error 80)); it goes to C:\\Temp\\Libranto.log instead.",
         "",
         L"D:\\Logs\\run.log"},
        {"a temporary folder of another owner: written there all the same, and the first line says so",
         {},
         [](FakeHost& host) { host.folderSecurity[L"C:\\Temp"].ownerSid = STRANGER; },
         TEMP_LOG,
         "The temporary folder C:\\Temp is open to other accounts (its owner S-1-5-21-9-9-9-2001 is no administrator "
         "and may change its permissions); the run log is written there all the same, as no other place is left.",
         "",
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(c.args);
        c.arrange(run.p.host);
        // A copy taken after the arranging and before the run, so that planted files belong to the
        // starting state and anything the run adds or changes stands out.
        const std::map<std::wstring, std::string> before = run.p.host.files;
        run.Go();
        EXPECT_EQ(run.p.StoredResult(), 0);
        EXPECT_EQ(run.app->ExitStatus(), 0) << "a log's place never changes the run";

        // Only the log's file changed, and it was written through the file that was checked.
        for (const auto& [path, content] : run.p.host.files) {
            // With an empty where no path is skipped, so every file then has to be as it was.
            if (path == c.where)
                continue;
            // A path that was not there before fails as well, which catches a stray new file and
            // not just a changed one.
            const auto was = before.find(path);
            EXPECT_TRUE(was != before.end() && was->second == content) << "written: " << ToUtf8(path);
        }
        if (!c.untouched.empty()) {
            EXPECT_EQ(run.File(c.untouched), "planted\n");
        }
        // The record names the file really written, which may differ from the one asked for;
        // without a log it holds the reason in brackets.
        EXPECT_EQ(run.p.registry.GetString(RegRoot::LocalMachine, RECORD_KEY, L"LogFile"),
                  c.where.empty() ? c.record : c.where);
        // The list must not be empty, because back() on an empty vector is undefined. The last
        // entry counts, as the path can be set more than once while the log finds its place.
        ASSERT_FALSE(run.p.host.crashRecords.empty());
        EXPECT_EQ(run.p.host.crashRecords.back().logPath, c.where) << "a crash writes through the same file";
        if (c.where.empty())
            continue;

        const std::string log = run.File(c.where);
        // Two checks follow from this line: the banner, which goes on with text that varies, is
        // compared by its start with rfind at position 0, and a reason is compared as a whole.
        const std::string first = FirstLine(log);
        if (c.firstLine.empty())
            EXPECT_EQ(first.rfind("===== Libranto ", 0), 0u) << first;
        else
            EXPECT_EQ(first, c.firstLine);
        if (!c.line.empty()) {
            // The time in front and the line break behind make this a search for a complete line,
            // so a longer sentence that merely contains the words does not pass.
            EXPECT_NE(log.find(TIME + c.line + "\n"), std::string::npos) << log;
        }
        EXPECT_NE(log.find("===== Libranto "), std::string::npos) << "the early lines follow";
        EXPECT_NE(log.find("Run ends: success, result code 0"), std::string::npos) << log;
    }
}

// A LOGFILE= path gets its missing folders made, each checked on the way, with a descriptor that
// leaves them to SYSTEM, the administrators and the run's account; the temporary folder is only
// looked at.
TEST(LogPlace, FoldersAreMadeOnlyForLogFile)
{
    LogRun asked({L"LOGFILE=D:\\Logs\\new\\run.log"});
    asked.p.host.missingFolders.insert(L"D:\\Logs\\new");
    asked.Go();
    // The second member says whether missing folders may be made: true for a path from LOGFILE=,
    // false for the temporary folder below.
    EXPECT_EQ(asked.p.host.folderInspections, (std::vector<FakeHost::FolderInspection>{{L"D:\\Logs\\new", true}}));
    // In the descriptor P keeps the parent's inheritable entries out, without which other accounts
    // could get in through the parent. OICI hands the three full-access entries on to files and
    // subfolders made inside.
    EXPECT_EQ(asked.p.host.madeFolders,
              (std::vector<FakeHost::MadeFolder>{
                  {L"D:\\Logs\\new", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)"}}));
    EXPECT_NE(asked.File(L"D:\\Logs\\new\\run.log").find("Run ends: success"), std::string::npos);

    LogRun plain;
    plain.Go();
    EXPECT_EQ(plain.p.host.folderInspections, (std::vector<FakeHost::FolderInspection>{{L"C:\\Temp", false}}));

    LogRun missing;
    missing.p.host.missingFolders.insert(L"C:\\Temp");
    missing.Go();
    // A missing temporary folder is left missing, and there is no further place, so the run goes
    // on without a log and the record says path not found.
    EXPECT_TRUE(missing.p.host.madeFolders.empty());
    EXPECT_EQ(missing.p.registry.GetString(RegRoot::LocalMachine, RECORD_KEY, L"LogFile"),
              L"(none could be written: path not found (3))");
}

// The log is written in the folder that the path names, as Windows reads the path: a folder
// named by its short (8.3) form is the folder of its long form, and a file at a drive's root is
// in the root, not in the drive's current folder.
TEST(LogPlace, LogFileIsWrittenWhereAsked)
{
    struct Case {
        const char* name;
        std::wstring logFile;
        std::function<void(FakeHost&)> arrange;
        std::wstring written;  // where the fake's file is, by its folder's long form
    };
    // In the first row the fake keeps the file under the long form, C:\ProgramData\Logs. In the
    // second, cutting the path at its last backslash would leave "C:", which Windows reads as the
    // drive's current folder; the root needs its backslash.
    const Case cases[] = {
        {"a short folder name", L"C:\\PROGRA~3\\Logs\\run.log",
         [](FakeHost& host) { host.longForms[L"C:\\PROGRA~3\\Logs"] = L"C:\\ProgramData\\Logs"; },
         L"C:\\ProgramData\\Logs\\run.log"},
        {"a drive's root", L"C:\\run.log", [](FakeHost&) {}, L"C:\\run.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run({L"LOGFILE=" + c.logFile});
        c.arrange(run.p.host);
        run.Go();
        EXPECT_EQ(FirstLine(run.File(c.written)).rfind("===== Libranto ", 0), 0u) << run.File(c.written);
        // The record repeats the path as it was given, short name included, and not the long form
        // under which the fake holds the file.
        EXPECT_EQ(run.p.registry.GetString(RegRoot::LocalMachine, RECORD_KEY, L"LogFile"), c.logFile);
        // No file in the temporary folder shows that the path was accepted as asked and not
        // replaced by the fallback.
        EXPECT_EQ(run.p.host.files.count(TEMP_LOG), 0u) << run.File(TEMP_LOG);
    }
}

// A second copy still writes its one line into the same log, through the same checks.
TEST(LogPlace, ASecondCopyWritesItsLineIntoTheSameCheckedLog)
{
    LogRun second;
    second.p.host.files[TEMP_LOG] = "first run\n";
    second.p.AnotherRunWorks();
    second.Go();
    const std::string log = second.File(TEMP_LOG);
    // The first run's text has to stay at the start, so the second copy appends and does not begin
    // the file anew.
    EXPECT_EQ(log.rfind("first run\n", 0), 0u);
    EXPECT_NE(log.find("another Libranto run is in progress"), std::string::npos) << log;

    LogRun planted;
    planted.p.host.files[TEMP_LOG] = "planted\n";
    // A second name on the file makes it fail the check, so even the single line of a copy that
    // does no work goes to the new file beside it.
    planted.p.host.fileFacts[TEMP_LOG] = {false, 2, L"", L""};
    planted.p.AnotherRunWorks();
    planted.Go();
    EXPECT_EQ(planted.File(TEMP_LOG), "planted\n");
    EXPECT_NE(planted.File(TEMP_BESIDE).find("another Libranto run is in progress"), std::string::npos);
}

// The console's -L paths: the temporary folder as it is where only trusted accounts may add
// files to it; a folder of the run's own where others may.
TEST(ConsoleLogs, GoToAFolderOfTheRunsOwnWhereTheTemporaryFolderIsShared)
{
    // Users may add files (0x2) and subfolders (0x4), together the 0x6 that the log spells out.
    // For a LOGFILE= folder these rights are accepted, but not for the console's logs.
    ObjectSecurity shared;
    shared.ownerSid = L"S-1-5-18";
    shared.entries = {{EntryKind::Allow, L"S-1-5-18", 0x1F01FF, false},
                      {EntryKind::Allow, L"S-1-5-32-545", 0x000006, false}};
    // Here the mask of the users, 0x1200A9, has neither the 0x2 nor the 0x4 bit, so they can add
    // nothing and the folder is used as it is.
    ObjectSecurity system;
    system.ownerSid = L"S-1-5-18";
    system.entries = {{EntryKind::Allow, L"S-1-5-18", 0x1F01FF, false},
                      {EntryKind::Allow, L"S-1-5-32-544", 0x1F01FF, false},
                      {EntryKind::Allow, L"S-1-5-32-545", 0x1200A9, false}};
    struct Case {
        const char* name;
        std::optional<ObjectSecurity> security;  // nothing: the fake's own folder
        SystemFailure privateFailure;
        std::wstring folder;  // where -L points
        std::string line;     // what the log says; empty: nothing
    };
    const Case cases[] = {
        {"the account's own", std::nullopt, {}, L"C:\\Temp", ""},
        {"only trusted accounts may add files", system, {}, L"C:\\Temp", ""},
        {"users may add files",
         shared,
         {},
         L"C:\\Temp\\Libranto-0123456789abcdef",
         "The temporary folder C:\\Temp is open to other accounts (S-1-5-32-545 may write data or add file, append "
         "data or add subfolder); the "
         "console's logs go to C:\\Temp\\Libranto-0123456789abcdef, a folder of this run's own."},
        {"users may add files, and no folder can be made",
         shared,
         {L"CreateDirectoryW", ERROR_ACCESS_DENIED_CODE},
         L"C:\\Temp",
         "The temporary folder C:\\Temp is open to other accounts (S-1-5-32-545 may write data or add file, append "
         "data or add subfolder), and a "
         "folder of this run's own could not be made there (CreateDirectoryW failed: access denied (5)); the "
         "console's logs go to the temporary folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run({L"INSTALLSTANDARD=ANSI;DIN"});
        // A row without a value keeps the security that the fake gives its folder by itself; an
        // empty ObjectSecurity put in its place would be a different case.
        if (c.security)
            run.p.host.folderSecurity[L"C:\\Temp"] = *c.security;
        run.p.host.privateFolderFailure = c.privateFailure;
        run.Go();
        EXPECT_EQ(run.p.StoredResult(), 0);
        const auto& calls = run.p.console.calls;
        // Two migrations and two imports make at least four calls; more are allowed, as the run
        // may also ask the console other things. The migrations are expected first, in this order.
        ASSERT_GE(calls.size(), 4u);
        const std::wstring expected[] = {
            L"-Ob2bmigrate -S -L\"" + c.folder + L"\\B2Bmigration_Log.log\"",
            L"-Omigratearkivemaster -S -L\"" + c.folder + L"\\KAM_MigrationLog.log\"",
        };
        EXPECT_EQ(calls[0].arguments.rfind(expected[0], 0), 0u) << ToUtf8(calls[0].arguments);
        EXPECT_EQ(calls[1].arguments.rfind(expected[1], 0), 0u) << ToUtf8(calls[1].arguments);
        // The imports are counted because the loop would pass without checking anything if none
        // were found. Their place among the calls is left open, and just the start of the log's
        // name is compared.
        std::size_t imports = 0;
        for (const auto& call : calls) {
            if (call.arguments.rfind(L"-Oimportlibrary", 0) != 0)
                continue;
            ++imports;
            EXPECT_NE(call.arguments.find(L"-L\"" + c.folder + L"\\Import_"), std::wstring::npos)
                << ToUtf8(call.arguments);
        }
        EXPECT_EQ(imports, 2u);
        // The shared folder is recognised by its two entries, the other one having three, so an
        // entry added to either breaks this condition. The row in which the folder cannot be made
        // expects one as well: the attempt is counted, and it is not repeated for each console
        // call.
        EXPECT_EQ(run.p.host.privateFolderParents.size(), c.security && c.security->entries.size() == 2 ? 1u : 0u)
            << "made once, only where the folder is shared";
        for (const std::wstring& account : run.p.host.privateFolderAccounts)
            EXPECT_EQ(account, FakeFileSecurity::RUN_ACCOUNT) << "for the run's account as read once for the run";
        const std::string log = run.p.Log();
        if (c.line.empty())
            EXPECT_EQ(log.find("The temporary folder"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(TIME + c.line + "\n"), std::string::npos) << log;
    }
}

// Without a temporary folder there is nothing to judge and nowhere to make a folder: no folder is
// made at the root of the current drive.
TEST(ConsoleLogs, NoFolderIsMadeWithoutATemporaryFolder)
{
    LogRun run;
    run.p.host.tempPath = L"";
    ObjectSecurity unreadable;
    unreadable.error = ERROR_ACCESS_DENIED_CODE;
    // Keyed by the empty path, which is what the temporary folder is here. If the run judged it
    // all the same, it would get an error instead of the fake's usual folder.
    run.p.host.folderSecurity[L""] = unreadable;
    run.Go();
    EXPECT_TRUE(run.p.host.privateFolderParents.empty());
    ASSERT_FALSE(run.p.console.calls.empty());
    // The folder part is empty, so the console's path is just the backslash and the file name.
    EXPECT_EQ(run.p.console.calls[0].arguments.rfind(L"-Ob2bmigrate -S -L\"\\B2Bmigration_Log.log\"", 0), 0u)
        << ToUtf8(run.p.console.calls[0].arguments);
}

// The log's place, the console's logs and the console's own checks ask who is trusted once for the
// whole run; an account or group that could not be read says why, naming the call that failed.
TEST(TrustedAccounts, ReadOnceForTheRunAndWhyOneCameBackEmptyIsLogged)
{
    struct Case {
        const char* name;
        SystemFailure runAccountFailure;
        SystemFailure administratorsFailure;
        std::vector<std::string> lines;
    };
    // The wanted lines differ in what is lost: without the token the run's own account is not
    // trusted, and without the list the single members of the group are not, though the group
    // itself still is.
    const Case cases[] = {
        {"both read", {}, {}, {}},
        {"the token could not be read",
         {L"OpenProcessToken", ERROR_ACCESS_DENIED_CODE},
         {},
         {"The run's own account could not be read (OpenProcessToken failed: access denied (5)); only SYSTEM, the "
          "administrators and TrustedInstaller are trusted."}},
        {"the group could not be listed",
         {},
         {L"NetLocalGroupGetMembers", 2221},
         {"The members of the local Administrators group could not be listed (NetLocalGroupGetMembers failed: "
          "system error 2221); no member left out is trusted as an owner."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run;
        // Shared, so that the console's logs ask too.
        ObjectSecurity shared;
        shared.ownerSid = L"S-1-5-18";
        // Users may add files, which sends the console's logs to a folder of the run's own and so
        // brings in a second place that asks who is trusted.
        shared.entries = {{EntryKind::Allow, L"S-1-5-32-545", RIGHT_WRITE_DATA, false}};
        run.p.host.folderSecurity[L"C:\\Temp"] = shared;
        if (c.runAccountFailure.Failed()) {
            run.p.security.trusted.runAccountSid.clear();
            // What the run makes is then known to be trusted by its owner alone.
            run.p.host.accountSid = SID_SYSTEM;
        }
        if (c.administratorsFailure.Failed())
            run.p.security.trusted.administratorMembers.clear();
        // The reason goes with the emptied value: a failed reading leaves its account or list
        // empty and names the call. In the first row both failures are empty and count as none.
        run.p.security.trusted.runAccountFailure = c.runAccountFailure;
        run.p.security.trusted.administratorsFailure = c.administratorsFailure;
        run.Go();
        // One reading has to serve all who ask. A second could answer differently in the middle of
        // a run and would log its failure twice.
        EXPECT_EQ(run.p.security.trustedReads, 1);
        // Shows that the folder was judged and found shared, so the single reading above was not
        // due to the console's logs never asking.
        EXPECT_EQ(run.p.host.privateFolderParents.size(), 1u);
        const std::string log = run.p.Log();
        for (const std::string& line : c.lines)
            EXPECT_NE(log.find(TIME + line + "\n"), std::string::npos) << log;
        if (c.lines.empty()) {
            // Both failure sentences contain "could not be", so its absence rules out either one.
            EXPECT_EQ(log.find("could not be"), std::string::npos) << log;
        }
    }
}
