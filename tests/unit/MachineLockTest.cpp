/*
 * Runs MachineLock against an in-memory registry and a fake host, to pin down who may hold the
 * "Running" key and when a leftover key may be taken over. A test plants a key as another run
 * would leave it and sets how the processes named in it answer, then calls Claim() and checks the
 * reported state together with what the registry holds afterwards. Registry and host share one
 * fake clock, because a key that names no process is judged by its age. Later tests carry the lock
 * through RecordConsole() and Release(), race two locks over one registry, and check the pure rule
 * JudgeProcess() on its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Fakes.h"
#include "env/MachineLock.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// Both paths are relative to their root: the first is used under HKEY_LOCAL_MACHINE, the second
// under HKEY_CURRENT_USER. They differ by the Setup level, so a claim that used one path under the
// other root would fail these tests.
constexpr const wchar_t* MACHINE_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running";
constexpr const wchar_t* ACCOUNT_KEY = L"Software\\Velmora\\ZBLibrary\\Running";
// The run and its console have different ids and different start times, so a value read from the
// wrong one of the two shows up as a mismatch.
constexpr std::uint32_t OTHER_RUN = 9001;
constexpr std::uint32_t OTHER_CONSOLE = 9002;
constexpr std::uint64_t RUN_STARTED = 555;
constexpr std::uint64_t CONSOLE_STARTED = 666;
// One second in file time, which counts in steps of 100 ns. Ages are subtracted from fileTimeNow
// in this unit, so 11 * SECOND is 110,000,000 steps.
constexpr std::uint64_t SECOND = 10'000'000;

// How a process named in a key answers when asked after (nothing: it has ended, its id is free).
enum class Answer {
    Runs,
    Ends,
    Refuses,          // its descriptor refuses the asking run (access denied)
    StartUnreadable,  // it runs, but its creation time cannot be read
};

// Builds the fake process record for an answer. The start time is filled in for every answer, even
// where it is meant to be unreadable: there the last flag hides it, and for a refusal the error
// code stands beside a process that does run.
FakeHost::Process Answering(Answer answer, std::uint64_t started)
{
    switch (answer) {
    case Answer::Runs: return {started, ProcessState::Running};
    case Answer::Ends: return {started, ProcessState::Ended};
    case Answer::Refuses: return {started, ProcessState::Running, ERROR_ACCESS_DENIED_CODE};
    case Answer::StartUnreadable: return {started, ProcessState::Running, SYSTEM_ERROR_NONE, true};
    }
    return {};
}

// One fake computer: the registry and the processes that a lock under test sees. A lock gets
// references to both members, so it must be declared after the Machine and end before it.
struct Machine {
    MemoryRegistry registry;
    FakeHost host;

    // A key as another run leaves it; its run and console answering as given (nothing: ended).
    void Plant(RegRoot root, const wchar_t* path, std::optional<Answer> run, std::optional<Answer> console,
               std::uint64_t age = 0)
    {
        // The key names OTHER_RUN even when no answer is given for the run. In that case no
        // process is registered under 9001, which is how an ended run with a free id looks to the
        // lock.
        registry.PlantRunningKey(root, path, OTHER_RUN, RUN_STARTED, host.fileTimeNow - age);
        if (run)
            host.processes[OTHER_RUN] = Answering(*run, RUN_STARTED);
        if (console) {
            // A REG_DWORD is stored low byte first: 9002 is 0x232A, so the bytes are 2A 23 00 00.
            // The two upper bytes are fixed at zero, which holds only for ids below 65536.
            registry.SetRaw(
                root, path, L"ConsoleProcessId", REGTYPE_DWORD,
                {static_cast<std::uint8_t>(OTHER_CONSOLE & 0xFF), static_cast<std::uint8_t>(OTHER_CONSOLE >> 8), 0, 0});
            // The start time goes in beside the id because the id alone does not identify a
            // process: it can be given to a later one. The fake process gets the same start, so
            // the pair matches.
            registry.SetQword(root, path, L"ConsoleStarted", CONSOLE_STARTED);
            host.processes[OTHER_CONSOLE] = Answering(*console, CONSOLE_STARTED);
        }
    }
    // Empty both when the key is missing and when it exists without a ProcessId, so a test that
    // must tell these apart has to ask HasKey() as well.
    std::optional<std::uint32_t> Holder(RegRoot root, const wchar_t* path) const
    {
        return registry.GetDword(root, path, L"ProcessId");
    }
};

}  // namespace

// Covers a run that may write the machine's key. Each row prepares a starting key, and the claim
// must give the listed state and leave the listed holder; 4242 is the id of the claiming run
// itself, which these rows leave at the fake host's default.
TEST(MachineLock, DecidesFromTheKeyAndTheProcessesItNames)
{
    using S = MachineClaim::State;
    struct Case {
        const char* name;
        // Null where the claim starts from an empty registry.
        std::function<void(Machine&)> prepare;
        S state;
        // True only when a leftover key was removed and this run then got the new one. Removing it
        // is not enough: in the row where another run creates the key first, this stays false.
        bool tookOver;
        // Who holds the machine's key afterwards (nothing: no key).
        std::optional<std::uint32_t> holder;
    };
    const Case cases[] = {
        {"no key", nullptr, S::Taken, false, 4242},
        {"held by a live run", [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Runs, {}); },
         S::RunWorking, false, OTHER_RUN},
        // An elevated run may open every run of ours: a process that refuses it is another account's.
        {"its run refuses this elevated run (access denied)",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Refuses, {}); }, S::Taken, true, 4242},
        {"its run's creation time cannot be read",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::StartUnreadable, {}); }, S::RunWorking,
         false, OTHER_RUN},
        {"a live console of an ended run",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, Answer::Runs); }, S::ConsoleWorking, false,
         OTHER_RUN},
        {"a console that refuses this elevated run (access denied)",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, Answer::Refuses); }, S::Taken, true, 4242},
        {"a console whose creation time cannot be read",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, Answer::StartUnreadable); },
         S::ConsoleWorking, false, OTHER_RUN},
        {"a live run and its live console",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Runs, Answer::Runs); }, S::RunWorking,
         false, OTHER_RUN},
        {"stale: run and console ended",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Ends, Answer::Ends); }, S::Taken, true,
         4242},
        {"stale: its run's id now names another process",
         [](Machine& m) {
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {});
             // The key says 9001 started at 555, but the process now at 9001 started at 556. The
             // id matches and the process runs, yet it is not the run that wrote the key, so the
             // key is stale.
             m.host.processes[OTHER_RUN] = {RUN_STARTED + 1, ProcessState::Running};
         },
         S::Taken, true, 4242},
        {"no ProcessId, written 5 s ago",
         [](Machine& m) {
             // A key without a ProcessId may belong to a run that has created it but not yet
             // written its name. Deleting it now would let two runs go on, so a young key counts
             // as held.
             m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, {}, 0, m.host.fileTimeNow - 5 * SECOND);
         },
         S::RunWorking, false, std::nullopt},
        {"no ProcessId, written exactly 10 s ago",
         [](Machine& m) {
             // The limit is inclusive: ten seconds exactly is still young, while the row with
             // eleven seconds is taken over. Changing the comparison from "more than" to "at
             // least" breaks this row.
             m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, {}, 0, m.host.fileTimeNow - 10 * SECOND);
         },
         S::RunWorking, false, std::nullopt},
        {"no ProcessId, last written 5 s from now (the clock was set back)",
         [](Machine& m) {
             // The write time lies ahead of the clock, so an unsigned "now minus written" would
             // wrap round to an enormous age and make the key look stale. It must count as young
             // instead.
             m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, {}, 0, m.host.fileTimeNow + 5 * SECOND);
         },
         S::RunWorking, false, std::nullopt},
        {"no ProcessId, written 11 s ago",
         [](Machine& m) {
             m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, {}, 0, m.host.fileTimeNow - 11 * SECOND);
         },
         S::Taken, true, 4242},
        {"stale, but replaced by another run between read and delete",
         [](Machine& m) {
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {});
             // Swaps the key at the worst moment: this run has already judged the old key stale
             // and is about to delete it. The delete must not hit the new key of 9100, and the
             // claim must judge that new key afresh, finding a live run.
             m.registry.beforeDelete = [&m] {
                 m.registry.DeleteKey(RegRoot::LocalMachine, MACHINE_KEY);
                 m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, 9100, 777, m.host.fileTimeNow);
                 // The new holder has to be running with the start time its key names, 777.
                 // Otherwise the second look would find this key stale too and take it over.
                 m.host.processes[9100] = {777, ProcessState::Running};
             };
         },
         S::RunWorking, false, 9100},
        {"stale, and made again by another run between this run's delete and its create",
         [](Machine& m) {
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {});
             // Here the delete did remove the stale key, but another run creates its own before
             // this one can. The create then meets an existing key, which must be read and judged
             // like any other and not taken as this run's own.
             m.registry.afterDelete = [&m] {
                 m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, 9100, 777, m.host.fileTimeNow);
                 m.host.processes[9100] = {777, ProcessState::Running};
             };
         },
         S::RunWorking, false, 9100},
        {"the volatile key cannot be made", [](Machine& m) { m.registry.failVolatileCreate = 1021; }, S::Unavailable,
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        if (c.prepare)
            c.prepare(m);
        std::optional<MachineClaim> claim;
        {
            // The inner scope ends the lock before the handle checks below, so they also cover
            // what its destructor closes. Inside the scope a taken key must still be held open.
            MachineLock lock(m.registry, m.host);
            claim = lock.Claim();
            EXPECT_EQ(claim->state, c.state);
            EXPECT_EQ(claim->tookOver, c.tookOver);
            EXPECT_FALSE(claim->accountOnly);
            EXPECT_EQ(m.Holder(RegRoot::LocalMachine, MACHINE_KEY), c.holder);
            if (c.state == S::Taken) {
                // A volatile key is gone after a restart of Windows, so a run cut off by a power
                // failure leaves nothing behind that would have to be judged later.
                EXPECT_TRUE(m.registry.IsVolatile(RegRoot::LocalMachine, MACHINE_KEY));
                EXPECT_EQ(m.registry.GetQword(RegRoot::LocalMachine, MACHINE_KEY, L"ProcessStarted"),
                          m.host.self.started);
                // A takeover has to replace the whole key and not merely overwrite ProcessId. A
                // console id left over from the old run would be read as this run's console by the
                // next one that looks.
                EXPECT_FALSE(m.registry.Get(RegRoot::LocalMachine, MACHINE_KEY, L"ConsoleProcessId"))
                    << "nothing of the run taken over";
                EXPECT_EQ(m.registry.OpenHandles(), 1u) << "only the held key";
            } else {
                // A claim that did not get the key must close each handle it opened while reading,
                // at once and not only when the lock ends.
                EXPECT_EQ(m.registry.OpenHandles(), 0u);
            }
            // When the machine's key can be written, it decides alone: the account's key is not
            // created even when the claim fails.
            EXPECT_FALSE(m.registry.HasKey(RegRoot::CurrentUser, ACCOUNT_KEY));
        }
        EXPECT_EQ(m.registry.OpenHandles(), 0u);
        EXPECT_EQ(m.registry.badCloses, 0);
    }
}

// Checks that a value which cannot be read is reported with its key and error, and that the claim
// still reaches a decision without it.
TEST(MachineLock, NamesTheKeyAndTheValueItCouldNotRead)
{
    using S = MachineClaim::State;
    const std::wstring machinePlace = std::wstring(L"HKEY_LOCAL_MACHINE\\") + MACHINE_KEY;
    struct Case {
        const char* name;
        std::function<void(Machine&)> prepare;
        S state;
        std::vector<std::wstring> values;  // unread, in order ("": the key's last write time)
    };
    const Case cases[] = {
        // An unreadable name counts as none: the key's age decides, as for a run that never named itself.
        {"its run's ProcessId, key written 11 s ago",
         [](Machine& m) {
             // The run is alive, but its id cannot be read, so it cannot be asked. The key is 11 s
             // old, past the ten-second limit, and is taken over. The fake looks values up in
             // lower case, while the claim must report the name as it is spelled in the key.
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Runs, {}, 11 * SECOND);
             m.registry.unreadableValues[L"processid"] = ERROR_ACCESS_DENIED_CODE;
         },
         S::Taken,
         {L"ProcessId"}},
        {"its run's ProcessStarted, key written 5 s ago",
         [](Machine& m) {
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Runs, {}, 5 * SECOND);
             m.registry.unreadableValues[L"processstarted"] = ERROR_ACCESS_DENIED_CODE;
         },
         S::RunWorking,
         {L"ProcessStarted"}},
        // Without the key's age nothing says its run is gone: it counts as held.
        {"no ProcessId and the last write time",
         [](Machine& m) {
             // At 60 s this key would be stale if its write time could be read, so the RunWorking
             // result can come only from the failed read. An unknown age must not be treated as
             // zero trust in the holder.
             m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, {}, 0, m.host.fileTimeNow - 60 * SECOND);
             m.registry.lastWriteError = ERROR_ACCESS_DENIED_CODE;
         },
         S::RunWorking,
         {L""}},
        {"the console's ConsoleProcessId, its run ended",
         [](Machine& m) {
             // The key is brand new and its console runs, yet the claim succeeds: the run is named
             // and has ended, and a console without a readable id cannot be asked. The ten-second
             // grace is for a missing run name, not for a missing console name.
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Ends, Answer::Runs);
             m.registry.unreadableValues[L"consoleprocessid"] = ERROR_ACCESS_DENIED_CODE;
         },
         S::Taken,
         {L"ConsoleProcessId"}},
        {"nothing unread",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Ends, {}); },
         S::Taken,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        c.prepare(m);
        MachineLock lock(m.registry, m.host);
        const MachineClaim claim = lock.Claim();
        EXPECT_EQ(claim.state, c.state);
        std::vector<std::wstring> values;
        for (const MachineClaim::UnreadValue& unread : claim.unreadValues) {
            EXPECT_EQ(unread.key, machinePlace);
            EXPECT_EQ(unread.error, ERROR_ACCESS_DENIED_CODE);
            // Collected in the order reported, because the comparison below checks the order as
            // well as the names.
            values.push_back(unread.value);
        }
        EXPECT_EQ(values, c.values);
    }
}

// A console that still runs is watched for a moment (it may be ending); a run is not.
TEST(MachineLock, WatchesALiveConsoleBeforeCallingTheMachineBusy)
{
    Machine m;
    m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, Answer::Runs);
    MachineLock lock(m.registry, m.host);
    EXPECT_EQ(lock.Claim().state, MachineClaim::State::ConsoleWorking);
    // The queries are indexed next, so a wrong count has to stop the test here.
    ASSERT_EQ(m.host.processQueries.size(), 2u);
    EXPECT_EQ(m.host.processQueries[0].id, OTHER_RUN);
    // A wait of zero asks for the run's present state without delay. Only the console gets the
    // longer watch, so a claim is held up for about two seconds at most by this pair.
    EXPECT_EQ(m.host.processQueries[0].waitMs, 0u);
    EXPECT_EQ(m.host.processQueries[1].id, OTHER_CONSOLE);
    EXPECT_EQ(m.host.processQueries[1].waitMs, 2000u) << "two seconds";
}

// Not elevated: the machine's key is read first, then the account's own key holds the run.
TEST(MachineLock, AnAccountThatMayNotWriteTheMachinesKeyReadsItThenTakesItsOwn)
{
    using S = MachineClaim::State;
    struct Case {
        const char* name;
        std::function<void(Machine&)> prepare;
        S state;
        bool tookOver;
        bool accountKeyHeld;
        // A successful claim reports access denied too: it explains why only the account's key is
        // held. When a live run stops the claim, this stays clear, except where the machine's key
        // itself could not be read.
        std::uint32_t error;  // why the machine's key could not be made, or read
    };
    const Case cases[] = {
        {"no machine key", nullptr, S::Taken, false, true, ERROR_ACCESS_DENIED_CODE},
        {"an elevated run works", [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Runs, {}); },
         S::RunWorking, false, false, SYSTEM_ERROR_NONE},
        {"an elevated run's console works",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, Answer::Runs); }, S::ConsoleWorking, false,
         false, SYSTEM_ERROR_NONE},
        // This account cannot open an elevated run's process: it cannot tell, so it counts as working.
        {"an elevated run refuses this account",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Refuses, {}); }, S::RunWorking, false,
         false, SYSTEM_ERROR_NONE},
        {"an elevated run's console refuses this account",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, Answer::Refuses); }, S::ConsoleWorking, false,
         false, SYSTEM_ERROR_NONE},
        {"the machine's key is there but cannot be read",
         [](Machine& m) { m.registry.MakeUnreadable(RegRoot::LocalMachine, MACHINE_KEY, ERROR_ACCESS_DENIED_CODE); },
         S::RunWorking, false, false, ERROR_ACCESS_DENIED_CODE},
        {"the machine's key is stale: left as it is",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {}); }, S::Taken, false, true,
         ERROR_ACCESS_DENIED_CODE},
        {"another run of this account works",
         [](Machine& m) { m.Plant(RegRoot::CurrentUser, ACCOUNT_KEY, Answer::Runs, {}); }, S::RunWorking, false, false,
         SYSTEM_ERROR_NONE},
        {"a process of this account's key refuses it",
         [](Machine& m) { m.Plant(RegRoot::CurrentUser, ACCOUNT_KEY, Answer::Refuses, {}); }, S::RunWorking, false,
         false, SYSTEM_ERROR_NONE},
        {"this account's key is stale", [](Machine& m) { m.Plant(RegRoot::CurrentUser, ACCOUNT_KEY, {}, {}); },
         S::Taken, true, true, ERROR_ACCESS_DENIED_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        // This is what makes the run an unprivileged one in the test: it may read the machine's
        // key but cannot create it. Keys planted by a row are still put in place.
        m.registry.failCreateMachine = true;
        if (c.prepare)
            c.prepare(m);
        // Taken after the row's preparation and before the claim, so the later comparison proves
        // that a stale machine key was neither deleted nor created anew.
        const bool machineKeyBefore = m.registry.HasKey(RegRoot::LocalMachine, MACHINE_KEY);
        MachineLock lock(m.registry, m.host);
        const MachineClaim claim = lock.Claim();
        EXPECT_EQ(claim.state, c.state);
        EXPECT_EQ(claim.tookOver, c.tookOver);
        EXPECT_EQ(claim.accountOnly, c.state == S::Taken);
        EXPECT_EQ(claim.error, c.error);
        // A process that denies access is no refusal in this sense: without elevation it only
        // means that the answer is unknown, so the holder counts as working and nothing is listed.
        EXPECT_TRUE(claim.refusals.empty());
        EXPECT_EQ(m.registry.HasKey(RegRoot::LocalMachine, MACHINE_KEY), machineKeyBefore) << "never written";
        if (c.accountKeyHeld) {
            EXPECT_EQ(m.Holder(RegRoot::CurrentUser, ACCOUNT_KEY), m.host.self.id);
            EXPECT_TRUE(m.registry.IsVolatile(RegRoot::CurrentUser, ACCOUNT_KEY));
            // Only the last key is volatile. The parent must be permanent, since Windows does not
            // allow a permanent key to be created below a volatile one and later settings there
            // would fail.
            EXPECT_FALSE(m.registry.IsVolatile(RegRoot::CurrentUser, L"Software\\Velmora\\ZBLibrary"));
            EXPECT_EQ(lock.Place(), L"HKEY_CURRENT_USER\\Software\\Velmora\\ZBLibrary\\Running");
        } else {
            // Also holds when there is no account key at all, because an empty result differs from
            // any id.
            EXPECT_NE(m.Holder(RegRoot::CurrentUser, ACCOUNT_KEY), m.host.self.id);
        }
    }
}

TEST(MachineLock, NamesEachConsoleAndLetsGoUnlessTheLastOneStillWorks)
{
    for (const Answer last : {Answer::Ends, Answer::Runs, Answer::Refuses}) {
        SCOPED_TRACE(static_cast<int>(last));
        Machine m;
        MachineLock lock(m.registry, m.host);
        ASSERT_EQ(lock.Claim().state, MachineClaim::State::Taken);
        EXPECT_EQ(lock.RecordConsole({7001, 100}), SYSTEM_ERROR_NONE);
        // The second console replaces the first in the key: there is room for one, so the key must
        // name the console started last.
        EXPECT_EQ(lock.RecordConsole({7002, 200}), SYSTEM_ERROR_NONE);
        EXPECT_EQ(m.registry.GetDword(RegRoot::LocalMachine, MACHINE_KEY, L"ConsoleProcessId"), 7002u);
        EXPECT_EQ(m.registry.GetQword(RegRoot::LocalMachine, MACHINE_KEY, L"ConsoleStarted"), 200u);
        EXPECT_EQ(m.Holder(RegRoot::LocalMachine, MACHINE_KEY), m.host.self.id);
        // Has to be set before Release(), which asks this process whether the key may go. Console
        // 7001 is never registered and plays no part, since the key no longer names it.
        m.host.processes[7002] = Answering(last, 200);
        EXPECT_EQ(lock.Release(), SYSTEM_ERROR_NONE);
        // One that refuses to be asked keeps the key, as one that cannot be told did: the next run
        // judges it.
        EXPECT_EQ(m.registry.HasKey(RegRoot::LocalMachine, MACHINE_KEY), last != Answer::Ends);
        // The handle is closed even where the key stays behind for a console that still works; the
        // key outlives the lock, the handle does not.
        EXPECT_EQ(m.registry.OpenHandles(), 0u);
        EXPECT_EQ(lock.Release(), SYSTEM_ERROR_NONE) << "once only";

        // What the next run, elevated, then finds.
        m.host.self = {4343, 133'000'000'200'000'000ULL};
        MachineLock next(m.registry, m.host);
        const MachineClaim claim = next.Claim();
        EXPECT_EQ(claim.state, last == Answer::Runs ? MachineClaim::State::ConsoleWorking : MachineClaim::State::Taken);
        EXPECT_EQ(claim.tookOver, last == Answer::Refuses);
    }
}

// Two runs that find the same stale key: exactly one goes on.
TEST(MachineLock, TwoRunsThatFindTheSameStaleKeyGoOnOnce)
{
    Machine m;
    m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {});
    // The second run has its own host but works on the same registry. It copies the process list,
    // so both find the planted key stale for the same reason.
    FakeHost otherHost;
    otherHost.self = {5151, 999};
    otherHost.processes = m.host.processes;
    MachineLock mine(m.registry, m.host);
    MachineLock theirs(m.registry, otherHost);
    // Stays empty if the hook never runs, which the assertion after the claim catches; without it
    // the race would not have been tested.
    std::optional<MachineClaim> theirClaim;
    // They delete and make it again just before this run deletes through its stale handle.
    m.registry.beforeDelete = [&] {
        // A complete claim runs inside the other run's delete. It deletes the stale key itself, so
        // the hook must fire only once or it would call itself again.
        theirClaim = theirs.Claim();
        // Makes the winner visible to this run's host, with the start 999 that its key names.
        // Without this entry the new key would look stale and both runs would go on.
        m.host.processes[5151] = {999, ProcessState::Running};
    };
    const MachineClaim myClaim = mine.Claim();
    ASSERT_TRUE(theirClaim);
    EXPECT_EQ(theirClaim->state, MachineClaim::State::Taken);
    EXPECT_EQ(myClaim.state, MachineClaim::State::RunWorking);
    EXPECT_EQ(m.Holder(RegRoot::LocalMachine, MACHINE_KEY), 5151u);
}

// A run that cannot read its own creation time names nothing in the key it took: by its id alone
// a later process given that id would hold the machine. The key then counts as held while it
// is young, and as left behind once it is ten seconds old.
TEST(MachineLock, ARunThatCannotTellItsOwnStartNamesNothingAndSaysWhy)
{
    Machine m;
    // Fixes the write time given to the new key, so that the ages of 5 s and 11 s used below are
    // exact.
    m.registry.writeClock = m.host.fileTimeNow;
    m.host.selfTimeFailure = {L"GetProcessTimes", ERROR_ACCESS_DENIED_CODE};
    MachineLock mine(m.registry, m.host);
    const MachineClaim claim = mine.Claim();
    EXPECT_EQ(claim.state, MachineClaim::State::Taken);
    // The claim still succeeds: failing to record the name is reported beside the state and does
    // not undo it.
    EXPECT_EQ(claim.recordFailure, (SystemFailure{L"GetProcessTimes", ERROR_ACCESS_DENIED_CODE}));
    EXPECT_FALSE(m.Holder(RegRoot::LocalMachine, MACHINE_KEY));
    EXPECT_FALSE(m.registry.GetQword(RegRoot::LocalMachine, MACHINE_KEY, L"ProcessStarted"));

    // The order matters. The claim at 5 s must leave the key alone, so that the one at 11 s meets
    // the same key; that one takes it over, although the first lock is still open.
    for (const auto& [age, state] :
         {std::pair{5 * SECOND, MachineClaim::State::RunWorking}, std::pair{11 * SECOND, MachineClaim::State::Taken}}) {
        FakeHost other;
        other.self = {5151, 999};
        other.fileTimeNow = m.host.fileTimeNow + age;
        MachineLock theirs(m.registry, other);
        EXPECT_EQ(theirs.Claim().state, state) << age / SECOND << " s later";
    }
}

// The rule that tells from the platform's answers whether a process has ended.
TEST(ProcessState, IsJudgedFromWhatThePlatformAnswered)
{
    using W = ProcessFacts::Watch;
    using P = ProcessState;
    constexpr ProcessMark ASKED{OTHER_RUN, RUN_STARTED};
    struct Case {
        const char* name;
        // In order: the error from opening the process (0 when it opened), the creation time if it
        // could be read, and how the watch on it ended.
        ProcessFacts facts;
        P standard;  // asked by a run that is not elevated
        P elevated;
    };
    // The rows fix which fact wins. A different start means ended, whatever the watch says: asked
    // for 555 and finding 554, a watch that timed out concerns another process. A signalled watch
    // means ended even without a start time. Elevation changes the verdict only for access denied.
    const Case cases[] = {
        {"no process has the id", {87, std::nullopt, W::Skipped}, P::Ended, P::Ended},
        {"access denied", {5, std::nullopt, W::Skipped}, P::CannotTell, P::Refused},
        {"it cannot be opened for another reason", {1450, std::nullopt, W::Skipped}, P::CannotTell, P::CannotTell},
        {"its id names another start", {0, RUN_STARTED + 1, W::Skipped}, P::Ended, P::Ended},
        {"another start, even while that one runs", {0, RUN_STARTED - 1, W::TimedOut}, P::Ended, P::Ended},
        {"it ended (signalled)", {0, RUN_STARTED, W::Signalled}, P::Ended, P::Ended},
        {"it runs for the whole watch", {0, RUN_STARTED, W::TimedOut}, P::Running, P::Running},
        {"it runs, its creation time unreadable", {0, std::nullopt, W::TimedOut}, P::CannotTell, P::CannotTell},
        {"it ended, its creation time unreadable", {0, std::nullopt, W::Signalled}, P::Ended, P::Ended},
        {"the watch failed", {0, RUN_STARTED, W::Failed}, P::CannotTell, P::CannotTell},
        {"opened, never watched", {0, RUN_STARTED, W::Skipped}, P::CannotTell, P::CannotTell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeProcess(ASKED, c.facts, false), c.standard);
        EXPECT_EQ(JudgeProcess(ASKED, c.facts, true), c.elevated);
    }
}

// Each process that refused the elevated run is named with its error; the right to open every
// process is enabled while the key's processes are asked, and set back before any console starts.
TEST(MachineLock, NamesWhatRefusedAndOpensProcessesOnlyWhileAsking)
{
    using Refusals = std::vector<std::pair<bool, std::uint32_t>>;  // console?, id
    struct Case {
        const char* name;
        std::optional<Answer> run;
        std::optional<Answer> console;
        Refusals refused;
    };
    const Case cases[] = {
        {"its run refuses", Answer::Refuses, {}, {{false, OTHER_RUN}}},
        {"its console refuses, its run ended", Answer::Ends, Answer::Refuses, {{true, OTHER_CONSOLE}}},
        {"both refuse", Answer::Refuses, Answer::Refuses, {{false, OTHER_RUN}, {true, OTHER_CONSOLE}}},
    };
    for (const Case& c : cases) {
        for (const bool enabledBefore : {false, true}) {
            // Shows the starting state in a failure message, since each row runs twice.
            SCOPED_TRACE(std::string(c.name) + (enabledBefore ? ", enabled before (SYSTEM)" : ""));
            Machine m;
            // Sets whether the right is already on before the claim. Running both ways tells apart
            // a claim that restores the earlier state from one that simply switches the right off.
            m.host.processOpening = enabledBefore;
            m.Plant(RegRoot::LocalMachine, MACHINE_KEY, c.run, c.console);
            MachineLock lock(m.registry, m.host);
            const MachineClaim claim = lock.Claim();
            EXPECT_EQ(claim.state, MachineClaim::State::Taken);
            EXPECT_TRUE(claim.tookOver);
            Refusals named;
            for (const MachineClaim::Refusal& refusal : claim.refusals) {
                named.emplace_back(refusal.console, refusal.id);
                EXPECT_EQ(refusal.error, ERROR_ACCESS_DENIED_CODE);
            }
            // The run comes before its console, so the order of the two entries counts in the row
            // where both refuse.
            EXPECT_EQ(named, c.refused);
            EXPECT_EQ(claim.restoreError, SYSTEM_ERROR_NONE);
            // Without this check the loop below would pass when no process had been asked at all.
            ASSERT_FALSE(m.host.processQueries.empty());
            for (const FakeHost::ProcessQuery& query : m.host.processQueries)
                EXPECT_TRUE(query.processOpening) << query.id;
            EXPECT_EQ(m.host.processOpening, enabledBefore) << "as it was";
        }
    }

    // A token that does not hold the right: asked all the same, by the same rule.
    Machine m;
    // Enabling the right cannot work here. The claim must not give up for that reason: the run is
    // still asked, its refusal is recorded and the key is taken over.
    m.host.holdsProcessOpening = false;
    m.Plant(RegRoot::LocalMachine, MACHINE_KEY, Answer::Refuses, {});
    MachineLock lock(m.registry, m.host);
    const MachineClaim claim = lock.Claim();
    EXPECT_EQ(claim.state, MachineClaim::State::Taken);
    EXPECT_EQ(claim.refusals.size(), 1u);
    EXPECT_FALSE(m.host.processOpening);
}
