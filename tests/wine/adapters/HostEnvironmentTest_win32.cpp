/*
 * Checks Win32HostEnvironment against the platform it runs on: paths, command line, log file,
 * private folders, clock, and the state and rights of processes. Expected values come from direct
 * Win32 calls or the test support, not from the adapter itself. The process tests start
 * adapterchild in its "hold" mode, wait for its named event and then ask after it by id and
 * creation time. The working directory and the debug privilege belong to the whole test process,
 * so the tests that change them put them back. The folder tests remove what they made before they
 * check most of their results, so that a failed check leaves little behind.
 */
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "common/SystemFailure.h"
#include "common/Text.h"
#include "env/HostEnvironment_win32.h"
#include "env/ObjectSecurity_win32.h"
#include "tests/wine/adapters/TestSupport_win32.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {
namespace {

// The length check comes first because text.size() - tail.size() is unsigned and would wrap for a
// longer tail. With 10 characters of text and 4 of tail, positions 6 to 9 are compared. An empty
// tail matches any text.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::towlower(text[text.size() - tail.size() + i]) != std::towlower(tail[i]))
            return false;
    }
    return true;
}

// Restores the working directory a test changed.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() : m_saved(32768, L'\0')
    {
        // When the buffer is large enough the call returns the length without the terminating
        // null, so the resize leaves just the path. On failure it returns 0 and the saved path is
        // empty.
        m_saved.resize(GetCurrentDirectoryW(static_cast<DWORD>(m_saved.size()), m_saved.data()));
    }
    ~CurrentDirectoryGuard() { SetCurrentDirectoryW(m_saved.c_str()); }

private:
    std::wstring m_saved;
};

TEST(HostEnvironmentTest, CurrentDirectoryLongerThan260IsReadWhole)
{
    // Declared first, so it is destroyed last and restores the directory however the test ends.
    CurrentDirectoryGuard guard;
    // Built with the \\?\ form, which has no 260-character limit.
    std::wstring folder = test::TempFolderForTest() + test::UniqueName(L"LibrantoLongCwd");
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    const std::wstring top = folder;
    // Each round makes one level, since CreateDirectoryW needs the parent to exist. A path of 60
    // characters grows by 31 and the two digits of its own length, to 93; the loop ends once it is
    // longer than 300.
    while (folder.size() <= 300) {
        folder += L"\\level-with-a-fairly-long-name-" + std::to_wstring(folder.size());
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }

    Win32HostEnvironment host;
    // The result is kept and asserted only after the cleanup, so that a refusal does not leave the
    // deep folders behind.
    const bool changed = SetCurrentDirectoryW(folder.c_str()) != FALSE;
    const std::wstring current = host.CurrentDirectory();
    // The process must leave the long folder before it is removed, as a current directory is in
    // use.
    SetCurrentDirectoryW(test::TempFolderForTest().c_str());
    // Removes from the deepest level upwards by cutting off the last name each time. The unique
    // top folder is the last one long enough to pass the check; the temporary folder above it is
    // shorter and stays.
    for (std::wstring path = folder; path.size() >= top.size(); path = path.substr(0, path.find_last_of(L'\\')))
        RemoveDirectoryW((L"\\\\?\\" + path).c_str());

    ASSERT_TRUE(changed);
    EXPECT_GT(current.size(), 260u);
    EXPECT_EQ(current, folder);
}

TEST(HostEnvironmentTest, TempPathIsThePlatformsWithItsTrailingBackslash)
{
    Win32HostEnvironment host;
    const std::wstring temp = host.TempPath();
    ASSERT_FALSE(temp.empty());
    // Names are appended to this path without a separator, as this file does with the test's own
    // temporary folder.
    EXPECT_EQ(temp.back(), L'\\');
    EXPECT_EQ(temp, test::TempFolderForTest());
}

TEST(HostEnvironmentTest, ModulePathIsThisProgram)
{
    Win32HostEnvironment host;
    const std::wstring path = host.ModulePath();
    EXPECT_TRUE(EndsWithNoCase(path, L"\\adapter_tests.exe"));
    EXPECT_EQ(path, test::ModulePathForTest());
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(HostEnvironmentTest, CommandLineArgumentsStartWithThisProgram)
{
    Win32HostEnvironment host;
    const auto arguments = host.CommandLineArguments();
    ASSERT_TRUE(arguments.has_value());
    ASSERT_FALSE(arguments->empty());
    const std::wstring& program = arguments->front();
    // The first argument is what the starter typed, which may lack both folder and extension.
    // Hence the two spellings and no leading backslash, unlike in the module path test.
    EXPECT_TRUE(EndsWithNoCase(program, L"adapter_tests.exe") || EndsWithNoCase(program, L"adapter_tests"));
}

TEST(HostEnvironmentTest, LogFileFoldersAreMadeCheckedAndTheFileWrittenThroughOneHandle)
{
    const std::wstring top = test::TempFolderForTest() + test::UniqueName(L"LibrantoLog");
    const std::wstring folder = top + L"\\first\\second";
    const std::wstring file = folder + L"\\Libranto.log";
    const std::wstring renamed = folder + L"\\renamed.log";
    const std::wstring second = folder + L"\\second-name.log";
    const std::wstring sddl = ProtectedFolderSddl(ReadTrustedAccounts().runAccountSid);
    // The results live outside the block so that they can be checked after the adapter is
    // destroyed: its handles would keep the files and folders below from being removed.
    std::optional<std::string> content;
    bool renameRefused = false;
    bool folderRenameRefused = false;
    LogFileFacts created;
    LogFileFacts existing;
    LogFileFacts createOnly;
    LogFileFacts twoNames;
    FolderFacts folderFacts;
    FolderFacts blocked;
    {
        Win32HostEnvironment host;
        EXPECT_FALSE(host.ReadFile(file).bytes.has_value());
        // Neither the folder nor its two parents exist yet; one call makes all three levels. It
        // has to come before OpenLogFile, which is given a bare name and opens it in the folder
        // held.
        folderFacts = host.HoldLogFolder(folder, sddl);
        created = host.OpenLogFile(L"Libranto.log", false);
        EXPECT_EQ(host.WriteLogFile("one\n"), 0u);
        // The length is passed because the text has a null in the middle: t, w, null, o and line
        // feed make 5 bytes. Without it the string would end after "tw".
        EXPECT_EQ(host.WriteLogFile(std::string("tw\0o\n", 5)), 0u);
        EXPECT_EQ(host.WriteLogFile(""), 0u);
        // Not shared for deleting: the name cannot be moved away while the run writes.
        renameRefused = !MoveFileW(file.c_str(), renamed.c_str());
        // Held without delete sharing: the folder cannot be moved away either.
        folderRenameRefused = !MoveFileW(folder.c_str(), (folder + L"-moved").c_str());
        {
            // A second run opens the same file and adds its line.
            Win32HostEnvironment other;
            // The first adapter still has folder and file open, so this also shows that its
            // handles let another writer in.
            EXPECT_EQ(other.HoldLogFolder(folder, L"").error, 0u);
            existing = other.OpenLogFile(L"Libranto.log", false);
            EXPECT_EQ(other.WriteLogFile("second run\n"), 0u);
            // With true an existing file is refused and not opened, which the checks below see as
            // ERROR_FILE_EXISTS.
            createOnly = other.OpenLogFile(L"Libranto.log", true);
        }
        // Written by the first adapter after the second one's line, and expected after it in the
        // file: a write must go to the current end, not to where this handle last stopped.
        EXPECT_EQ(host.WriteLogFile("three\n"), 0u);
        // Read while the log is still open for writing, so the two opens have to share with each
        // other.
        content = host.ReadFile(file).bytes;
        // A file standing where a folder is needed: nothing is made under it.
        blocked = host.HoldLogFolder(file + L"\\under-a-file", sddl);
        EXPECT_NE(host.OpenLogFile(L"Libranto.log", false).error, 0u) << "no folder is held after a failed one";
        host.CloseLogFile();
        EXPECT_NE(host.WriteLogFile("after\n"), 0u) << "nothing is written once the file is let go";
        // A hard link gives the same file a second name; opening it again must then report two
        // links.
        ASSERT_TRUE(CreateHardLinkW(second.c_str(), file.c_str(), nullptr));
        EXPECT_EQ(host.HoldLogFolder(folder, L"").error, 0u);
        twoNames = host.OpenLogFile(L"Libranto.log", false);
    }
    // Both names of the file go first, then the folders from the inside out, as only empty ones
    // can be removed. renamed.log exists only if the refused rename went through.
    DeleteFileW(second.c_str());
    DeleteFileW(file.c_str());
    DeleteFileW(renamed.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW((top + L"\\first").c_str());
    RemoveDirectoryW(top.c_str());

    EXPECT_EQ(folderFacts.error, 0u);
    EXPECT_TRUE(SamePath(folderFacts.finalPath, folder)) << folderFacts.finalPath;
    EXPECT_TRUE(SamePath(folderFacts.asked, folder)) << folderFacts.asked;
    EXPECT_FALSE(FindUntrustedAccess(folderFacts.security, ObjectLevel::Folder, ReadTrustedAccounts()).has_value())
        << "a folder made for the log is left to SYSTEM, Administrators and the run's account";
    EXPECT_TRUE(folderRenameRefused);
    EXPECT_EQ(created.opened, LogFileFacts::Opened::Created);
    EXPECT_EQ(existing.opened, LogFileFacts::Opened::Existing);
    // Both sets of facts were taken before the hard link was made, so one link is right for each.
    for (const LogFileFacts* facts : {&created, &existing}) {
        EXPECT_FALSE(facts->reparsePoint);
        EXPECT_EQ(facts->links, 1u);
        EXPECT_TRUE(SamePath(facts->finalPath, file)) << facts->finalPath;
        EXPECT_TRUE(SamePath(facts->asked, file)) << facts->asked;
        EXPECT_EQ(facts->ownerError, 0u);
        EXPECT_EQ(facts->ownerSid, ReadTrustedAccounts().runAccountSid);
    }
    EXPECT_EQ(createOnly.opened, LogFileFacts::Opened::NotCreated);
    EXPECT_EQ(createOnly.error, static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(renameRefused);
    ASSERT_TRUE(content.has_value());
    // The bytes add up to 4 + 5 + 11 + 6 = 26; the empty write added nothing. The length is given
    // because of the null inside.
    EXPECT_EQ(*content, std::string("one\ntw\0o\nsecond run\nthree\n", 26));
    EXPECT_NE(blocked.error, 0u);
    EXPECT_EQ(twoNames.opened, LogFileFacts::Opened::Existing);
    EXPECT_EQ(twoNames.links, 2u);
}

TEST(HostEnvironmentTest, PrivateFolderIsNewEachTimeAndRefusesAnExistingName)
{
    Win32HostEnvironment host;
    const std::wstring parent = test::TempFolderForTest() + test::UniqueName(L"LibrantoPrivate");
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
    const TrustedAccounts trusted = ReadTrustedAccounts();
    const PrivateFolder first = host.CreatePrivateFolder(parent, trusted.runAccountSid);
    const PrivateFolder second = host.CreatePrivateFolder(parent, trusted.runAccountSid);
    // The parent is missing here, and the failure must name the call that failed as well as its
    // code.
    const PrivateFolder nowhere = host.CreatePrivateFolder(parent + L"\\missing", trusted.runAccountSid);
    ObjectSecurity security;
    // Has to be read before the folder is removed. If the folder was not made, security keeps its
    // default and the first assertion below ends the test before it is used.
    if (!first.failure.Failed())
        security = host.FolderSecurity(first.path);
    RemoveDirectoryW(first.path.c_str());
    RemoveDirectoryW(second.path.c_str());
    RemoveDirectoryW(parent.c_str());

    ASSERT_FALSE(first.failure.Failed()) << SystemFailureWords(first.failure);
    ASSERT_FALSE(second.failure.Failed()) << SystemFailureWords(second.failure);
    EXPECT_EQ(nowhere.failure, (SystemFailure{L"CreateDirectoryW", ERROR_PATH_NOT_FOUND}));
    EXPECT_NE(first.path, second.path);
    // rfind with position 0 looks only at the start of the string, so this is a prefix check.
    EXPECT_EQ(first.path.rfind(parent + L"\\Libranto-", 0), 0u) << first.path;
    // One backslash, the 9 characters of "Libranto-" and a tail of 16 characters.
    EXPECT_EQ(first.path.size(), parent.size() + 1 + 9 + 16) << first.path;
    EXPECT_FALSE(FindUntrustedAccess(security, ObjectLevel::Folder, trusted).has_value())
        << "only SYSTEM, Administrators and the run's account";
}

TEST(HostEnvironmentTest, TimestampIsLocalTimeWithMilliseconds)
{
    Win32HostEnvironment host;
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const std::string stamp = host.Timestamp();
    // The pattern below has 23 characters and the loop indexes the stamp by it, so another length
    // has to end the test here.
    ASSERT_EQ(stamp.size(), 23u) << stamp;
    const std::string pattern = "dddd-dd-dd dd:dd:dd.ddd";
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'd')
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
        else
            EXPECT_EQ(stamp[i], pattern[i]) << stamp;
    }
    // Only year and month are compared with the clock read just before; the smaller parts could
    // change between the two reads.
    EXPECT_EQ(std::stoi(stamp.substr(0, 4)), before.wYear);
    EXPECT_EQ(std::stoi(stamp.substr(5, 2)), before.wMonth);
}

// A process is told by its id and creation time. A killed one that stays openable (this test
// holds its handle, as a UI driver or deployment agent might) has ended all the same.
TEST(HostEnvironmentTest, AProcessRunsUntilItEndsWhateverHandlesOthersHold)
{
    Win32HostEnvironment host;
    const OwnProcessMark own = host.OwnProcess();
    EXPECT_FALSE(own.failure.Failed()) << ToUtf8(SystemFailureWords(own.failure));
    const ProcessMark self = own.mark;
    EXPECT_EQ(self.id, GetCurrentProcessId());
    EXPECT_NE(self.started, 0u);
    EXPECT_EQ(host.QueryProcess(self, 0), ProcessState::Running);
    // Windows reuses process ids, so an id with another creation time stands for another process,
    // and the one asked about has ended.
    EXPECT_EQ(host.QueryProcess({self.id, self.started + 1}, 0), ProcessState::Ended) << "its id, another start";
    EXPECT_EQ(host.QueryProcess({0x7FFFFFF0, self.started}, 0), ProcessState::Ended) << "no such process";

    // adapterchild's "hold": it sets <name>_started, then waits for <name>_release.
    const std::wstring name = test::UniqueName(L"LibrantoQuery");
    // The events are made before the child starts, so it finds them by name. They are manual-reset
    // and start unset.
    const OwnedKernelObject started(CreateEventW(nullptr, TRUE, FALSE, (name + L"_started").c_str()));
    const OwnedKernelObject release(CreateEventW(nullptr, TRUE, FALSE, (name + L"_release").c_str()));
    const OwnedKernelObject done(CreateEventW(nullptr, TRUE, FALSE, (name + L"_done").c_str()));
    ASSERT_TRUE(started && release && done);
    std::wstring commandLine = L"\"" + test::ModuleFolderForTest() + L"\\adapterchild.exe\" hold " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info));
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    // The creation time is read through the test's own handle, so the mark does not depend on the
    // adapter being tested.
    ASSERT_TRUE(GetProcessTimes(info.hProcess, &created, &exited, &kernel, &user));
    ASSERT_EQ(WaitForSingleObject(started.Get(), 30000), WAIT_OBJECT_0);
    // Joins the two 32-bit halves of a FILETIME: high 1 and low 5 give 4294967301.
    const ProcessMark child{info.dwProcessId,
                            (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime};
    EXPECT_EQ(host.QueryProcess(child, 0), ProcessState::Running);
    EXPECT_EQ(host.QueryProcess(child, 200), ProcessState::Running) << "watched, still running";
    // TerminateProcess only starts the ending and returns, so the next query is given up to 2000
    // ms to see it happen.
    TerminateProcess(info.hProcess, 1);
    EXPECT_EQ(host.QueryProcess(child, 2000), ProcessState::Ended) << "ending within the watch";
    EXPECT_EQ(host.QueryProcess(child, 0), ProcessState::Ended) << "still openable through our handle";
    // Shows that an open that succeeds does not prove a process is running: the handle still held
    // keeps the ended process, and its id, in existence. That is why the handles are closed only
    // at the end.
    const HANDLE reopened = OpenProcess(SYNCHRONIZE, FALSE, child.id);
    EXPECT_NE(reopened, nullptr) << "as Windows and Wine keep it while a handle is held";
    if (reopened != nullptr)
        CloseHandle(reopened);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// adapterchild's "hold", started by this test: it runs until released or ended.
class HeldChild {
public:
    // A constructor has no result to return, so a step that fails leaves the mark empty and
    // Running() false. Tests must assert Running() before they use the mark or the handle.
    HeldChild() : m_name(test::UniqueName(L"LibrantoHeld"))
    {
        m_started.Reset(CreateEventW(nullptr, TRUE, FALSE, (m_name + L"_started").c_str()));
        m_release.Reset(CreateEventW(nullptr, TRUE, FALSE, (m_name + L"_release").c_str()));
        m_done.Reset(CreateEventW(nullptr, TRUE, FALSE, (m_name + L"_done").c_str()));
        std::wstring commandLine = L"\"" + test::ModuleFolderForTest() + L"\\adapterchild.exe\" hold " + m_name;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!m_started || !m_release || !m_done ||
            !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &info))
            return;
        // Owned from here on, so the destructor ends the child even when a later step fails.
        m_process.Reset(info.hProcess);
        CloseHandle(info.hThread);
        FILETIME created{};
        FILETIME exited{};
        FILETIME kernel{};
        FILETIME user{};
        if (GetProcessTimes(info.hProcess, &created, &exited, &kernel, &user))
            m_mark = {info.dwProcessId,
                      (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime};
        // A child that does not report in within 30 seconds counts as not started, but its handle
        // is kept so that it can still be ended.
        if (WaitForSingleObject(m_started.Get(), 30000) != WAIT_OBJECT_0)
            m_mark = {};
    }
    // Ends the child by force instead of setting the release event, and waits so that it is gone
    // before the test goes on. Does nothing when no process was started.
    ~HeldChild()
    {
        if (m_process) {
            TerminateProcess(m_process.Get(), 1);
            WaitForSingleObject(m_process.Get(), 30000);
        }
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    // Tells whether the start succeeded, not whether the child is running now: the mark stays set
    // after the child ends.
    bool Running() const { return m_mark.id != 0; }
    const ProcessMark& Mark() const { return m_mark; }
    // The handle CreateProcessW gave, with every access.
    HANDLE Process() const { return m_process.Get(); }

private:
    std::wstring m_name;
    OwnedKernelObject m_started;
    OwnedKernelObject m_release;
    OwnedKernelObject m_done;
    OwnedKernelObject m_process;
    ProcessMark m_mark;
};

// Whether SeDebugPrivilege is enabled in a process's token; nothing when the token does not hold it.
std::optional<bool> DebugPrivilegeEnabled(HANDLE process)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw))
        return std::nullopt;
    const OwnedKernelObject token(raw);
    LUID debug{};
    // The number behind a privilege name is assigned by the running system, so it is looked up and
    // not hard-coded.
    if (!LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug))
        return std::nullopt;
    DWORD size = 0;
    // The first call has no buffer and is expected to fail; it is made for the size it reports. A
    // size still 0 afterwards means the token could not be read.
    GetTokenInformation(token.Get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenPrivileges, buffer.data(), size, &size))
        return std::nullopt;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
        // Held but switched off gives false; not in the list at all gives nothing. The tests rely
        // on that difference.
        if (entry.Luid.LowPart == debug.LowPart && entry.Luid.HighPart == debug.HighPart)
            return (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return std::nullopt;
}

// The machine lock asks with the right to open every process enabled, and sets it back before a
// console starts: a child gets the token as it is at its start.
TEST(HostEnvironmentTest, TheRightToOpenEveryProcessIsSetAndSetBackAndAChildGetsItAsItIs)
{
    Win32HostEnvironment host;
    const std::optional<bool> before = DebugPrivilegeEnabled(GetCurrentProcess());
    // Wine's one account holds it, as an elevated administrator and SYSTEM do.
    ASSERT_TRUE(before.has_value());
    // Gives the test a known start: without it the wasEnabled check below would depend on how the
    // test process was started.
    static_cast<void>(host.SetProcessOpening(false));

    PrivilegeChange change = host.SetProcessOpening(true);
    EXPECT_EQ(change.error, SYSTEM_ERROR_NONE);
    EXPECT_FALSE(change.wasEnabled);
    // An empty optional does not equal true, so this also fails when the token lacks the
    // privilege.
    EXPECT_EQ(DebugPrivilegeEnabled(GetCurrentProcess()), true);
    {
        // In a block of its own so that this child has ended before the privilege changes again.
        HeldChild child;
        ASSERT_TRUE(child.Running());
        EXPECT_EQ(DebugPrivilegeEnabled(child.Process()), true) << "started while it is enabled";
    }
    change = host.SetProcessOpening(true);
    EXPECT_EQ(change.error, SYSTEM_ERROR_NONE);
    EXPECT_TRUE(change.wasEnabled) << "no change";

    change = host.SetProcessOpening(false);
    EXPECT_EQ(change.error, SYSTEM_ERROR_NONE);
    EXPECT_TRUE(change.wasEnabled);
    EXPECT_EQ(DebugPrivilegeEnabled(GetCurrentProcess()), false);
    {
        HeldChild child;
        ASSERT_TRUE(child.Running());
        EXPECT_EQ(DebugPrivilegeEnabled(child.Process()), false) << "started after it was set back";
    }
    static_cast<void>(host.SetProcessOpening(*before));
}

// A process that empties its own descriptor's access list cannot be asked after by another
// process: an elevated run takes it for another account's, a run that is not elevated cannot tell.
TEST(HostEnvironmentTest, AProcessWithAnEmptyAccessListRefusesToBeAsked)
{
    Win32HostEnvironment host;
    HeldChild child;
    ASSERT_TRUE(child.Running());
    EXPECT_EQ(host.QueryProcess(child.Mark(), 0, true), ProcessState::Running) << "before";

    // A list without entries lets nobody in, whereas no list at all would let everyone in. The
    // bare header is therefore all the room it needs.
    ACL empty{};
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    // Goes through the handle from CreateProcessW, which has the right to change the descriptor.
    // Access is checked when a handle is opened, so this one goes on working and the destructor
    // can still end the child.
    ASSERT_EQ(SetSecurityInfo(child.Process(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty,
                              nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ProcessFacts facts = host.AskProcess(child.Mark(), 0);
    EXPECT_EQ(facts.openError, SYSTEM_ERROR_ACCESS_DENIED);
    // The last argument alone decides between the two answers: the same refused open is Refused
    // with true and CannotTell with false.
    EXPECT_EQ(host.QueryProcess(child.Mark(), 0, true), ProcessState::Refused);
    EXPECT_EQ(host.QueryProcess(child.Mark(), 0, false), ProcessState::CannotTell);
    // The creation time cannot be read when the open is refused, so a wrong one gives Refused here
    // and not Ended, as it does for a process that can be opened.
    EXPECT_EQ(host.QueryProcess({child.Mark().id, child.Mark().started + 1}, 0, true), ProcessState::Refused)
        << "whatever start the key names";

    // Windows lets the right open it; Wine ignores the right, so only the rule above is shown here.
    const std::optional<bool> before = DebugPrivilegeEnabled(GetCurrentProcess());
    const PrivilegeChange change = host.SetProcessOpening(true);
    EXPECT_EQ(change.error, SYSTEM_ERROR_NONE);
    facts = host.AskProcess(child.Mark(), 0);
    EXPECT_EQ(facts.openError, SYSTEM_ERROR_ACCESS_DENIED) << "Wine: the right changes nothing";
    // Put back only when the token holds the privilege; otherwise there was no earlier setting to
    // return to.
    if (before)
        static_cast<void>(host.SetProcessOpening(*before));
}

}  // namespace
}  // namespace libranto
