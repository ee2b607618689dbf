#include "env/MachineLock.h"

#include <vector>

namespace libranto {

namespace {

// Only administrators may create keys below HKEY_LOCAL_MACHINE\SOFTWARE. Setup is made as an
// ordinary key first: made volatile in one call with Running, it could not hold LastRun.
constexpr const wchar_t* MACHINE_PARENT = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup";
// Outside Setup, whose ReturnCode must outlive a restart.
constexpr const wchar_t* ACCOUNT_PARENT = L"Software\\Velmora\\ZBLibrary";
constexpr const wchar_t* KEY_NAME = L"Running";

constexpr const wchar_t* RUN_ID = L"ProcessId";
constexpr const wchar_t* RUN_STARTED = L"ProcessStarted";
constexpr const wchar_t* CONSOLE_ID = L"ConsoleProcessId";
constexpr const wchar_t* CONSOLE_STARTED = L"ConsoleStarted";

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data)
{
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        value = (value << 8) | data[i];
    return value;
}

}  // namespace

MachineLock::~MachineLock()
{
    if (m_key != NO_KEY)
        m_registry.Close(m_key);
}

std::wstring MachineLock::Place() const
{
    return PlaceOf(m_root);
}

std::wstring MachineLock::PlaceOf(RegRoot root)
{
    return root == RegRoot::LocalMachine ? std::wstring(L"HKEY_LOCAL_MACHINE\\") + MACHINE_PARENT + L"\\" + KEY_NAME
                                         : std::wstring(L"HKEY_CURRENT_USER\\") + ACCOUNT_PARENT + L"\\" + KEY_NAME;
}

void MachineLock::NoteUnread(RegRoot root, const wchar_t* value, std::uint32_t error)
{
    if (error != SYSTEM_ERROR_NONE && error != SYSTEM_ERROR_FILE_NOT_FOUND)
        m_unread.push_back({PlaceOf(root), value, error});
}

MachineClaim MachineLock::Claim()
{
    // Only for the questions: a console gets the token as it is when it starts.
    const PrivilegeChange opening = m_host.SetProcessOpening(true);
    m_unread.clear();
    MachineClaim claim = ClaimWithProcessOpening();
    claim.unreadValues = m_unread;
    if (opening.error == SYSTEM_ERROR_NONE && !opening.wasEnabled)
        claim.restoreError = m_host.SetProcessOpening(false).error;
    return claim;
}

MachineLook MachineLock::Look()
{
    m_unread.clear();
    MachineLook look;
    for (const auto& [root, parent] :
         {std::pair{RegRoot::LocalMachine, MACHINE_PARENT}, std::pair{RegRoot::CurrentUser, ACCOUNT_PARENT}}) {
        const RegOpen key = m_registry.OpenForRead(root, std::wstring(parent) + L"\\" + KEY_NAME);
        if (key.error == SYSTEM_ERROR_FILE_NOT_FOUND)
            continue;
        if (key.error != SYSTEM_ERROR_NONE) {
            // A key that is there but cannot be read may name a run that works.
            look.state = MachineLook::State::RunWorking;
            look.error = key.error;
            break;
        }
        const Verdict verdict = Judge(key.key, root, false);
        m_registry.Close(key.key);
        if (verdict != Verdict::Free) {
            look.state = verdict == Verdict::ConsoleWorking ? MachineLook::State::ConsoleWorking
                                                            : MachineLook::State::RunWorking;
            break;
        }
    }
    look.unreadValues = m_unread;
    return look;
}

MachineClaim MachineLock::ClaimWithProcessOpening()
{
    const RegOpen parent = m_registry.OpenOrCreate(RegRoot::LocalMachine, MACHINE_PARENT);
    if (parent.error == SYSTEM_ERROR_NONE)
        return ClaimBelow(RegRoot::LocalMachine, parent.key);
    if (parent.error != SYSTEM_ERROR_ACCESS_DENIED)
        return {MachineClaim::State::Unavailable, false, false, parent.error};

    // Not elevated: every account may read the machine's key, and no run of ours goes on beside
    // what it names.
    const RegOpen machine =
        m_registry.OpenForRead(RegRoot::LocalMachine, std::wstring(MACHINE_PARENT) + L"\\" + KEY_NAME);
    if (machine.error == SYSTEM_ERROR_NONE) {
        // It cannot tell a process that refuses it from a run of ours: both count as working.
        const Verdict verdict = Judge(machine.key, RegRoot::LocalMachine, false);
        m_registry.Close(machine.key);
        if (verdict == Verdict::RunWorking)
            return {MachineClaim::State::RunWorking};
        if (verdict == Verdict::ConsoleWorking)
            return {MachineClaim::State::ConsoleWorking};
    } else if (machine.error != SYSTEM_ERROR_FILE_NOT_FOUND) {
        // A key that is there but cannot be read may name a run that works.
        return {MachineClaim::State::RunWorking, false, false, machine.error};
    }
    const RegOpen account = m_registry.OpenOrCreate(RegRoot::CurrentUser, ACCOUNT_PARENT);
    if (account.error != SYSTEM_ERROR_NONE)
        return {MachineClaim::State::Unavailable, false, false, account.error};
    MachineClaim claim = ClaimBelow(RegRoot::CurrentUser, account.key);
    if (claim.state == MachineClaim::State::Taken) {
        claim.accountOnly = true;
        claim.error = parent.error;
    }
    return claim;
}

MachineClaim MachineLock::ClaimBelow(RegRoot root, RegHandle parent)
{
    MachineClaim claim;
    // A second round only after this run deleted a stale key; what it finds then was made by
    // another run that went on.
    for (int round = 0; round < 2; ++round) {
        const RegCreate running = m_registry.CreateVolatileKey(parent, KEY_NAME);
        if (running.error != SYSTEM_ERROR_NONE) {
            claim = {MachineClaim::State::Unavailable, false, false, running.error};
            break;
        }
        if (running.created) {
            m_key = running.key;
            m_root = root;
            claim = {MachineClaim::State::Taken, round == 1, false, SYSTEM_ERROR_NONE};
            if (claim.tookOver)
                claim.refusals = m_refusals;
            claim.recordFailure = RecordRun();
            break;
        }
        const Verdict verdict =
            round == 0 ? Judge(running.key, root, root == RegRoot::LocalMachine) : Verdict::RunWorking;
        if (verdict != Verdict::Free) {
            m_registry.Close(running.key);
            claim = {verdict == Verdict::ConsoleWorking ? MachineClaim::State::ConsoleWorking
                                                        : MachineClaim::State::RunWorking};
            break;
        }
        // Through this key's own handle: when another run has already replaced it, the
        // deletion fails and that run holds the machine.
        const std::uint32_t deleted = m_registry.DeleteKey(running.key);
        m_registry.Close(running.key);
        if (deleted != SYSTEM_ERROR_NONE) {
            claim = {MachineClaim::State::RunWorking};
            break;
        }
    }
    m_registry.Close(parent);
    return claim;
}

MachineLock::Verdict MachineLock::Judge(RegHandle key, RegRoot root, bool elevated)
{
    m_refusals.clear();
    if (const std::optional<ProcessMark> run = ReadMark(key, root, RUN_ID, RUN_STARTED)) {
        if (!Ended(*run, 0, elevated, false))
            return Verdict::RunWorking;
    } else {
        // Its run ended between making the key and naming itself, or is about to name itself.
        std::uint64_t written = 0;
        if (const std::uint32_t error = m_registry.LastWriteTime(key, written)) {
            NoteUnread(root, L"", error);
            return Verdict::RunWorking;
        }
        const std::uint64_t now = m_host.SystemFileTime();
        if (now < written || now - written <= UNNAMED_KEY_GRACE)
            return Verdict::RunWorking;
    }
    if (const std::optional<ProcessMark> console = ReadMark(key, root, CONSOLE_ID, CONSOLE_STARTED)) {
        if (!Ended(*console, CONSOLE_SETTLE_MS, elevated, true))
            return Verdict::ConsoleWorking;
    }
    return Verdict::Free;
}

bool MachineLock::Ended(const ProcessMark& process, std::uint32_t waitMs, bool elevated, bool console)
{
    const ProcessFacts facts = m_host.AskProcess(process, waitMs);
    switch (JudgeProcess(process, facts, elevated)) {
    case ProcessState::Ended: return true;
    case ProcessState::Refused: m_refusals.push_back({console, process.id, facts.openError}); return true;
    // One that may not be asked counts as running: better a retry later than two runs at once.
    case ProcessState::Running:
    case ProcessState::CannotTell: break;
    }
    return false;
}

std::optional<ProcessMark> MachineLock::ReadMark(RegHandle key, RegRoot root, const wchar_t* idName,
                                                 const wchar_t* startedName)
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t error = m_registry.ReadValue(key, idName, type, data);
    NoteUnread(root, idName, error);
    if (error != SYSTEM_ERROR_NONE || type != REGTYPE_DWORD || data.size() != 4)
        return std::nullopt;
    ProcessMark mark;
    mark.id = static_cast<std::uint32_t>(LittleEndian(data));
    error = m_registry.ReadValue(key, startedName, type, data);
    NoteUnread(root, startedName, error);
    if (error != SYSTEM_ERROR_NONE || type != REGTYPE_QWORD || data.size() != 8)
        return std::nullopt;
    mark.started = LittleEndian(data);
    return mark;
}

SystemFailure MachineLock::RecordRun()
{
    const OwnProcessMark self = m_host.OwnProcess();
    // Named by its id alone, another process given that id later would hold the machine.
    if (self.failure.Failed())
        return self.failure;
    if (const std::uint32_t error = m_registry.WriteDword(m_key, RUN_ID, self.mark.id))
        return {L"", error};
    if (const std::uint32_t error = m_registry.WriteQword(m_key, RUN_STARTED, self.mark.started))
        return {L"", error};
    return {};
}

std::uint32_t MachineLock::RecordConsole(const ProcessMark& console)
{
    if (m_key == NO_KEY)
        return SYSTEM_ERROR_NONE;
    // The last console's values stay after it ended: an ended console reads as ended, and a
    // run killed while its console works leaves that console named.
    m_console = console;
    if (const std::uint32_t error = m_registry.WriteQword(m_key, CONSOLE_STARTED, console.started))
        return error;
    return m_registry.WriteDword(m_key, CONSOLE_ID, console.id);
}

std::uint32_t MachineLock::Release()
{
    if (m_key == NO_KEY)
        return SYSTEM_ERROR_NONE;
    std::uint32_t error = SYSTEM_ERROR_NONE;
    // Without the elevated rule: a console that refuses to be asked keeps the key, and the next
    // run, which judges it again, says so in its log.
    if (!m_console || Ended(*m_console, 0, false, true))
        error = m_registry.DeleteKey(m_key);
    m_registry.Close(m_key);
    m_key = NO_KEY;
    return error;
}

}  // namespace libranto
