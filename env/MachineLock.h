// The machine lock: whether this run may work, decided from a volatile registry key that only
// administrators can make (HKEY_LOCAL_MACHINE\SOFTWARE\Velmora\ZBLibrary\Setup\Running). The key
// names the run that holds it and the console it started last, each by process id and
// creation time, so that a key left by a run that was killed or crashed is told from a live one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ProcessMark.h"
#include "common/SystemError.h"
#include "env/HostEnvironment.h"
#include "env/RegistryApi.h"

namespace libranto {

// How long a key that names no run yet counts as one being made (100 ns units).
inline constexpr std::uint64_t UNNAMED_KEY_GRACE = 10ULL * 10'000'000ULL;
// How long a console that still runs is watched before it counts as working: one that has just
// ended may still be ending.
inline constexpr std::uint32_t CONSOLE_SETTLE_MS = 2000;

struct MachineClaim {
    enum class State {
        Taken,           // this run holds the key
        RunWorking,      // another run holds it
        ConsoleWorking,  // the run that holds it has ended; the console it started still works
        Unavailable,     // no key could be made; the run goes on without one
    };
    State state = State::Unavailable;
    // Taken: the key was left by a run that ended without letting go (killed, crashed).
    bool tookOver = false;
    // Taken: the machine's key may not be written (not elevated), so this account's own key is
    // held; the machine's key was read first and names nothing that works.
    bool accountOnly = false;
    // Why the machine's key could not be made (accountOnly, Unavailable).
    std::uint32_t error = SYSTEM_ERROR_NONE;
    // Taken: why the run's own values could not be written into the key (its creation time
    // unread, or the write's error); a key without them is taken over once it is ten seconds old.
    SystemFailure recordFailure;
    // Taken over: the processes named in the key that refused this elevated run, which counts
    // them as ended: no run of ours and no console of one would.
    struct Refusal {
        bool console = false;  // named as the console, not the run
        std::uint32_t id = 0;
        std::uint32_t error = SYSTEM_ERROR_NONE;
    };
    std::vector<Refusal> refusals;
    // Why the right to open every process, enabled for the questions above, could not be set back
    // as it was before (the consoles would get it enabled).
    std::uint32_t restoreError = SYSTEM_ERROR_NONE;
    // What of a key could not be read while it was judged (a missing value is no failure): the
    // key, the value (empty: the key's last write time) and the platform's error. An unread
    // name counts as absent; an unread last write time counts the key as held.
    struct UnreadValue {
        std::wstring key;
        std::wstring value;
        std::uint32_t error = SYSTEM_ERROR_NONE;
    };
    std::vector<UnreadValue> unreadValues;
};

// What the keys say without taking either: whether a run, or a console an earlier run left
// working, holds the machine or this account.
struct MachineLook {
    enum class State { Free, RunWorking, ConsoleWorking };
    State state = State::Free;
    // Why a key that is there could not be opened (it counts as held), or what of it could not
    // be read.
    std::uint32_t error = SYSTEM_ERROR_NONE;
    std::vector<MachineClaim::UnreadValue> unreadValues;
};

class MachineLock {
public:
    MachineLock(RegistryApi& registry, HostEnvironment& host) : m_registry(registry), m_host(host) {}
    // Closes the key without deleting it: only Release lets go.
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // Makes the key, or finds who holds it. A key whose run and console have both ended is
    // deleted through its own handle and made again; when another run did the same in the
    // meantime, exactly one of them makes it and the other finds it held.
    [[nodiscard]] MachineClaim Claim();
    // Reads the machine's key and this account's without making, taking or deleting either: a
    // key left by a run that ended stays for the next real run to take over. A process that
    // may not be asked counts as working.
    [[nodiscard]] MachineLook Look();
    // Names the console that this run starts now in the key; the platform's error when it
    // could not be written. Nothing to do without a key.
    [[nodiscard]] std::uint32_t RecordConsole(const ProcessMark& console);
    // At the run's end: deletes the key, unless the last console still works (a run that ends
    // while its console runs leaves the key to mark that console). The platform's error when
    // the key could not be deleted.
    [[nodiscard]] std::uint32_t Release();

    // Where this run's key is, for the log: "HKEY_...\...\Running"; the machine's while the run
    // holds none.
    std::wstring Place() const;

private:
    enum class Verdict { Free, RunWorking, ConsoleWorking };
    MachineClaim ClaimWithProcessOpening();
    // Takes or judges the key below `parent`, which it closes.
    MachineClaim ClaimBelow(RegRoot root, RegHandle parent);
    // elevated: the run may write the machine's key (only administrators and SYSTEM may).
    Verdict Judge(RegHandle key, RegRoot root, bool elevated);
    bool Ended(const ProcessMark& process, std::uint32_t waitMs, bool elevated, bool console);
    // Names this run in the key it took.
    SystemFailure RecordRun();
    std::optional<ProcessMark> ReadMark(RegHandle key, RegRoot root, const wchar_t* idName, const wchar_t* startedName);
    // A value of the key below root could not be read (a missing one is no failure).
    void NoteUnread(RegRoot root, const wchar_t* value, std::uint32_t error);
    static std::wstring PlaceOf(RegRoot root);

    RegistryApi& m_registry;
    HostEnvironment& m_host;
    RegHandle m_key = NO_KEY;
    RegRoot m_root = RegRoot::LocalMachine;
    std::optional<ProcessMark> m_console;
    std::vector<MachineClaim::Refusal> m_refusals;
    std::vector<MachineClaim::UnreadValue> m_unread;
};

}  // namespace libranto
