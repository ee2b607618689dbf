// Runs that may not reach their end: the provisional result, the machine's run record, the
// crash record, the error mode of unattended runs, consoles left working by an earlier run,
// and the console time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "Fakes.h"
#include "app/LibrantoApp.h"
#include "deployment/DeploymentData.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// The record lies in the machine's hive (HKLM) and the account's ReturnCode in the user's (HKCU),
// so one can fail to be written while the other succeeds; several tests below rely on that.
const std::wstring RECORD_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun";
const std::wstring LOG = L"C:\\Temp\\Libranto.log";
// Stored before the run starts, so a run that writes nothing is recognised by this 0 still being
// there.
constexpr std::int32_t EARLIER_SUCCESS = 0;

// Every run here follows an earlier, successful one.
struct EndRun : AppRun {
    explicit EndRun(std::vector<std::wstring> args = {}) : AppRun(std::move(args), {.earlierResult = EARLIER_SUCCESS})
    {
    }
};

bool IsDoesLibraryExist(const ConsoleCall& call)
{
    return FakeConsole::Operation(call) == L"doeslibraryexist";
}

}  // namespace

// Every end of a run that got past the install option replaces the provisional -4, which was
// stored before the installed-server check and before the first console call; the ends that
// store nothing leave the earlier run's value.
TEST(ProvisionalResult, StoredFirstAndReplacedAtEveryEnd)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::function<void(EndRun&)> prepare;
        std::vector<std::int32_t> written;  // ReturnCode writes, in order
        int status;
    };
    // An invalid install option, a second copy and a console still at work end the run before
    // anything is stored, so written is empty; the other rows write -4 first and the final code
    // second. The status does not follow from the code: an import's 24 is stored but ends with 0,
    // its 15 ends with 1603, and -2 goes with 1602 when Cancel was pressed but with 1603 when a
    // migration failed or a quiet run's prompt counted as cancelled.
    const Case cases[] = {
        {"success", {}, nullptr, {-4, 0}, 0},
        {"invalid install option", {L"INSTALLOPTION=X"}, nullptr, {}, 1639},
        {"second copy", {}, [](EndRun& r) { r.p.AnotherRunWorks(); }, {}, 1618},
        {"console of an earlier run at work", {}, [](EndRun& r) { r.p.EarlierConsoleWorks(); }, {}, 1618},
        {"invalid CONSOLETIMEOUT=", {L"CONSOLETIMEOUT=1.5"}, nullptr, {-4, 87}, 1639},
        {"no server installed", {}, [](EndRun& r) { r.p.installer.states.clear(); }, {-4, 2}, 1603},
        {"no product key",
         {},
         [](EndRun& r) { r.p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM"); },
         {-4, -1},
         1603},
        {"second migration fails", {}, [](EndRun& r) { r.answers[L"migratearkivemaster"] = 9; }, {-4, -2}, 1603},
        {"import fails", {}, [](EndRun& r) { r.answers[L"importlibrary"] = 15; }, {-4, 15}, 1603},
        {"import answers 24", {}, [](EndRun& r) { r.answers[L"importlibrary"] = 24; }, {-4, 24}, 0},
        {"quiet, prompt counts as cancelled",
         {L"QUIET=1"},
         [](EndRun& r) { r.answers[L"b2bmigrate"] = 1; },
         {-4, -2},
         1603},
        {"Cancel in the progress dialog",
         {},
         [](EndRun& r) {
             // The inner lambda keeps a reference to the run, which lives until the end of the
             // loop body and so outlasts Go().
             r.duringCall = [&r](const ConsoleCall& call) {
                 if (FakeConsole::Operation(call) == L"importlibrary")
                     r.p.ui.PressCancel();
             };
         },
         {-4, -2},
         1602},
        {"console time limit",
         {L"CONSOLETIMEOUT=5"},
         [](EndRun& r) { r.hangs = [](const ConsoleCall& call) { return IsDoesLibraryExist(call); }; },
         {-4, 1460},
         1603},
        {"standards that get no job", {L"INSTALLSTANDARD=ANSI;XYZ"}, nullptr, {-4, 87}, 1639},
        {"CONTINUE= beyond the list", {L"CONTINUE=20"}, nullptr, {-4, 87}, 1639},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndRun run(c.args);
        // An empty std::function throws when called, so rows with nullptr have to be skipped.
        if (c.prepare)
            c.prepare(run);
        run.Go();
        EXPECT_EQ(run.ReturnCodesWritten(), c.written);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        EXPECT_EQ(run.p.StoredResult(), c.written.empty() ? EARLIER_SUCCESS : c.written.back());
        // Every call and query was seen, so the loops below cannot pass by seeing none.
        EXPECT_EQ(run.storedAtConsoleCalls.size(), run.p.console.calls.size());
        EXPECT_EQ(run.storedAtServerCheck.size(), run.p.installer.queries.size());
        // The value was taken at the moment of the call. It has to be -4 up to the last one,
        // because the final code is stored after the console work is over.
        for (const auto& seen : run.storedAtConsoleCalls)
            EXPECT_EQ(seen, std::optional<std::int32_t>(-4)) << "a console call before the provisional result";
        for (const auto& seen : run.storedAtServerCheck)
            EXPECT_EQ(seen, std::optional<std::int32_t>(-4)) << "the installed-server check before it";
        // The quit request carries only the final code.
        if (!c.written.empty()) {
            EXPECT_EQ(run.p.ui.quitCodes, std::vector<int>{c.written.back()});
        }
    }
}

TEST(ProvisionalResult, OneLogLineSaysItWasStoredOrWhyNot)
{
    // This run also serves as the measure for the second one, whose number of console calls is
    // compared with it at the end.
    EndRun stored;
    stored.Go();
    EXPECT_NE(stored.p.Log().find("Provisional result code -4 stored in HKCU\\Software\\Velmora\\ZBLibrary\\Setup\\"
                                  "ReturnCode"),
              std::string::npos)
        << stored.p.Log();

    EndRun unwritable;
    unwritable.p.registry.failWrite = true;
    unwritable.Go();
    EXPECT_NE(unwritable.p.Log().find("Provisional result code -4 could NOT be stored in HKCU\\Software\\Velmora\\"
                                      "ZBLibrary\\Setup\\ReturnCode: access denied (5)"),
              std::string::npos)
        << unwritable.p.Log();
    EXPECT_EQ(unwritable.p.console.calls.size(), stored.p.console.calls.size()) << "the run goes on as before";
}

// The record for the machine: running while the run works, then how it ended, value by value.
TEST(MachineRecord, RunningThenEndedValueByValue)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::function<void(EndRun&)> prepare;
        std::int32_t result;
        std::int32_t status;
        std::wstring outcome;
        std::wstring reason;
    };
    // The outcome follows the exit status, not the code: 24 with status 0 is a success, 15 with
    // 1603 a failure. For a time limit the reason repeats the number given, 7, under the key's
    // capital spelling although the argument was typed in small letters.
    const Case cases[] = {
        {"success", {}, nullptr, 0, 0, L"success", L"every library processed is installed"},
        {"an import answers 24",
         {},
         [](EndRun& r) { r.answers[L"importlibrary"] = 24; },
         24,
         0,
         L"success",
         L"every library processed is installed"},
        {"a warning's code",
         {},
         [](EndRun& r) { r.answers[L"importlibrary"] = 15; },
         15,
         1603,
         L"failure",
         L"the import of QX2020_Kintra ANSI answered 15"},
        {"Cancel",
         {},
         [](EndRun& r) {
             r.duringCall = [&r](const ConsoleCall& call) {
                 if (FakeConsole::Operation(call) == L"importlibrary")
                     r.p.ui.PressCancel();
             };
         },
         -2,
         1602,
         L"failure",
         L"Cancel was pressed in the progress dialog"},
        {"time limit in a migration",
         {L"consoletimeout=7"},
         [](EndRun& r) {
             r.hangs = [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"b2bmigrate"; };
         },
         1460,
         1603,
         L"failure",
         L"the console ran longer than CONSOLETIMEOUT=7 seconds in migration b2bmigrate and was ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndRun run(c.args);
        if (c.prepare)
            c.prepare(run);
        // An earlier run's ended record, whose end values must not show while this one runs.
        run.p.registry.SetRaw(RegRoot::LocalMachine, RECORD_KEY, L"ExitStatus", REGTYPE_DWORD, {0, 0, 0, 0});
        run.p.registry.SetString(RegRoot::LocalMachine, RECORD_KEY, L"Reason", L"old");
        run.p.registry.SetString(RegRoot::LocalMachine, RECORD_KEY, L"Ended", L"2026-01-01T00:00:00Z");
        // One map for each console call, holding what the record said at that moment; checks after
        // the run could not see it, as the end overwrites these values.
        std::vector<std::map<std::wstring, std::optional<std::wstring>>> whileRunning;
        // Keeps a copy of the answering function already installed, because the wrapper set next
        // has to pass the call on to it; calling run.p.console.answer from inside would call the
        // wrapper again without end.
        auto answer = run.p.console.answer;
        run.p.console.answer = [&](const ConsoleCall& call) {
            // A missing value is kept as nullopt and a number as text, so that one map type serves
            // for both. ExitStatus is reduced to present or not, since its mere existence during
            // the run would be wrong.
            whileRunning.push_back(
                {{L"Outcome", run.Record(L"Outcome")},
                 {L"ResultCode", run.RecordNumber(L"ResultCode")
                                     ? std::optional<std::wstring>(std::to_wstring(*run.RecordNumber(L"ResultCode")))
                                     : std::nullopt},
                 {L"ExitStatus",
                  run.RecordNumber(L"ExitStatus") ? std::optional<std::wstring>(L"present") : std::nullopt},
                 {L"Reason", run.Record(L"Reason")},
                 {L"Ended", run.Record(L"Ended")},
                 {L"Started", run.Record(L"Started")}});
            // The clock moves on after the first snapshot, not before Go(). So Started keeps
            // 09:00, taken at the start, and Ended shows 09:05; with a single time the two could
            // be mixed up unnoticed.
            run.p.host.utcNow = L"2026-12-15T09:05:00Z";
            return answer(call);
        };
        run.Go();
        // Without this the loop below would pass for a run that made no console call at all.
        ASSERT_FALSE(whileRunning.empty());
        for (const auto& seen : whileRunning) {
            EXPECT_EQ(seen.at(L"Outcome"), std::optional<std::wstring>(L"running"));
            EXPECT_EQ(seen.at(L"ResultCode"), std::optional<std::wstring>(L"-4"));
            EXPECT_FALSE(seen.at(L"ExitStatus"));
            EXPECT_FALSE(seen.at(L"Reason"));
            EXPECT_FALSE(seen.at(L"Ended"));
            EXPECT_EQ(seen.at(L"Started"), std::optional<std::wstring>(L"2026-12-15T09:00:00Z"));
        }
        EXPECT_EQ(run.RecordNumber(L"ResultCode"), c.result);
        EXPECT_EQ(run.RecordNumber(L"ExitStatus"), c.status);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        EXPECT_EQ(run.Record(L"Outcome"), c.outcome);
        EXPECT_EQ(run.Record(L"Reason"), c.reason);
        EXPECT_EQ(run.Record(L"Version"), std::optional<std::wstring>(L"1.0.0"));
        EXPECT_EQ(run.Record(L"Account"), std::optional<std::wstring>(L"BUILD\\setup"));
        EXPECT_EQ(run.Record(L"Started"), std::optional<std::wstring>(L"2026-12-15T09:00:00Z"));
        EXPECT_EQ(run.Record(L"Ended"), std::optional<std::wstring>(L"2026-12-15T09:05:00Z"));
        EXPECT_EQ(run.Record(L"LogFile"), std::optional<std::wstring>(LOG));
        // The last log line tells the same end.
        EXPECT_NE(run.LastLogLine().find("Run ends: " + ToUtf8(c.outcome) + ", result code " +
                                         std::to_string(c.result) + ", exit status " + std::to_string(c.status) + ": " +
                                         ToUtf8(c.reason)),
                  std::string::npos)
            << run.LastLogLine();
    }
}

TEST(MachineRecord, RunningEvenWhenTheAccountsResultCannotBeStored)
{
    EndRun run;
    // Fails the account's key but not the machine's. The record must not depend on the account's
    // value: it still begins with running and holds the real result 0 at the end.
    run.p.registry.failCreateUser = true;
    std::vector<std::optional<std::wstring>> outcomes;
    auto answer = run.p.console.answer;
    run.p.console.answer = [&](const ConsoleCall& call) {
        outcomes.push_back(run.Record(L"Outcome"));
        return answer(call);
    };
    run.Go();
    ASSERT_FALSE(outcomes.empty());
    // The first call is the one that matters: if running were written later, a crash during that
    // call would leave the old record standing.
    EXPECT_EQ(outcomes.front(), std::optional<std::wstring>(L"running")) << "at the first console call";
    EXPECT_EQ(run.RecordNumber(L"ResultCode"), 0);
    EXPECT_EQ(run.Record(L"Outcome"), std::optional<std::wstring>(L"success"));
    EXPECT_NE(run.p.Log().find("Provisional result code -4 could NOT be stored in"), std::string::npos) << run.p.Log();
}

// The account's name is asked once; when Windows cannot tell it, the record leaves it empty and
// the log says which call failed.
TEST(MachineRecord, AnAccountThatCannotBeNamedIsLeftEmptyAndTheLogSaysWhy)
{
    EndRun run;
    run.p.host.accountFailure = {L"LookupAccountSidW", ERROR_ACCESS_DENIED_CODE};
    run.Go();
    EXPECT_EQ(run.Record(L"Outcome"), std::optional<std::wstring>(L"success"));
    EXPECT_EQ(run.Record(L"Account"), std::optional<std::wstring>(L""));
    EXPECT_EQ(run.p.host.accountReads, 1);
    const std::string log = run.p.Log();
    const std::string line = "The account this run runs as could not be named (LookupAccountSidW failed: access "
                             "denied (5)); the run record's Account is left empty.\n";
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again from one character further on finds a second copy of the line if there is
    // one.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
}

TEST(MachineRecord, HoldsNoPassword)
{
    // Passwords for the server and the database are given next to user names and a log path, so
    // the test can see that LogFile is kept whole while the passwords stay out.
    EndRun run({L"-VUadmin", L"-VPServerSecret9", L"-DBUdbadmin", L"-DBPDbSecret77", L"LOGFILE=C:\\Logs\\run.log"});
    // A failing import fills Reason with text built during the run, which gives a password a
    // chance to slip in.
    run.answers[L"importlibrary"] = 15;
    run.Go();
    // A missing record would read as empty texts below and hold no password either, so its
    // existence is checked first.
    ASSERT_TRUE(run.Record(L"Outcome"));
    for (const wchar_t* name : {L"Outcome", L"Reason", L"Version", L"Account", L"Started", L"Ended", L"LogFile"}) {
        const std::wstring value = run.Record(name).value_or(L"");
        for (const wchar_t* secret : {L"ServerSecret9", L"DbSecret77", L"HarborLightsX"})
            EXPECT_EQ(value.find(secret), std::wstring::npos) << ToUtf8(name) << ": " << ToUtf8(value);
    }
    EXPECT_EQ(run.Record(L"LogFile"), std::optional<std::wstring>(L"C:\\Logs\\run.log"));
}

TEST(MachineRecord, AStandardUsersRunSaysSoOnceAndGoesOn)
{
    EndRun run;
    // A standard user may not create keys under HKLM. The run must then keep its result and status
    // as if nothing had happened, and no half-made key may be left behind.
    run.p.registry.failCreateMachine = true;
    run.Go();
    EXPECT_EQ(run.p.StoredResult(), 0);
    EXPECT_EQ(run.app->ExitStatus(), 0);
    EXPECT_FALSE(run.p.registry.HasKey(RegRoot::LocalMachine, RECORD_KEY));
    const std::string log = run.p.Log();
    const std::string line = "The run record for the machine could NOT be written to HKLM\\SOFTWARE\\Velmora\\"
                             "ZBLibrary\\Setup\\LastRun (access denied (5))";
    const auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "said once";
    EXPECT_NE(run.LastLogLine().find("Run ends: success, result code 0, exit status 0"), std::string::npos);
}

// A record whose key was made but one of whose writes failed names that value: the key, and
// which of the chain of writes it was.
TEST(MachineRecord, AFailedWriteNamesTheValue)
{
    struct Case {
        const wchar_t* refused;
        std::string place;
    };
    // Outcome is written from the start of the run and ExitStatus at its end, so a refused write
    // is covered at both times.
    const Case cases[] = {
        {L"Outcome", "HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun\\Outcome"},
        {L"ExitStatus", "HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun\\ExitStatus"},
        {L"LogFile", "HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun\\LogFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.refused));
        EndRun run;
        // Refuses this one value while the rest of the record can be written. The log then names
        // the key and the value, instead of the key alone as when the key cannot be made.
        run.p.registry.refusedValues.insert(c.refused);
        run.Go();
        EXPECT_EQ(run.app->ExitStatus(), 0);
        const std::string log = run.p.Log();
        EXPECT_NE(log.find("The run record for the machine could NOT be written to " + c.place +
                           " (access denied (5)); the result is kept for this account only"),
                  std::string::npos)
            << log;
    }
}

TEST(MachineRecord, NotTouchedByASecondCopyOrAnInvalidOption)
{
    // These three ends come before the run has claimed the record: two because another run or its
    // console is at work, one because the option is invalid.
    const std::function<void(EndRun&)> prepares[] = {
        [](EndRun& r) { r.p.AnotherRunWorks(); },
        [](EndRun& r) { r.p.EarlierConsoleWorks(); },
        [](EndRun& r) { r.p.host.arguments->push_back(L"INSTALLOPTION=Q"); },
    };
    for (const auto& prepare : prepares) {
        EndRun run;
        prepare(run);
        run.p.registry.SetString(RegRoot::LocalMachine, RECORD_KEY, L"Outcome", L"running");
        // The bytes are -4 with the low byte first: FC FF FF FF is 0xFFFFFFFC, which is -4 as a
        // signed 32-bit number.
        run.p.registry.SetRaw(RegRoot::LocalMachine, RECORD_KEY, L"ResultCode", REGTYPE_DWORD,
                              {0xFC, 0xFF, 0xFF, 0xFF});
        run.Go();
        EXPECT_EQ(run.Record(L"Outcome"), std::optional<std::wstring>(L"running")) << "the first run's record";
        // An end without a result code records none, not even a success's 0.
        EXPECT_EQ(run.RecordNumber(L"ResultCode"), -4);
        // ExitStatus was not put there above, so its presence would mean that this run wrote to
        // the other run's record.
        EXPECT_FALSE(run.RecordNumber(L"ExitStatus"));
    }
}

// What a crash from now on would write: the log's place and the result code that the registry
// holds at that moment.
TEST(CrashRecord, FollowsWhatIsStored)
{
    EndRun run;
    run.Go();
    const auto& records = run.p.host.crashRecords;
    // The record is renewed whenever the stored code changes: at the start with none, after the
    // provisional -4, and after the final 0. The first says no result code stored although the
    // registry holds the earlier run's 0, because that value does not come from this run.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].linePrefix, L"Run ends: failure, no result code stored, exit status 1603: Libranto crashed: ");
    EXPECT_EQ(records[1].linePrefix, L"Run ends: failure, result code -4, exit status 1603: Libranto crashed: ");
    EXPECT_EQ(records[2].linePrefix, L"Run ends: failure, result code 0, exit status 1603: Libranto crashed: ");
    // The status for a crash is 1603 even after the final 0 was stored, since a crashed run must
    // not be reported as a success.
    for (const auto& record : records) {
        EXPECT_EQ(record.logPath, LOG);
        EXPECT_EQ(record.exitStatus, 1603);
    }

    EndRun unwritable;
    // With no key to write to, neither -4 nor 0 gets stored. A crash line that named one of them
    // would claim a store that did not happen.
    unwritable.p.registry.failCreate = true;
    unwritable.Go();
    for (const auto& record : unwritable.p.host.crashRecords)
        EXPECT_NE(record.linePrefix.find(L"no result code stored"), std::wstring::npos) << ToUtf8(record.linePrefix);
}

TEST(ErrorMode, SetForEveryUnattendedRunBeforeAnyConsoleCall)
{
    struct Case {
        std::vector<std::wstring> args;
        std::optional<bool> visible;
        bool unattended;
    };
    // A run with no switch is unattended if the desktop is known to be hidden, but not if that is
    // unknown. Passive runs count as unattended too, even though they show a dialog.
    const Case cases[] = {
        {{L"QUIET=1"}, true, true}, {{L"PASSIVE=1"}, true, true}, {{}, false, true},           {{L"/qn+"}, true, true},
        {{}, true, false},          {{}, std::nullopt, false},    {{L"QUIET=0"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? std::string("(none)") : ToUtf8(c.args[0])) +
                     (c.visible ? (*c.visible ? " visible" : " hidden") : " unknown"));
        EndRun run(c.args);
        run.p.ui.desktopVisible = c.visible;
        std::vector<std::size_t> modesAtCalls;
        // Notes how many times the error mode had been set when a call came in. A 1 at the first
        // call proves the order, which the list of modes after the run could not show.
        run.duringCall = [&](const ConsoleCall&) { modesAtCalls.push_back(run.p.host.errorModes.size()); };
        run.Go();
        const std::string line = "Error mode for this unattended run: 0x8003 (";
        if (c.unattended) {
            // In Windows' error mode flags 0x8003 is 0x0001 + 0x0002 + 0x8000: no box for a
            // critical error, none for a crash, none for a file that is not found. A started
            // process inherits the mode, so it has to be set before the first console.
            EXPECT_EQ(run.p.host.errorModes, std::vector<std::uint32_t>{0x8003});
            EXPECT_NE(run.p.Log().find(line), std::string::npos);
            ASSERT_FALSE(modesAtCalls.empty());
            EXPECT_EQ(modesAtCalls.front(), 1u) << "set before the first console call";
        } else {
            EXPECT_TRUE(run.p.host.errorModes.empty());
            EXPECT_EQ(run.p.Log().find("Error mode"), std::string::npos);
        }
    }
}

TEST(ConsoleJob, AConsoleOfAnEarlierRunAtWorkEndsTheRunLikeASecondCopy)
{
    EndRun run;
    run.p.EarlierConsoleWorks();
    run.Go();
    EXPECT_EQ(run.app->ExitStatus(), 1618);
    EXPECT_TRUE(run.p.console.calls.empty());
    EXPECT_TRUE(run.p.ui.events.empty());
    EXPECT_TRUE(run.p.installer.queries.empty());
    EXPECT_TRUE(run.ReturnCodesWritten().empty());
    const std::string log = run.p.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("Run ends: failure, no result code stored, exit status 1618: a console that an earlier "
                       "Libranto run started is still working on this machine; try again when it has ended"),
              std::string::npos)
        << log;

    // The lock is asked for first: a second copy does not even look at the consoles.
    EndRun second;
    second.p.AnotherRunWorks();
    second.Go();
    // Not one claim was made, so the lock alone turned this run away.
    EXPECT_EQ(second.p.console.jobClaims, 0);
}

TEST(ConsoleJob, WithoutTheJobTheRunGoesOnAndSaysSoOnce)
{
    EndRun unavailable;
    // The first kind of failure: there is no job at all. The second, further down, has a job but
    // cannot put a console into it. Both leave the result at 0.
    unavailable.p.console.jobClaim = {ConsoleJobClaim::State::Unavailable, 5};
    unavailable.Go();
    EXPECT_EQ(unavailable.p.StoredResult(), 0);
    EXPECT_NE(unavailable.p.Log().find("The run's console job could not be made (access denied (5))"),
              std::string::npos);

    EndRun outside;
    outside.p.console.jobError = 5;
    outside.Go();
    EXPECT_EQ(outside.p.StoredResult(), 0);
    const std::string log = outside.p.Log();
    const std::string line = "The console could not be put into the run's console job (access denied (5))";
    const auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "said once, not for each of the many calls";
}

// A console that could not be ended at the time limit, whose exit code could not be read, whose
// wait came short or whose started processes could not be counted: the log says why, naming the
// call, and the run counts it as no success.
TEST(ConsoleJob, AConsoleNotEndedOrNotReadIsSaidInTheLog)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::function<void(FakeConsole&)> arrange;
        std::string line;
        std::string absent;  // a line that would misname what happened; empty: none
    };
    // 259 is what Windows reports for a process that has not ended, so an unread code or a wait
    // that came short is counted as still running and not taken for success. In the two rows about
    // the wait, Console answered 259 must be missing from the log, since the console gave no
    // answer.
    const Case cases[] = {
        {"not ended at the time limit",
         {L"consoletimeout=7"},
         [](FakeConsole& console) { console.endError = 5; },
         "The console could not be ended (access denied (5)); it may still run.",
         ""},
        {"exit code unread",
         {},
         [](FakeConsole& console) { console.exitCodeError = 6; },
         "The console's exit code could not be read (invalid handle (6)); it counts as 259, a console still running.",
         ""},
        {"the wait failed",
         {},
         [](FakeConsole& console) {
             console.waitFailure = {L"MsgWaitForMultipleObjects", 6};
         },
         "Console did not answer after 5 ms: the wait for it failed (MsgWaitForMultipleObjects failed: invalid "
         "handle (6)); it counts as 259, a console still running.",
         "Console answered 259"},
        {"a quit message ended the wait",
         {},
         [](FakeConsole& console) { console.waitQuit = true; },
         "Console did not answer after 5 ms: a quit message ended the wait for it; it counts as 259, a console "
         "still running.",
         "Console answered 259"},
        {"what it started could not be counted",
         {L"consoletimeout=7"},
         [](FakeConsole& console) {
             console.countFailure = {L"QueryInformationJobObject", 5};
         },
         "What the console started could not be counted (QueryInformationJobObject failed: access denied (5)); the "
         "run did not wait for all of it to be gone.",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndRun run(c.args);
        c.arrange(run.p.console);
        // b2bmigrate hangs in every row, but a call is ended for it only where CONSOLETIMEOUT is
        // given. Rows without a limit reach their line through the fault itself.
        run.hangs = [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"b2bmigrate"; };
        run.Go();
        const std::string log = run.p.Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        if (!c.absent.empty()) {
            EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
        }
        EXPECT_EQ(run.app->ExitStatus(), 1603);
        // No exact code is checked here; what counts is that none of these runs can be read as a
        // success.
        EXPECT_NE(run.p.StoredResult(), 0);
    }
    // The counter-check: a console that is ended at the limit with no fault must leave no line
    // with these words, or the rows above could pass for the wrong reason.
    EndRun ended({L"consoletimeout=7"});
    ended.hangs = [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"b2bmigrate"; };
    ended.Go();
    EXPECT_EQ(ended.p.Log().find("could not be"), std::string::npos) << "nothing to say when the calls succeed";
}

TEST(ConsoleTimeout, TheKeysValues)
{
    struct Case {
        std::wstring value;
        // Empty for a refused value, which is not the same as 0: 0 is valid and means no limit.
        std::optional<std::uint32_t> seconds;
    };
    // 604800 is the largest value taken: 7 x 24 x 3600 seconds, a week. 4294967296 and 4294967297
    // lie just past the 32-bit range; cut to 32 bits they would turn into 0, no limit, and 1, so
    // they have to be refused before that can happen. Leading zeros are allowed, but signs,
    // blanks, units and hexadecimal are not.
    const Case cases[] = {
        {L"", 0u},
        {L"0", 0u},
        {L"1", 1u},
        {L"3", 3u},
        {L"007", 7u},
        {L"604800", 604800u},
        {L"90", 90u},
        {L"99", 99u},
        {L"604801", std::nullopt},
        {L"99999999999", std::nullopt},
        {L"4294967296", std::nullopt},
        {L"4294967297", std::nullopt},
        {L"-1", std::nullopt},
        {L"+5", std::nullopt},
        {L"1.5", std::nullopt},
        {L"abc", std::nullopt},
        {L" 5", std::nullopt},
        {L"5 ", std::nullopt},
        {L"5s", std::nullopt},
        {L"0x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseConsoleTimeout(c.value), c.seconds) << ToUtf8(c.value);
}

TEST(ConsoleTimeout, AnInvalidValueEndsTheRunBeforeAnyConsole)
{
    struct Case {
        std::wstring argument;
        bool quiet;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"CONSOLETIMEOUT=abc", false, L"abc"},
        {L"ConsoleTimeout=-5", false, L"-5"},
        {L"CONSOLETIMEOUT=604801", true, L"604801"},
        {L"consoletimeout=2.5", true, L"2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.argument));
        std::vector<std::wstring> args{c.argument};
        if (c.quiet)
            args.push_back(L"/qn");
        EndRun run(args);
        run.Go();
        EXPECT_TRUE(run.p.console.calls.empty());
        EXPECT_TRUE(run.p.installer.queries.empty());
        // 87 takes the place of the provisional -4, so the value is judged after that was stored
        // but before the server check and the first console.
        EXPECT_EQ(run.p.StoredResult(), 87);
        EXPECT_EQ(run.app->ExitStatus(), 1639);
        const std::wstring text = L"Invalid CONSOLETIMEOUT value: " + c.shown;
        const auto messages = run.p.ui.Messages();
        if (c.quiet) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, text);
            EXPECT_EQ(messages[0].caption, L"Error");
        }
        EXPECT_NE(run.p.Log().find(ToUtf8(text)), std::string::npos) << run.p.Log();
        EXPECT_NE(run.LastLogLine().find("Run ends: failure, result code 87, exit status 1639: CONSOLETIMEOUT="),
                  std::string::npos)
            << run.LastLogLine();
    }
}

TEST(ConsoleTimeout, TheBoxSpeaksTheServersLanguageAndNeverShowsAPassword)
{
    // The value is no number and carries a password switch inside it. From -VP on it is masked,
    // giving x-VP**** in the box, and the log must not show the password either.
    EndRun run({L"CONSOLETIMEOUT=x-VPhunter22"});
    run.p.registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"Language", L"deu");
    run.Go();
    const auto messages = run.p.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, L"Ungültiger CONSOLETIMEOUT-Wert: x-VP****");
    EXPECT_EQ(run.p.Log().find("hunter22"), std::string::npos);
}

// A call that runs into the limit ends the run at once, whichever phase it is in: no later
// console call, no warning, no prompt.
TEST(ConsoleTimeout, TheRunEndsAtOnceInEveryPhase)
{
    struct Case {
        const char* name;
        std::function<bool(const ConsoleCall&)> hangs;
        std::vector<std::wstring> callsUpToIt;
        std::string where;
        // Answers other than 0, by operation.
        std::map<std::wstring, AnswersInTurn> answers = {};
        // The exit code the ended call leaves.
        int endedCode = 1460;
    };
    // Counters for conditions that hang at the second call of an operation. They live outside the
    // table because its lambdas refer to them.
    int imports = 0;
    int migrations = 0;
    const Case cases[] = {
        {"first migration",
         [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"b2bmigrate"; },
         {L"b2bmigrate"},
         "in migration b2bmigrate"},
        {"second migration",
         [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"migratearkivemaster"; },
         {L"b2bmigrate", L"migratearkivemaster"},
         "in migration migratearkivemaster"},
        {"existence check",
         IsDoesLibraryExist,
         {L"b2bmigrate", L"migratearkivemaster", L"doeslibraryexist"},
         "in doeslibraryexist QX2020_Kintra ANSI"},
        {"second import",
         [&imports](const ConsoleCall& call) {
             // The operation is compared first, so the count goes up for imports alone. The first
             // import gives 1 and is answered; the second gives 2 and hangs.
             return FakeConsole::Operation(call) == L"importlibrary" && ++imports == 2;
         },
         {L"b2bmigrate", L"migratearkivemaster", L"doeslibraryexist", L"importlibrary", L"doeslibraryexist",
          L"importlibrary"},
         "in importlibrary QX2020_Kintra DIN"},
        // The time limit of a call made again after a refused sign-on ends the run as well: no
        // warning for what the ended console answered, no prompt.
        {"first migration, after Windows authentication was switched on",
         [&migrations](const ConsoleCall& call) {
             return FakeConsole::Operation(call) == L"b2bmigrate" && ++migrations == 2;
         },
         {L"b2bmigrate", L"b2bmigrate"},
         "in migration b2bmigrate",
         {{L"b2bmigrate", 1}}},
        {"import, after the fallback password",
         [&imports](const ConsoleCall& call) {
             // Here the second import call is for the same library: 14 refuses the sign-on, the
             // fallback password is tried, and that second try hangs. So doeslibraryexist appears
             // once, not twice as with two libraries.
             return FakeConsole::Operation(call) == L"importlibrary" && ++imports == 2;
         },
         {L"b2bmigrate", L"migratearkivemaster", L"doeslibraryexist", L"importlibrary", L"importlibrary"},
         "in importlibrary QX2020_Kintra ANSI",
         {{L"importlibrary", 14}}},
        // An ended call that leaves a refused sign-on's code is no refusal to recover from.
        {"first migration, ended with 1 left as its code",
         [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"b2bmigrate"; },
         {L"b2bmigrate"},
         "in migration b2bmigrate",
         {},
         1},
        {"second migration, ended with 14 left as its code",
         [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"migratearkivemaster"; },
         {L"b2bmigrate", L"migratearkivemaster"},
         "in migration migratearkivemaster",
         {},
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to 0 for each row; a count left over from the row before would let the condition
        // miss its second call.
        imports = 0;
        migrations = 0;
        EndRun run({L"CONSOLETIMEOUT=3"});
        run.hangs = c.hangs;
        run.answers = c.answers;
        run.p.console.timedOutExitCode = c.endedCode;
        run.Go();
        EXPECT_EQ(run.Ops(), c.callsUpToIt);
        // CONSOLETIMEOUT is in seconds and the call's limit in milliseconds: 3 x 1000 = 3000.
        for (const auto& call : run.p.console.calls)
            EXPECT_EQ(call.timeLimitMs, 3000u);
        EXPECT_TRUE(run.p.ui.Messages().empty());
        EXPECT_EQ(std::count_if(run.p.ui.events.begin(), run.p.ui.events.end(),
                                [](const UiEvent& e) { return e.kind == "prompt"; }),
                  0);
        EXPECT_EQ(run.p.ui.openDialogs, 0);
        EXPECT_EQ(run.p.StoredResult(), 1460);
        EXPECT_EQ(run.app->ExitStatus(), 1603);
        // Cuts off the 24-character prefix of a log line and compares all the rest, so extra text
        // after the reason would fail too.
        EXPECT_EQ(run.LastLogLine().substr(24), "Run ends: failure, result code 1460, exit status 1603: the console "
                                                "ran longer than CONSOLETIMEOUT=3 seconds " +
                                                    c.where + " and was ended");
    }
}

// When both happen in the same call, Cancel wins: the run ends with -2 and 1602, not with the
// limit's 1460 and 1603.
TEST(ConsoleTimeout, ACancelDuringTheEndedImportStillEndsTheRunAsCancelled)
{
    EndRun run({L"CONSOLETIMEOUT=3"});
    run.hangs = [](const ConsoleCall& call) { return FakeConsole::Operation(call) == L"importlibrary"; };
    run.duringCall = [&run](const ConsoleCall& call) {
        if (FakeConsole::Operation(call) == L"importlibrary")
            run.p.ui.PressCancel();
    };
    run.Go();
    EXPECT_EQ(run.p.StoredResult(), -2);
    EXPECT_EQ(run.app->ExitStatus(), 1602);
}

TEST(ConsoleTimeout, WithoutALimitNothingChanges)
{
    // The empty text stands for no argument at all; an empty value and 0 must behave just like it.
    for (const wchar_t* argument : {L"", L"CONSOLETIMEOUT=", L"CONSOLETIMEOUT=0"}) {
        SCOPED_TRACE(ToUtf8(argument));
        EndRun plain;
        plain.Go();
        EndRun run(std::wstring(argument).empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{argument});
        // Every call would hang, yet with no limit there is nothing to end it for, and the run
        // goes through to its result 0.
        run.hangs = [](const ConsoleCall&) { return true; };
        run.Go();
        // ASSERT, not EXPECT: the loop reads both lists by the same index, so unequal lengths must
        // stop the test here.
        ASSERT_EQ(run.p.console.calls.size(), plain.p.console.calls.size());
        for (std::size_t i = 0; i < run.p.console.calls.size(); ++i) {
            EXPECT_EQ(run.p.console.calls[i].timeLimitMs, 0u);
            EXPECT_EQ(run.p.console.calls[i].arguments, plain.p.console.calls[i].arguments);
        }
        EXPECT_EQ(run.p.StoredResult(), 0);
        EXPECT_EQ(run.p.Log().find("Console time limit"), std::string::npos);
    }
}

// A switch that is none of ours nor the console's is ignored; the log shows only its first
// characters, since it may be a mistyped password switch.
TEST(IgnoredArguments, TheLogShowsOnlyTheirFirstFourCharacters)
{
    struct Case {
        std::wstring argument;
        bool ignored;
        std::string shown;  // in the command-line line, from the first argument on
        // Arguments that go before the one tested; they matter when a password was split at blanks
        // and its switch stands earlier.
        std::vector<std::wstring> before = {};
    };
    // An unknown switch shows four characters at most, then its full length: -DPBsecret gives -DPB
    // and 10. A password switch in the wrong case is cut shorter: -vpsecret shows -vp and 9, so no
    // letter of the password gets out. Correct password switches show **** without a length, and a
    // user name as in -VUadmin is shown whole.
    const Case cases[] = {
        {L"/nosuchswitch=hunter22secret", true, "[/nos\u2026 (28 characters)]"},
        {L"-DPBsecret", true, "[-DPB\u2026 (10 characters)]"},
        {L"-x", true, "[-x\u2026 (2 characters)]"},
        // A password switch in another case or with a slash: the switch alone.
        {L"-vpsecret", true, "[-vp\u2026 (9 characters)]"},
        {L"/VPsecret", true, "[/VP\u2026 (9 characters)]"},
        {L"-Vpsecret", true, "[-Vp\u2026 (9 characters)]"},
        {L"/DBPsecret", true, "[/DBP\u2026 (10 characters)]"},
        {L"-dbpsecret", true, "[-dbp\u2026 (10 characters)]"},
        {L"/vp", true, "[/vp\u2026 (3 characters)]"},
        {L"/qn+", false, "[/qn+]"},
        {L"-S", false, "[-S]"},
        {L"-DBPsecret", false, "[-DBP****]"},
        {L"-VPsecret", false, "[-VP****]"},
        {L"-VUadmin", false, "[-VUadmin]"},
        {L"--VUadmin", false, "[--VUadmin]"},
        {L"-WA", false, "[-WA]"},
        {L"CONSOLETIMEOUT=0", false, "[CONSOLETIMEOUT=0]"},
        // Pasted from a document: a dash-like character before a password switch.
        {L"\u2013VPsecret", true, "[\u2013VP\u2026 (9 characters)]"},
        {L"\u2014dbpsecret", true, "[\u2014dbp\u2026 (10 characters)]"},
        {L"\u2212DBPsecret", true, "[\u2212DBP\u2026 (10 characters)]"},
        {L"\u2010VPsecret", true, "[\u2010VP\u2026 (9 characters)]"},
        {L"\u2011vpsecret", true, "[\u2011vp\u2026 (9 characters)]"},
        {L"\uFF0DVPsecret", true, "[\uFF0DVP\u2026 (9 characters)]"},
        {L"\u2013x", false, "[\u2013x]"},
        // A password given with blanks, unquoted or apart from its switch: the words after the
        // switch by their length alone, until one of the program's own arguments.
        {L"my db secret", false, "[-DBP****] [\u2026 (12 characters)]", {L"-DBP"}},
        {L"secret", false, "[-DBP****] [\u2026 (2 characters)] [\u2026 (6 characters)]", {L"-DBPmy", L"db"}},
        {L"secret", false, "[-VP****] [\u2026 (6 characters)]", {L"-VPserver"}},
        {L"secret", false, "[/vp\u2026 (3 characters)] [\u2026 (6 characters)]", {L"/vp"}},
        {L"secret", false, "[\u2013DBP\u2026 (4 characters)] [\u2026 (6 characters)]", {L"\u2013DBP"}},
        {L"-x", true, "[-DBP****] [\u2026 (6 characters)] [\u2026 (2 characters)]", {L"-DBP", L"secret"}},
        {L"\u2013VPsecret",
         true,
         "[-DBP****] [\u2026 (2 characters)] [\u2013VP\u2026 (9 characters)]",
         {L"-DBP", L"my"}},
        {L"QUIET=1", false, "[-DBP****] [\u2026 (2 characters)] [QUIET=1]", {L"-DBP", L"my"}},
        {L"secret",
         false,
         "[-DBP****] [\u2026 (2 characters)] [INSTALLCHECK=1] [\u2026 (6 characters)]",
         {L"-DBP", L"my", L"INSTALLCHECK=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.argument));
        EXPECT_EQ(IsIgnoredSwitch(c.argument), c.ignored);
        std::vector<std::wstring> arguments = c.before;
        arguments.push_back(c.argument);
        EndRun run(arguments);
        run.Go();
        const std::string log = run.p.Log();
        EXPECT_NE(log.find("Command line: [C:\\Setup\\Libs\\Libranto.exe] " + c.shown + "\n"), std::string::npos)
            << log;
        // Takes the text inside the last pair of brackets. For [/qn+] the last [ is at 0 and the
        // size is 6, so 6 - 0 - 2 = 4 characters from position 1 give /qn+.
        const std::string lastShown = c.shown.substr(c.shown.rfind('[') + 1, c.shown.size() - c.shown.rfind('[') - 2);
        const auto ignoredLine = log.find("Ignored argument: " + lastShown + "\n");
        if (c.ignored) {
            EXPECT_NE(ignoredLine, std::string::npos) << log;
        } else {
            EXPECT_EQ(ignoredLine, std::string::npos) << log;
        }
        // With arguments before it the log may rightly hold an Ignored argument line for one of
        // those, /vp for instance, so the wider check is kept to rows with a single argument.
        if (!c.ignored && c.before.empty()) {
            EXPECT_EQ(log.find("Ignored argument: "), std::string::npos) << log;
        }
        // These searches cover the whole log, not just the command line, because an argument can
        // show up again in other lines. [my would be the first part of a password split at blanks.
        EXPECT_EQ(log.find("secret"), std::string::npos);
        EXPECT_EQ(log.find("hunter22"), std::string::npos);
        EXPECT_EQ(log.find("[my"), std::string::npos);
    }
}

// A console that cannot be started is named with the platform's error in the log's own words,
// whatever the language of the texts shown.
TEST(ConsoleStart, AFailedStartIsWordedTheSameInEveryLanguage)
{
    // Three languages for the texts on screen, one expected log line: whoever searches the logs
    // must find the same words in each.
    for (const wchar_t* language : {L"enu", L"fra", L"rus"}) {
        SCOPED_TRACE(ToUtf8(language));
        EndRun run({L"QUIET=1"});
        run.p.registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"Language", language);
        // The answer -3 makes the fake console report a failed start, here with Windows' error 2,
        // not found.
        run.answers[L"b2bmigrate"] = -3;
        run.Go();
        EXPECT_NE(run.p.Log().find("Console could not be started: \"C:\\Program Files\\Velmora\\Server\\"
                                   "ORVIS Console\\Lattice.ORVISConsole.exe\": CreateProcessW failed: not found (2)\n"),
                  std::string::npos)
            << run.p.Log();
    }
}
