#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Fakes.h"
#include "env/MachineLock.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

constexpr const wchar_t* MACHINE_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running";
constexpr const wchar_t* ACCOUNT_KEY = L"Software\\Velmora\\ZBLibrary\\Running";
constexpr std::uint32_t OTHER_RUN = 9001;
constexpr std::uint32_t OTHER_CONSOLE = 9002;
constexpr std::uint64_t RUN_STARTED = 555;
constexpr std::uint64_t CONSOLE_STARTED = 666;
constexpr std::uint64_t SECOND = 10'000'000;

struct Machine {
    MemoryRegistry registry;
    FakeHost host;

    // A key as another run leaves it; its run and console in the states given (nothing: ended).
    void Plant(RegRoot root, const wchar_t* path, std::optional<ProcessState> run, std::optional<ProcessState> console,
               std::uint64_t age = 0)
    {
        registry.PlantRunningKey(root, path, OTHER_RUN, RUN_STARTED, host.fileTimeNow - age);
        if (run)
            host.processes[OTHER_RUN] = {RUN_STARTED, *run};
        if (console) {
            registry.SetRaw(
                root, path, L"ConsoleProcessId", REGTYPE_DWORD,
                {static_cast<std::uint8_t>(OTHER_CONSOLE & 0xFF), static_cast<std::uint8_t>(OTHER_CONSOLE >> 8), 0, 0});
            registry.SetQword(root, path, L"ConsoleStarted", CONSOLE_STARTED);
            host.processes[OTHER_CONSOLE] = {CONSOLE_STARTED, *console};
        }
    }
    std::optional<std::uint32_t> Holder(RegRoot root, const wchar_t* path) const
    {
        return registry.GetDword(root, path, L"ProcessId");
    }
};

}  // namespace

TEST(MachineLock, DecidesFromTheKeyAndTheProcessesItNames)
{
    using S = MachineClaim::State;
    struct Case {
        const char* name;
        std::function<void(Machine&)> prepare;
        S state;
        bool tookOver;
        // Who holds the machine's key afterwards (nothing: no key).
        std::optional<std::uint32_t> holder;
    };
    const Case cases[] = {
        {"no key", nullptr, S::Taken, false, 4242},
        {"held by a live run",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, ProcessState::Running, {}); }, S::RunWorking,
         false, OTHER_RUN},
        {"its run may not be asked (access denied)",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, ProcessState::CannotTell, {}); }, S::RunWorking,
         false, OTHER_RUN},
        {"a live console of an ended run",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, ProcessState::Running); }, S::ConsoleWorking,
         false, OTHER_RUN},
        {"a console that may not be asked",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, ProcessState::CannotTell); },
         S::ConsoleWorking, false, OTHER_RUN},
        {"a live run and its live console",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, ProcessState::Running, ProcessState::Running); },
         S::RunWorking, false, OTHER_RUN},
        {"stale: run and console ended",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, ProcessState::Ended, ProcessState::Ended); },
         S::Taken, true, 4242},
        {"stale: its run's id now names another process",
         [](Machine& m) {
             m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {});
             m.host.processes[OTHER_RUN] = {RUN_STARTED + 1, ProcessState::Running};
         },
         S::Taken, true, 4242},
        {"no ProcessId, written 5 s ago",
         [](Machine& m) {
             m.registry.PlantRunningKey(RegRoot::LocalMachine, MACHINE_KEY, {}, 0, m.host.fileTimeNow - 5 * SECOND);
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
             m.registry.beforeDelete = [&m] {
                 m.registry.DeleteKey(RegRoot::LocalMachine, MACHINE_KEY);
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
            MachineLock lock(m.registry, m.host);
            claim = lock.Claim();
            EXPECT_EQ(claim->state, c.state);
            EXPECT_EQ(claim->tookOver, c.tookOver);
            EXPECT_FALSE(claim->accountOnly);
            EXPECT_EQ(m.Holder(RegRoot::LocalMachine, MACHINE_KEY), c.holder);
            if (c.state == S::Taken) {
                EXPECT_TRUE(m.registry.IsVolatile(RegRoot::LocalMachine, MACHINE_KEY));
                EXPECT_EQ(m.registry.GetQword(RegRoot::LocalMachine, MACHINE_KEY, L"ProcessStarted"),
                          m.host.self.started);
                EXPECT_FALSE(m.registry.Get(RegRoot::LocalMachine, MACHINE_KEY, L"ConsoleProcessId"))
                    << "nothing of the run taken over";
                EXPECT_EQ(m.registry.OpenHandles(), 1u) << "only the held key";
            } else {
                EXPECT_EQ(m.registry.OpenHandles(), 0u);
            }
            EXPECT_FALSE(m.registry.HasKey(RegRoot::CurrentUser, ACCOUNT_KEY));
        }
        EXPECT_EQ(m.registry.OpenHandles(), 0u);
        EXPECT_EQ(m.registry.badCloses, 0);
    }
}

// A console that still runs is watched for a moment (it may be ending); a run is not.
TEST(MachineLock, WatchesALiveConsoleBeforeCallingTheMachineBusy)
{
    Machine m;
    m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, ProcessState::Running);
    MachineLock lock(m.registry, m.host);
    EXPECT_EQ(lock.Claim().state, MachineClaim::State::ConsoleWorking);
    ASSERT_EQ(m.host.processQueries.size(), 2u);
    EXPECT_EQ(m.host.processQueries[0].id, OTHER_RUN);
    EXPECT_EQ(m.host.processQueries[0].waitMs, 0u);
    EXPECT_EQ(m.host.processQueries[1].id, OTHER_CONSOLE);
    EXPECT_EQ(m.host.processQueries[1].waitMs, CONSOLE_SETTLE_MS);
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
    };
    const Case cases[] = {
        {"no machine key", nullptr, S::Taken, false, true},
        {"an elevated run works",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, ProcessState::Running, {}); }, S::RunWorking,
         false, false},
        {"an elevated run's console works",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, ProcessState::Running); }, S::ConsoleWorking,
         false, false},
        {"the machine's key is stale: left as it is",
         [](Machine& m) { m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {}); }, S::Taken, false, true},
        {"another run of this account works",
         [](Machine& m) { m.Plant(RegRoot::CurrentUser, ACCOUNT_KEY, ProcessState::Running, {}); }, S::RunWorking,
         false, false},
        {"this account's key is stale", [](Machine& m) { m.Plant(RegRoot::CurrentUser, ACCOUNT_KEY, {}, {}); },
         S::Taken, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.registry.failCreateMachine = true;
        if (c.prepare)
            c.prepare(m);
        const bool machineKeyBefore = m.registry.HasKey(RegRoot::LocalMachine, MACHINE_KEY);
        MachineLock lock(m.registry, m.host);
        const MachineClaim claim = lock.Claim();
        EXPECT_EQ(claim.state, c.state);
        EXPECT_EQ(claim.tookOver, c.tookOver);
        EXPECT_EQ(claim.accountOnly, c.state == S::Taken);
        EXPECT_EQ(m.registry.HasKey(RegRoot::LocalMachine, MACHINE_KEY), machineKeyBefore) << "never written";
        if (c.accountKeyHeld) {
            EXPECT_EQ(claim.error, ERROR_ACCESS_DENIED_CODE);
            EXPECT_EQ(m.Holder(RegRoot::CurrentUser, ACCOUNT_KEY), m.host.self.id);
            EXPECT_TRUE(m.registry.IsVolatile(RegRoot::CurrentUser, ACCOUNT_KEY));
            EXPECT_FALSE(m.registry.IsVolatile(RegRoot::CurrentUser, L"Software\\Velmora\\ZBLibrary"));
            EXPECT_EQ(lock.Place(), L"HKEY_CURRENT_USER\\Software\\Velmora\\ZBLibrary\\Running");
        } else {
            EXPECT_NE(m.Holder(RegRoot::CurrentUser, ACCOUNT_KEY), m.host.self.id);
        }
    }
}

TEST(MachineLock, NamesEachConsoleAndLetsGoUnlessTheLastOneStillWorks)
{
    for (const ProcessState last : {ProcessState::Ended, ProcessState::Running, ProcessState::CannotTell}) {
        SCOPED_TRACE(static_cast<int>(last));
        Machine m;
        MachineLock lock(m.registry, m.host);
        ASSERT_EQ(lock.Claim().state, MachineClaim::State::Taken);
        EXPECT_EQ(lock.RecordConsole({7001, 100}), SYSTEM_ERROR_NONE);
        EXPECT_EQ(lock.RecordConsole({7002, 200}), SYSTEM_ERROR_NONE);
        EXPECT_EQ(m.registry.GetDword(RegRoot::LocalMachine, MACHINE_KEY, L"ConsoleProcessId"), 7002u);
        EXPECT_EQ(m.registry.GetQword(RegRoot::LocalMachine, MACHINE_KEY, L"ConsoleStarted"), 200u);
        EXPECT_EQ(m.Holder(RegRoot::LocalMachine, MACHINE_KEY), m.host.self.id);
        m.host.processes[7002] = {200, last};
        EXPECT_EQ(lock.Release(), SYSTEM_ERROR_NONE);
        EXPECT_EQ(m.registry.HasKey(RegRoot::LocalMachine, MACHINE_KEY), last != ProcessState::Ended);
        EXPECT_EQ(m.registry.OpenHandles(), 0u);
        EXPECT_EQ(lock.Release(), SYSTEM_ERROR_NONE) << "once only";

        // What the next run then finds.
        MachineLock next(m.registry, m.host);
        EXPECT_EQ(next.Claim().state,
                  last == ProcessState::Ended ? MachineClaim::State::Taken : MachineClaim::State::ConsoleWorking);
    }
}

// Two runs that find the same stale key: exactly one goes on.
TEST(MachineLock, TwoRunsThatFindTheSameStaleKeyGoOnOnce)
{
    Machine m;
    m.Plant(RegRoot::LocalMachine, MACHINE_KEY, {}, {});
    FakeHost otherHost;
    otherHost.self = {5151, 999};
    otherHost.processes = m.host.processes;
    MachineLock mine(m.registry, m.host);
    MachineLock theirs(m.registry, otherHost);
    std::optional<MachineClaim> theirClaim;
    // They delete and make it again just before this run deletes through its stale handle.
    m.registry.beforeDelete = [&] {
        theirClaim = theirs.Claim();
        m.host.processes[5151] = {999, ProcessState::Running};
    };
    const MachineClaim myClaim = mine.Claim();
    ASSERT_TRUE(theirClaim);
    EXPECT_EQ(theirClaim->state, MachineClaim::State::Taken);
    EXPECT_EQ(myClaim.state, MachineClaim::State::RunWorking);
    EXPECT_EQ(m.Holder(RegRoot::LocalMachine, MACHINE_KEY), 5151u);
}
