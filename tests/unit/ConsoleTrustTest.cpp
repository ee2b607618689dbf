// Who besides the administrators may change the server console, the folders on its path and the
// files beside it (the run ends with -1 before any console starts), the program's own folder and
// who may read the deployment settings' passwords (the run warns and goes on).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Fakes.h"
#include "app/LibrantoApp.h"
#include "deployment/DeploymentData.h"
#include "env/FolderTree.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// The checks cover this file, its folder and the four folders above it up to C:\, six places in
// all, so a case can plant a finding at any depth of this path.
const std::wstring CONSOLE = L"C:\\Program Files\\Velmora\\Server\\ORVIS Console\\Lattice.ORVISConsole.exe";
const std::wstring CONSOLE_FOLDER = L"C:\\Program Files\\Velmora\\Server\\ORVIS Console";
const std::wstring INSTALL_FOLDER = L"C:\\Program Files\\Velmora\\Server";
// Compared whole with the text of the message box, and searched for in UTF-8 in the log of a quiet
// run, so a change of wording has to be made here too.
const std::wstring UNSAFE_TEXT =
    L"Accounts other than the administrators can change the server's console. It was not started.";

// One bit has two meanings in Windows: 0x2 is writing data on a file and adding a file on a
// folder. That is why cases below set WRITE_DATA on folders as well.
constexpr std::uint32_t WRITE_DATA = 0x2;
// Harmful on the console's own folder but accepted on a folder above it, so the place decides
// whether this right is a finding.
constexpr std::uint32_t ADD_SUBFOLDER = 0x4;
// Held on a folder, this lets an account delete what the folder holds whatever the permissions of
// the items themselves. It therefore counts on the folders above the console too, unlike
// ADD_SUBFOLDER.
constexpr std::uint32_t DELETE_CHILD = 0x40;
constexpr std::uint32_t READ_DATA = 0x1;

// A run that asks for one library, and notes how many console calls came before the console's
// file was held.
struct TrustRun : AppRun {
    // Console calls made before the console file was held: must stay 0.
    std::size_t callsBeforeHold = 0;

    // Further arguments reach the run as a user would give them. ANSI is the library asked for
    // unless an argument names others, so a run that passes the check has console work to do.
    explicit TrustRun(std::vector<std::wstring> args = {}) : AppRun(std::move(args), {.standardsUnlessGiven = L"ANSI"})
    {
        // Each hold overwrites the count, so after several holds it tells of the last one. The
        // hook captures this object's address, so a TrustRun must stay where it was built. A test
        // that sets its own onHold replaces this hook, and callsBeforeHold then stays 0.
        p.security.onHold = [this] { callsBeforeHold = p.console.calls.size(); };
    }
    // A missing record becomes an empty text, so a search in it fails as an ordinary expectation
    // instead of reading an empty optional.
    std::wstring Reason() const { return Record(L"Reason").value_or(L""); }
};

// The entry goes behind those of the base, which is taken by value, so the caller's descriptor
// stays as it was. Over the default base the added entry is the only thing that can turn a place
// into a finding.
ObjectSecurity With(AccessEntry entry, ObjectSecurity security = FakeFileSecurity::AdministratorsOnly())
{
    security.entries.push_back(std::move(entry));
    return security;
}

// Sets only the SID and the mask; the other fields keep the defaults of AccessEntry. The SID is
// given as text, and the name in the expected lines comes from the lookup during the run.
AccessEntry Allow(const wchar_t* sid, std::uint32_t mask)
{
    AccessEntry entry;
    entry.sid = sid;
    entry.mask = mask;
    return entry;
}

// Readable by nobody but SYSTEM and the administrators, as the guide says to keep a password.
ObjectSecurity SystemAndAdministratorsOnly()
{
    ObjectSecurity security = FakeFileSecurity::AdministratorsOnly();
    // Relies on the order in AdministratorsOnly(): the entry that lets others read has to be its
    // last. If an entry is added behind it there, this removes the wrong one and the password
    // cases no longer test what they say.
    security.entries.pop_back();
    return security;
}

}  // namespace

// Every place and every kind of finding ends the run before the first console call; the places
// only administrators can change, or that grant only what is harmless there, let it go on.
TEST(ConsoleTrust, AnyOtherAccountThatMayChangeTheConsoleEndsTheRunBeforeItStarts)
{
    // The arrange step changes the fake's permissions before the run starts. The logged text is
    // searched for, not compared whole, so it may stop before wording that does not matter, as in
    // the case that ends at an opening bracket. It is unused where ends is false.
    struct Case {
        const char* name;
        std::function<void(FakeFileSecurity&)> arrange;
        bool ends;
        std::wstring logged;  // the line that names the place, the account and the rights
    };
    const Case cases[] = {
        {"only administrators", [](FakeFileSecurity&) {}, false, L""},
        {"the console file writable by Everyone",
         [](FakeFileSecurity& s) { s.security[CONSOLE] = With(Allow(L"S-1-1-0", WRITE_DATA)); }, true,
         CONSOLE + L": S-1-1-0 (Everyone) may " + AccessRightsText(WRITE_DATA)},
        {"the console's folder open to new files of Users",
         [](FakeFileSecurity& s) { s.security[CONSOLE_FOLDER] = With(Allow(L"S-1-5-32-545", ADD_SUBFOLDER)); }, true,
         CONSOLE_FOLDER + L": S-1-5-32-545 (BUILTIN\\Users) may " + AccessRightsText(ADD_SUBFOLDER)},
        {"the install folder lets Authenticated Users delete what it holds",
         [](FakeFileSecurity& s) { s.security[INSTALL_FOLDER] = With(Allow(L"S-1-5-11", DELETE_CHILD)); }, true,
         INSTALL_FOLDER + L": S-1-5-11 (NT AUTHORITY\\Authenticated Users) may " + AccessRightsText(DELETE_CHILD)},
        {"a folder above lets Users add folders, which is harmless there",
         [](FakeFileSecurity& s) { s.security[INSTALL_FOLDER] = With(Allow(L"S-1-5-32-545", ADD_SUBFOLDER)); }, false,
         L""},
        {"a library beside the console writable by a domain group",
         [](FakeFileSecurity& s) {
             // Only the library gets a descriptor of its own; the configuration file beside it
             // keeps the default and must not be reported. The group's SID has no name in the
             // fake, so the expected line goes straight from the SID to "may".
             s.filesBeside = {L"Lattice.Core.dll", L"Lattice.ORVISConsole.exe.config"};
             s.security[CONSOLE_FOLDER + L"\\Lattice.Core.dll"] = With(Allow(L"S-1-5-21-7-8-9-513", WRITE_DATA));
         },
         true, CONSOLE_FOLDER + L"\\Lattice.Core.dll: S-1-5-21-7-8-9-513 may " + AccessRightsText(WRITE_DATA)},
        {"a resource library in a subfolder writable by Everyone",
         [](FakeFileSecurity& s) {
             // The second field of an entry marks a folder: de has true and is walked into, the
             // library in it has false. The folder's contents come from a second listing under its
             // own path.
             s.listings[CONSOLE_FOLDER].entries = {{L"de", true, false}};
             s.listings[CONSOLE_FOLDER + L"\\de"].entries = {{L"Lattice.ORVISConsole.resources.dll", false, false}};
             s.security[CONSOLE_FOLDER + L"\\de\\Lattice.ORVISConsole.resources.dll"] =
                 With(Allow(L"S-1-1-0", WRITE_DATA));
         },
         true,
         CONSOLE_FOLDER + L"\\de\\Lattice.ORVISConsole.resources.dll: S-1-1-0 (Everyone) may " +
             AccessRightsText(WRITE_DATA)},
        {"a subfolder two levels down open to new files of Users",
         [](FakeFileSecurity& s) {
             // Plugins has no listing of its own, only permissions, so this shows that a folder
             // found in the walk is itself checked and not just the files in it.
             s.listings[CONSOLE_FOLDER].entries = {{L"de", true, false}};
             s.listings[CONSOLE_FOLDER + L"\\de"].entries = {{L"Plugins", true, false}};
             s.security[CONSOLE_FOLDER + L"\\de\\Plugins"] = With(Allow(L"S-1-5-32-545", WRITE_DATA));
         },
         true, CONSOLE_FOLDER + L"\\de\\Plugins: S-1-5-32-545 (BUILTIN\\Users) may " + AccessRightsText(WRITE_DATA)},
        {"a subfolder that cannot be listed",
         [](FakeFileSecurity& s) {
             s.listings[CONSOLE_FOLDER].entries = {{L"de", true, false}};
             // The folder's permissions are readable here and only listing its contents fails. The
             // expected place therefore ends in \*, and the unknown contents count as a finding.
             s.listings[CONSOLE_FOLDER + L"\\de"].error = ERROR_ACCESS_DENIED_CODE;
         },
         true, CONSOLE_FOLDER + L"\\de\\*: its permissions cannot be read (access denied (5))"},
        {"a folder tree of more entries than are read",
         [](FakeFileSecurity& s) {
             // The count takes in one entry more than those arranged here, so 20000 files come to
             // 20001 and pass the bound. The files are harmless; the finding is that the rest was
             // not read.
             for (std::size_t i = 0; i < FOLDER_TREE_MOST_ENTRIES; ++i)
                 s.listings[CONSOLE_FOLDER].entries.push_back({L"f" + std::to_wstring(i) + L".dll", false, false});
         },
         true,
         CONSOLE_FOLDER + L": its folder tree holds more than 20000 entries, more than are read, so what the rest "
                          L"allows is not known"},
        {"a folder tree deeper than is read",
         [](FakeFileSecurity& s) {
             // Each pass puts one folder x into the folder made by the pass before. The first x
             // lies one below the console's folder and the seventeenth lies 17 below, one more
             // than the 16 that are read, so the expected path repeats x 17 times.
             std::wstring folder = CONSOLE_FOLDER;
             for (int level = 1; level <= 17; ++level) {
                 s.listings[folder].entries = {{L"x", true, false}};
                 folder += L"\\x";
             }
         },
         true,
         CONSOLE_FOLDER + L"\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x: it lies more than 16 folders below "
                          L"the console's folder, deeper than are read, so what it allows is not known"},
        {"a folder tree of 16 levels, only administrators",
         [](FakeFileSecurity& s) {
             // The same chain one level shorter: its deepest folder lies exactly 16 below, which
             // is still read. Together the two cases fix the bound from both sides.
             std::wstring folder = CONSOLE_FOLDER;
             for (int level = 1; level <= 16; ++level) {
                 s.listings[folder].entries = {{L"x", true, false}};
                 folder += L"\\x";
             }
         },
         false, L""},
        {"the console file owned by another user",
         [](FakeFileSecurity& s) {
             // The access entries stay harmless, so the owner alone makes the finding. In Windows
             // an owner can rewrite the access list and so grant itself the rights that the list
             // withholds.
             ObjectSecurity owned = FakeFileSecurity::AdministratorsOnly();
             owned.ownerSid = L"S-1-5-21-7-8-9-1107";
             s.security[CONSOLE] = owned;
         },
         true, CONSOLE + L": its owner S-1-5-21-7-8-9-1107 is no administrator"},
        {"the console file owned by a member of the local Administrators group",
         [](FakeFileSecurity& s) {
             ObjectSecurity owned = FakeFileSecurity::AdministratorsOnly();
             // This owner is not the Administrators group itself but an account that belongs to
             // it, so a plain comparison with the group's SID would wrongly end the run.
             owned.ownerSid = FakeFileSecurity::ADMINISTRATOR_MEMBER;
             s.security[CONSOLE] = owned;
         },
         false, L""},
        {"the console's folder writable by the run's own account",
         [](FakeFileSecurity& s) { s.security[CONSOLE_FOLDER] = With(Allow(FakeFileSecurity::RUN_ACCOUNT, 0x1F01FF)); },
         false, L""},
        {"the volume has no access control list",
         [](FakeFileSecurity& s) {
             // A missing list is not an empty one: without a list Windows lets every account do
             // everything, while an empty list grants nothing. It is set on the root, the topmost
             // of the places checked.
             ObjectSecurity fat;
             fat.nullDacl = true;
             s.security[L"C:\\"] = fat;
         },
         true, L"C:\\: it has no access control list"},
        {"a folder whose descriptor cannot be read",
         [](FakeFileSecurity& s) {
             // With no failedCall set, the expected words give just the error; the next case names
             // the call and so gets "GetAce failed:" in front.
             ObjectSecurity unread;
             unread.error = ERROR_ACCESS_DENIED_CODE;
             s.security[L"C:\\Program Files"] = unread;
         },
         true, L"C:\\Program Files: its permissions cannot be read (access denied (5))"},
        {"a folder with an access entry that cannot be read",
         [](FakeFileSecurity& s) {
             // The entries that were read are harmless, but one could not be read. The place still
             // has to count as a finding, because the unread entry might be the one that grants a
             // right.
             ObjectSecurity partly = FakeFileSecurity::AdministratorsOnly();
             partly.error = 87;
             partly.failedCall = L"GetAce";
             s.security[CONSOLE_FOLDER] = partly;
         },
         true, CONSOLE_FOLDER + L": its permissions cannot be read (GetAce failed: invalid parameter (87))"},
        {"the console file cannot be opened", [](FakeFileSecurity& s) { s.openError = 32; }, true,
         CONSOLE + L": its permissions cannot be read ("},
        {"a console on a share",
         [](FakeFileSecurity& s) { s.finalPath = L"\\\\files\\apps\\ORVIS Console\\Lattice.ORVISConsole.exe"; }, true,
         L"\\\\files\\apps\\ORVIS Console\\Lattice.ORVISConsole.exe: it is on a share, whose permissions name the "
         L"file server's administrators"},
    };
    // Each case gets a fresh run, so permissions, listings and calls from one cannot reach the
    // next. The arranging has to come before Go(), which does the whole run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrustRun run;
        c.arrange(run.p.security);
        run.Go();
        const std::string log = run.p.Log();
        // The file is held once and under the path it was named by, also where the open fails or
        // the final path is a share. Being an assertion, a failure here leaves the test and skips
        // the remaining cases.
        ASSERT_EQ(run.p.security.held, std::vector<std::wstring>{CONSOLE});
        EXPECT_EQ(run.callsBeforeHold, 0u);
        // A run that goes on has to show both the verdict in the log and at least one console
        // call; the exit status alone would also be 0 for a run that did nothing.
        if (!c.ends) {
            EXPECT_EQ(run.app->ExitStatus(), 0);
            EXPECT_EQ(run.p.StoredResult(), 0);
            EXPECT_FALSE(run.p.console.calls.empty());
            EXPECT_NE(log.find("Console trust: only administrators can change"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(run.p.console.calls.empty()) << "a console was started";
        // The two results differ on purpose: the stored result is -1, while the process ends with
        // 1603, the Windows Installer code for a fatal error during installation.
        EXPECT_EQ(run.p.StoredResult(), -1);
        EXPECT_EQ(run.app->ExitStatus(), 1603);
        const auto messages = run.p.ui.Messages();
        // An assertion, because the next lines index the first message, which would be out of
        // range if no box had been shown.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, UNSAFE_TEXT);
        EXPECT_EQ(messages[0].caption, L"Libranto");
        // The log is UTF-8 and the expected texts are wide, so they are converted before the
        // search. The fixed opening and the finding are searched for as one piece, which ties the
        // place to this verdict.
        EXPECT_NE(log.find(ToUtf8(L"Console trust: other accounts can change the server console: " + c.logged)),
                  std::string::npos)
            << log;
        // The recorded reason has to carry the same finding as the log, so that someone who reads
        // only the record learns which place and account stopped the run.
        EXPECT_NE(run.Reason().find(L"can change the server console, so it was not started: " + c.logged),
                  std::wstring::npos)
            << ToUtf8(run.Reason());
    }
}

// An account Windows cannot name is given by its SID, as one it would not look up; the log says
// which lookup failed, before the finding it belongs to.
TEST(ConsoleTrust, AnAccountThatCannotBeNamedIsGivenByItsSidAndTheFailureIsLogged)
{
    TrustRun run;
    ObjectSecurity owned = FakeFileSecurity::AdministratorsOnly();
    owned.ownerSid = L"S-1-5-21-7-8-9-1108";
    run.p.security.security[CONSOLE] = owned;
    // The fake's lookup fails for this SID with the given call and code. 1332 is the Windows code
    // for an account that cannot be mapped, and it appears below as "system error 1332", by number
    // only.
    run.p.security.nameFailures[L"S-1-5-21-7-8-9-1108"] = {L"LookupAccountSidLocalW", 1332};
    run.Go();
    EXPECT_TRUE(run.p.console.calls.empty());
    const std::string log = run.p.Log();
    const std::size_t named = log.find("The account S-1-5-21-7-8-9-1108 could not be named (LookupAccountSidLocalW "
                                       "failed: ");
    const std::size_t finding = log.find(ToUtf8(L"Console trust: other accounts can change the server console: " +
                                                CONSOLE + L": its owner S-1-5-21-7-8-9-1108 is no administrator"));
    // Both positions must be known before they are compared. A finding that is absent would be
    // npos, the largest value, and the order check would then pass for nothing.
    ASSERT_NE(named, std::string::npos) << log;
    ASSERT_NE(finding, std::string::npos) << log;
    EXPECT_LT(named, finding);
    EXPECT_NE(log.find("failed: system error 1332); it is given by its SID.\n"), std::string::npos) << log;
}

// The walk's count and time are logged after the place read, and the verdict's line stays as it was.
TEST(ConsoleTrust, TheWalkOfTheConsolesFolderTreeIsLoggedWithItsCountAndTime)
{
    TrustRun run;
    // Three entries are arranged: this library, the folder de and the resource library in it. The
    // walk reports 4, one more than these, while the verdict below counts only the three on top of
    // the path's six places.
    run.p.security.filesBeside = {L"Lattice.Core.dll"};
    run.p.security.listings[CONSOLE_FOLDER].entries = {{L"de", true, false}};
    run.p.security.listings[CONSOLE_FOLDER + L"\\de"].entries = {{L"Lattice.Core.resources.dll", false, false}};
    // The time comes from the fake and not from a clock, so the logged line can be matched to the
    // millisecond.
    run.p.security.treeMilliseconds = 37;
    run.Go();
    const std::string log = run.p.Log();
    const std::size_t walk =
        log.find("Console trust: the console's folder and its subfolders hold 4 entries, read in 37 ms.\n");
    ASSERT_NE(walk, std::string::npos) << log;
    // The file, its folder, four folders above it, then the tree's three.
    const std::size_t verdict = log.find(ToUtf8(L"Console trust: only administrators can change " + CONSOLE +
                                                L", its folders and the files beside it (9 places read); it is "
                                                L"held open until the run ends.\n"));
    ASSERT_NE(verdict, std::string::npos) << log;
    EXPECT_LT(walk, verdict);

    // Passing the bound is a finding that would end the run, so the argument accepts it and lets
    // the run go on to the result 0 checked at the end.
    TrustRun bounded({L"ALLOWUNSAFECONSOLE=1"});
    // The "<=" adds 20001 files. The walk stops at the first entry past its bound, so the line
    // reads 20001 however many more the folder holds.
    for (std::size_t i = 0; i <= FOLDER_TREE_MOST_ENTRIES; ++i)
        bounded.p.security.listings[CONSOLE_FOLDER].entries.push_back({L"f" + std::to_wstring(i), false, false});
    bounded.p.security.treeMilliseconds = 1250;
    bounded.Go();
    EXPECT_NE(bounded.p.Log().find(
                  "Console trust: the console's folder tree was read in 1250 ms up to its bound (20001 entries).\n"),
              std::string::npos);
    EXPECT_EQ(bounded.p.StoredResult(), 0);
}

TEST(ConsoleTrust, OnlyAllowUnsafeConsoleEqualToOneAcceptsIt)
{
    struct Case {
        std::wstring argument;
        bool accepted;
    };
    // The name is matched without regard to case, the value only as exactly "1": a longer number,
    // a space in front, a word or nothing at all leaves the check strict.
    const Case cases[] = {
        {L"ALLOWUNSAFECONSOLE=1", true},     {L"allowUnsafeConsole=1", true},   {L"ALLOWUNSAFECONSOLE=yes", false},
        {L"ALLOWUNSAFECONSOLE=true", false}, {L"ALLOWUNSAFECONSOLE=11", false}, {L"ALLOWUNSAFECONSOLE= 1", false},
        {L"ALLOWUNSAFECONSOLE=", false},     {L"ALLOWUNSAFECONSOLE=0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.argument));
        TrustRun run({c.argument});
        // Every case has the same finding on the console's folder, so a difference in the outcome
        // can come only from the argument.
        run.p.security.security[CONSOLE_FOLDER] = With(Allow(L"S-1-1-0", 0x1301FF));
        run.Go();
        const std::string log = run.p.Log();
        // The log shows the setting as it was understood, not as it was typed: "yes" and "11" are
        // both logged as ALLOWUNSAFECONSOLE=0.
        EXPECT_NE(log.find(c.accepted ? "ALLOWUNSAFECONSOLE=1: a server console that other accounts can change is "
                                        "started all the same"
                                      : "ALLOWUNSAFECONSOLE=0: a server console that other accounts can change is "
                                        "not started"),
                  std::string::npos);
        // What was found is logged either way.
        EXPECT_NE(log.find("Console trust: other accounts can change the server console: " + ToUtf8(CONSOLE_FOLDER) +
                           ": S-1-1-0 (Everyone) may "),
                  std::string::npos);
        if (c.accepted) {
            EXPECT_NE(log.find("ALLOWUNSAFECONSOLE=1 accepts it: the console is started all the same."),
                      std::string::npos);
            EXPECT_FALSE(run.p.console.calls.empty());
            EXPECT_EQ(run.p.StoredResult(), 0);
            EXPECT_TRUE(run.p.ui.Messages().empty());
        } else {
            EXPECT_TRUE(run.p.console.calls.empty());
            EXPECT_EQ(run.p.StoredResult(), -1);
        }
    }
}

// Nobody answers a box in a quiet run: the message is logged, the end is the same.
TEST(ConsoleTrust, AQuietRunLogsTheMessage)
{
    TrustRun run({L"QUIET=1"});
    // The same finding as in the case of the console file writable by Everyone, so the box is the
    // only difference: none is shown and its text goes to the log, with both results unchanged.
    run.p.security.security[CONSOLE] = With(Allow(L"S-1-1-0", WRITE_DATA));
    run.Go();
    EXPECT_TRUE(run.p.ui.Messages().empty());
    EXPECT_TRUE(run.p.console.calls.empty());
    EXPECT_EQ(run.p.StoredResult(), -1);
    EXPECT_EQ(run.app->ExitStatus(), 1603);
    EXPECT_NE(run.p.Log().find(ToUtf8(UNSAFE_TEXT)), std::string::npos);
}

// A console missing at the check is looked for again at each start attempt; while it is missing
// nothing starts and the call fails as a start that found no file (-3, after three attempts).
TEST(ConsoleTrust, AConsoleStillMissingStartsNothing)
{
    // Windows has separate codes for a missing file and a missing folder on the way to it. Both
    // have to count as "not there yet" and not as permissions that cannot be read, which would end
    // the run at the check.
    for (const std::uint32_t missing : {SYSTEM_ERROR_FILE_NOT_FOUND, SYSTEM_ERROR_PATH_NOT_FOUND}) {
        TrustRun run;
        run.p.security.openError = missing;
        run.Go();
        EXPECT_TRUE(run.p.console.calls.empty()) << "a console was started";
        // Each console call that fails uses up its three attempts, so two calls, for example, make
        // six attempts.
        EXPECT_EQ(run.p.console.attempts, run.p.console.runs * 3);
        // One hold belongs to the check and one to each attempt, since every attempt looks for the
        // file again: with six attempts that makes seven.
        EXPECT_EQ(run.p.security.held.size(), static_cast<std::size_t>(1 + run.p.console.attempts));
        // Other messages may appear for the failed call, but not the one about other accounts,
        // because nothing was found about a file that is not there.
        for (const auto& message : run.p.ui.Messages())
            EXPECT_NE(message.text, UNSAFE_TEXT);
        const std::string log = run.p.Log();
        EXPECT_NE(log.find(ToUtf8(L"Console trust: " + CONSOLE + L" does not exist (" + SystemErrorWords(missing) +
                                  L"); a start that finds it checks it first.")),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(ToUtf8(L"Console could not be started: \"" + CONSOLE + L"\": " + SystemErrorWords(missing))),
                  std::string::npos);
        EXPECT_NE(log.find("Console answered -3 after"), std::string::npos);
    }
}

// A console copied in after the check is held and checked before its first start: trusted, it
// runs; others may change it, the run ends as at the check (-1, 1603, the message) with nothing
// started, unless ALLOWUNSAFECONSOLE=1 accepts it. Found at the first or a later attempt.
TEST(ConsoleTrust, AConsoleMissingAtTheCheckIsCheckedBeforeItsFirstStart)
{
    struct Case {
        const char* name;
        int missingHolds;  // holds that find nothing, the check's included
        bool othersMayChange;
        std::vector<std::wstring> args;
        bool starts;
    };
    // A count of 1 means that only the check misses the file, so the first attempt finds it. With
    // 3, the check and two attempts miss it and the third attempt, the last a call has, finds it.
    const Case cases[] = {
        {"trusted, there at the first attempt", 1, false, {}, true},
        {"trusted, there at the second attempt", 2, false, {}, true},
        {"others may change it", 1, true, {}, false},
        {"others may change it, there at the third attempt", 3, true, {}, false},
        {"others may change it, ALLOWUNSAFECONSOLE=1", 1, true, {L"ALLOWUNSAFECONSOLE=1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrustRun run(c.args);
        // The error stays set until the hook below clears it; without it the file would be found
        // at the check and the late path would not be tested.
        run.p.security.openError = SYSTEM_ERROR_FILE_NOT_FOUND;
        if (c.othersMayChange)
            run.p.security.security[CONSOLE] = With(Allow(L"S-1-1-0", WRITE_DATA));
        // Copied into place after the check, before the given hold.
        run.p.security.onHold = [&run, &c] {
            if (run.p.security.held.size() > static_cast<std::size_t>(c.missingHolds))
                run.p.security.openError = SYSTEM_ERROR_NONE;
        };
        run.Go();
        const std::string log = run.p.Log();
        EXPECT_NE(log.find(ToUtf8(L"Console trust: " + CONSOLE + L" is there now; it is checked before it starts.")),
                  std::string::npos)
            << log;
        // Held and checked once; every later start uses that file.
        EXPECT_EQ(run.p.security.held.size(), static_cast<std::size_t>(c.missingHolds + 1));
        if (c.starts) {
            EXPECT_FALSE(run.p.console.calls.empty());
            for (const ConsoleCall& call : run.p.console.calls)
                EXPECT_EQ(call.application, CONSOLE);
            EXPECT_EQ(run.p.StoredResult(), 0);
            EXPECT_EQ(run.app->ExitStatus(), 0);
            EXPECT_TRUE(run.p.ui.Messages().empty());
            continue;
        }
        EXPECT_TRUE(run.p.console.calls.empty()) << "a console was started";
        // Had the finding counted as a failed start, the run could have gone on to further console
        // calls. It has to end the run from inside the first one.
        EXPECT_EQ(run.p.console.runs, 1) << "the first call ended the run";
        EXPECT_EQ(run.p.StoredResult(), -1);
        EXPECT_EQ(run.app->ExitStatus(), 1603);
        const auto messages = run.p.ui.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, UNSAFE_TEXT);
        const std::wstring found = CONSOLE + L": S-1-1-0 (Everyone) may " + AccessRightsText(WRITE_DATA);
        EXPECT_NE(log.find(ToUtf8(L"Console trust: other accounts can change the server console: " + found)),
                  std::string::npos);
        EXPECT_NE(run.Reason().find(L"can change the server console, so it was not started: " + found),
                  std::wstring::npos)
            << ToUtf8(run.Reason());
        // An answer is logged for a call that came back with a code, such as the -3 of a missing
        // console. Here the run ends within the call, so no such line may appear.
        EXPECT_EQ(log.find("Console answered"), std::string::npos);
    }
}

// ALLOWUNSAFECONSOLE=1 accepts what was found, but a file that could not be held is never started.
TEST(ConsoleTrust, AConsoleThatCannotBeHeldIsNeverStartedEvenWhenAccepted)
{
    TrustRun run({L"ALLOWUNSAFECONSOLE=1"});
    // 32 is the Windows sharing violation, logged as "in use by another process". Unlike a missing
    // file it is a finding at the check, which the argument accepts, but every later start still
    // needs the hold that fails.
    run.p.security.openError = 32;
    run.Go();
    EXPECT_TRUE(run.p.console.calls.empty()) << "a console was started";
    // Shows that the run did get past the check and tried to start the console; otherwise the
    // empty list of calls would prove nothing about the hold.
    EXPECT_GT(run.p.console.attempts, 0);
    const std::string log = run.p.Log();
    EXPECT_NE(log.find(ToUtf8(L"Console trust: other accounts can change the server console: " + CONSOLE +
                              L": its permissions cannot be read (in use by another process (32))")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(ToUtf8(L"Console could not be started: \"" + CONSOLE + L"\": in use by another process (32)")),
              std::string::npos);
}

// Every start uses the held file by its final path, in its folder's final path; the command line
// still names the console as it was named, and the log names both where they differ.
TEST(ConsoleTrust, EveryStartUsesTheHeldFileByItsFinalPath)
{
    // Differs from the named path in drive and folder, as it can when the name leads through a
    // link, so a start that used the wrong one of the two would show.
    const std::wstring finalPath = L"D:\\Real\\ORVIS Console\\Lattice.ORVISConsole.exe";
    TrustRun run;
    run.p.security.finalPath = finalPath;
    run.Go();
    ASSERT_FALSE(run.p.console.calls.empty());
    for (const ConsoleCall& call : run.p.console.calls) {
        // The three parts are checked apart: the command line keeps the quoted name that was
        // given, while the file that is started and the working folder come from the final path.
        // Starting by name could reach another file than the one held.
        EXPECT_EQ(call.program, L"\"" + CONSOLE + L"\"");
        EXPECT_EQ(call.application, finalPath);
        EXPECT_EQ(call.directory, L"D:\\Real\\ORVIS Console");
    }
    EXPECT_EQ(run.p.security.held, std::vector<std::wstring>{CONSOLE});
    const std::string log = run.p.Log();
    EXPECT_NE(log.find(ToUtf8(L"Console call: \"" + CONSOLE + L"\" -Ob2bmigrate")), std::string::npos) << log;
    EXPECT_NE(log.find(ToUtf8(L"(started as " + finalPath +
                              L", its final path, in the working folder D:\\Real\\ORVIS Console)")),
              std::string::npos)
        << log;
    // Where they are the same, the line is as it always was.
    TrustRun same;
    // Without a final path of its own, the fake's file has the path it was named by, so the log
    // must not mention a second one.
    same.Go();
    EXPECT_NE(same.p.Log().find(ToUtf8(L" (working folder " + CONSOLE_FOLDER + L")")), std::string::npos);
    EXPECT_EQ(same.p.Log().find("its final path"), std::string::npos);
}

// A console whose image is not the held file, or that cannot be named by its start time, is ended
// before it runs and counts as a start that failed: the next attempt starts again, and three such
// attempts fail the call (-3).
TEST(ConsoleTrust, AConsoleEndedBeforeItRunsIsAFailedStart)
{
    // The image was read and is another file; its path goes into the log. The last 0 means that
    // ending the console worked.
    const HaltedConsole other{HaltedConsole::Cause::NotTheHeldFile, L"C:\\Elsewhere\\Lattice.ORVISConsole.exe", 0, 0};
    // The image could not be read: the path is empty, logged as "(no name)", and 5 is the reason.
    // Not knowing has to be treated like a mismatch.
    const HaltedConsole unreadable{HaltedConsole::Cause::NotTheHeldFile, L"", 5, 0};
    // Here 6 is why the start time could not be read and 5 why the console could not be ended. It
    // then stays suspended, so it still does not run.
    const HaltedConsole noTime{HaltedConsole::Cause::NoStartTime, L"", 6, 5};
    // The halts meet the run's first starts in order. One or two leave the first call an attempt
    // that succeeds, three use up all it has, and firstCallStarts says which of these is expected.
    struct Case {
        const char* name;
        std::vector<HaltedConsole> halts;
        std::vector<std::string> lines;
        bool firstCallStarts;
        std::string startError;  // the first call's, when it fails
    };
    const std::string checked = ToUtf8(CONSOLE);
    const Case cases[] = {
        {"another file, once",
         {other},
         {"The started console's image C:\\Elsewhere\\Lattice.ORVISConsole.exe is not the checked file " + checked +
          "; it was ended before it ran."},
         true,
         ""},
        {"an image that cannot be told, then no start time",
         {unreadable, noTime},
         {"The started console's image (no name) could not be compared with the checked file " + checked +
              " (access denied (5)); it was ended before it ran.",
          "The console's start time could not be read (invalid handle (6)); it was ended before it ran.",
          "That console could not be ended (access denied (5)); it stays suspended and never runs."},
         true,
         ""},
        {"another file three times",
         {other, other, other},
         {"is not the checked file " + checked},
         false,
         "Console could not be started: \"" + checked + "\": not the file that was checked (1006)"},
        {"no start time three times", {noTime, noTime, noTime}, {}, false, ": invalid handle (6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrustRun run;
        run.p.console.halts.assign(c.halts.begin(), c.halts.end());
        run.Go();
        const std::string log = run.p.Log();
        for (const std::string& line : c.lines)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        // Only the first answer is looked at: the halts are used up by then, and later calls start
        // normally and would blur the result.
        const std::size_t firstAnswer = log.find("Console answered ");
        ASSERT_NE(firstAnswer, std::string::npos);
        // Both texts are exactly 20 characters, the length compared. The character after the
        // number is included, so a code that merely begins with 0 or -3 does not match.
        EXPECT_EQ(log.compare(firstAnswer, 20, c.firstCallStarts ? "Console answered 0 a" : "Console answered -3 "), 0);
        if (c.firstCallStarts)
            EXPECT_EQ(run.p.console.attempts - run.p.console.runs, static_cast<int>(c.halts.size()));
        else
            EXPECT_NE(log.find(c.startError), std::string::npos) << log;
    }
}

TEST(ProgramFolderTrust, AnotherAccountThatMayChangeTheProgramsFilesIsOneWarning)
{
    // An empty warning means that none may be logged. The outcome is not part of a case, because a
    // finding in the program's folder must not stop the run.
    struct Case {
        const char* name;
        std::function<void(FakeFileSecurity&)> arrange;
        std::string warning;
    };
    const Case cases[] = {
        {"only administrators", [](FakeFileSecurity&) {}, ""},
        {"the folder open to new files of Everyone",
         [](FakeFileSecurity& s) { s.security[L"C:\\Setup\\Libs"] = With(Allow(L"S-1-1-0", 0x1301FF)); },
         "C:\\Setup\\Libs: S-1-1-0 (Everyone) may "},
        {"two archives writable by Users: the first named",
         [](FakeFileSecurity& s) {
             // Both archives have the same finding, but the warning names just the first in
             // listing order and counts the other as "1 more places".
             s.security[L"C:\\Setup\\Libs\\KintraANSI.zip"] = With(Allow(L"S-1-5-32-545", WRITE_DATA));
             s.security[L"C:\\Setup\\Libs\\KintraDIN.zip"] = With(Allow(L"S-1-5-32-545", WRITE_DATA));
         },
         "C:\\Setup\\Libs\\KintraANSI.zip: S-1-5-32-545 (BUILTIN\\Users) may " + ToUtf8(AccessRightsText(WRITE_DATA)) +
             " (and 1 more places)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrustRun run;
        // Set before the arranging, since the files listed here are what the check goes through.
        // The order matters too: KintraANSI.zip has to come before KintraDIN.zip to be the one
        // named.
        run.p.security.filesIn[L"C:\\Setup\\Libs"] = {L"Libranto.exe", L"KintraANSI.zip", L"KintraDIN.zip"};
        c.arrange(run.p.security);
        run.Go();
        const std::string log = run.p.Log();
        EXPECT_EQ(run.p.StoredResult(), 0);
        EXPECT_FALSE(run.p.console.calls.empty());
        const std::string prefix = "Warning: accounts other than the administrators can change the program's folder";
        if (c.warning.empty()) {
            EXPECT_EQ(log.find(prefix), std::string::npos);
            continue;
        }
        const std::size_t at = log.find(prefix);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(log.find(c.warning, at), std::string::npos) << log;
        // The search starts one character after the first hit, so any second warning line is found
        // however many places there are.
        EXPECT_EQ(log.find(prefix, at + 1), std::string::npos) << "one line";
    }
}

TEST(DeploymentSettingsTrust, APasswordThatOtherAccountsCanReadIsOneWarning)
{
    // Content and permissions vary separately, because the warning needs both: a password in the
    // file and an account outside the administrators that can read it.
    struct Case {
        const char* name;
        std::string ini;
        std::function<void(FakeFileSecurity&)> arrange;
        std::string warning;
    };
    const std::wstring ini = L"C:\\Setup\\Libs\\Libranto.ini";
    const Case cases[] = {
        {"readable by Everyone", "[Database]\nDefaultPassword=Tide#42\n",
         [&](FakeFileSecurity& s) {
             // The base has no entry for other readers, so Everyone is the only one to report. The
             // mask 0x1200A9 holds more bits than 0x1, but the expected words name reading alone,
             // as that is what gives the password away.
             s.security[ini] = With(Allow(L"S-1-1-0", 0x1200A9), SystemAndAdministratorsOnly());
         },
         "S-1-1-0 (Everyone) may " + ToUtf8(AccessRightsText(READ_DATA))},
        {"the fallback readable by Users", "[Database]\nFallbackPassword=Tide#42\n",
         [&](FakeFileSecurity& s) { s.security[ini] = With(Allow(L"S-1-5-32-545", 0x1200A9)); },
         "S-1-5-32-545 (BUILTIN\\Users) may "},
        {"only SYSTEM and the administrators read it", "[Database]\nDefaultPassword=Tide#42\n",
         [&](FakeFileSecurity& s) { s.security[ini] = SystemAndAdministratorsOnly(); }, ""},
        {"no password in it", "[Database]\nOther=1\n",
         [&](FakeFileSecurity& s) { s.security[ini] = With(Allow(L"S-1-1-0", 0x1200A9)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrustRun run;
        // The settings have to be in the fake host before the run starts, at the same path whose
        // permissions the case has set.
        run.p.host.files[ini] = c.ini;
        c.arrange(run.p.security);
        run.Go();
        const std::string log = run.p.Log();
        EXPECT_EQ(run.p.StoredResult(), 0);
        const std::string prefix = "Warning: the deployment settings in " + ToUtf8(ini) +
                                   " hold a database password that accounts other than the administrators can read: ";
        const std::size_t at = log.find(prefix);
        if (c.warning.empty()) {
            EXPECT_EQ(at, std::string::npos) << log;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << log;
        // Compares right behind the prefix instead of searching, so the account named first in the
        // warning has to be the expected one.
        EXPECT_EQ(log.compare(at + prefix.size(), c.warning.size(), c.warning), 0) << log.substr(at);
        // The warning tells who can read the password and must not itself copy the password into
        // the log, which others may be able to read.
        EXPECT_EQ(log.find("Tide#42"), std::string::npos);
    }
}

TEST(Trust, OneWordingOfAFindingInBothDetails)
{
    using Cause = AccessFinding::Cause;
    // The same finding in both wordings: named adds the account's name and the consequence, bare
    // keeps to the SID and the plain fact.
    struct Case {
        AccessFinding finding;
        std::wstring named;
        std::wstring bare;
    };
    // Users have a name in the first wording and only the SID in the second. The owner ending in
    // 1001 has no name in the fake, so it is a bare SID in both.
    const Case cases[] = {
        {{.cause = Cause::NoDescriptor, .error = 5},
         L"its permissions cannot be read (access denied (5))",
         L"its access list cannot be read: access denied (5)"},
        {{.cause = Cause::NullDacl},
         L"it has no access control list (a FAT or exFAT volume?), so every account may change it",
         L"it has no access list"},
        {{.cause = Cause::Owner, .sid = L"S-1-5-32-545"},
         L"its owner S-1-5-32-545 (BUILTIN\\Users) is no administrator and may change its permissions",
         L"it belongs to S-1-5-32-545"},
        {{.cause = Cause::Owner, .sid = L"S-1-5-21-9-9-9-1001"},
         L"its owner S-1-5-21-9-9-9-1001 is no administrator and may change its permissions",
         L"it belongs to S-1-5-21-9-9-9-1001"},
        {{.cause = Cause::Entry, .sid = L"S-1-1-0", .rights = WRITE_DATA},
         L"S-1-1-0 (Everyone) may write data or add file",
         L"S-1-1-0 may write data or add file"},
    };
    FakePlatform p;
    RunLog log(p.host);
    Trust trust(p.platform, log);
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.named));
        // Called without a detail, Words() gives the named form, the one the console's log lines
        // use; the bare form has to be asked for.
        EXPECT_EQ(trust.Words(c.finding), c.named);
        EXPECT_EQ(trust.Words(c.finding, FindingDetail::Bare), c.bare);
    }
}
