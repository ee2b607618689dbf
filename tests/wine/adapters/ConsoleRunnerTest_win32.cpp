#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Paths.h"
#include "common/Text.h"
#include "console/ConsoleRunner_win32.h"
#include "env/FileSecurity_win32.h"
#include "env/HostEnvironment_win32.h"
#include "tests/wine/adapters/TestSupport_win32.h"

namespace libranto {
namespace {

constexpr DWORD TIME_LIMIT_MS = 30000;
constexpr UINT WM_TEST_PING = WM_APP + 1;

std::wstring ChildPath()
{
    return test::ModuleFolderForTest() + L"\\adapterchild.exe";
}

std::wstring ChildProgram()
{
    return L"\"" + ChildPath() + L"\"";
}

// The file held and read as the run holds it; not held: why.
ConsoleHold HoldOf(Win32FileSecurityApi& holder, const std::wstring& file)
{
    const ConsoleFileFacts facts = holder.HoldConsoleFile(file);
    if (facts.openError != ERROR_SUCCESS)
        return {ConsoleHold::State::NotHeld, facts.openError, {}};
    return {ConsoleHold::State::Held, ERROR_SUCCESS, {facts.finalPath, FolderOf(facts.finalPath), facts.identity}};
}

// adapterchild.exe, held for the whole test program as a run holds its console.
const ConsoleHold& HeldChild()
{
    static Win32FileSecurityApi holder;
    static const ConsoleHold hold = HoldOf(holder, ChildPath());
    return hold;
}

// A call of the held adapterchild.exe, named as it is.
ConsoleStart Start(std::wstring arguments)
{
    return {ChildProgram(), std::move(arguments), [] { return HeldChild(); }};
}

// The three events of adapterchild's "hold" mode: it sets started, waits for release,
// then sets done before it ends.
class HoldingChild {
public:
    HoldingChild() : m_name(test::UniqueName(L"LibrantoHold"))
    {
        m_started = CreateEventW(nullptr, TRUE, FALSE, (m_name + L"_started").c_str());
        m_release = CreateEventW(nullptr, TRUE, FALSE, (m_name + L"_release").c_str());
        m_done = CreateEventW(nullptr, TRUE, FALSE, (m_name + L"_done").c_str());
    }
    ~HoldingChild()
    {
        // Never leave a child waiting behind a failed test.
        SetEvent(m_release);
        if (m_mayBeRunning)
            WaitForSingleObject(m_done, TIME_LIMIT_MS);
        CloseHandle(m_started);
        CloseHandle(m_release);
        CloseHandle(m_done);
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    bool ready() const { return m_started && m_release && m_done; }
    std::wstring Arguments() const { return L"hold " + m_name; }
    // The arguments of a console that starts the held child as a child of its own.
    std::wstring TreeArguments() const { return L"tree " + m_name; }
    // It was ended from outside: nothing to wait for.
    void Ended() { m_mayBeRunning = false; }
    bool WaitStarted() const { return WaitForSingleObject(m_started, TIME_LIMIT_MS) == WAIT_OBJECT_0; }
    bool IsDone() const { return WaitForSingleObject(m_done, 0) == WAIT_OBJECT_0; }
    bool ReleaseAndWaitDone() const
    {
        SetEvent(m_release);
        return WaitForSingleObject(m_done, TIME_LIMIT_MS) == WAIT_OBJECT_0;
    }
    HANDLE release() const { return m_release; }
    HANDLE started() const { return m_started; }

private:
    std::wstring m_name;
    HANDLE m_started = nullptr;
    HANDLE m_release = nullptr;
    HANDLE m_done = nullptr;
    bool m_mayBeRunning = true;
};

// Makes sure this thread has a message queue, so that other threads can post to it, and
// that nothing is left in it from an earlier test.
void ResetMessageQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

bool QuitMessageQueued()
{
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

TEST(ConsoleRunnerTest, ReturnsTheChildsExitCodeAsSigned32Bit)
{
    struct Case {
        const wchar_t* status;
        int expected;
        bool inJob;
    };
    const Case cases[] = {{L"0", 0, false}, {L"16", 16, false}, {L"4294967294", -2, false}, {L"259", 259, false},
                          {L"0", 0, true},  {L"16", 16, true},  {L"4294967294", -2, true}};
    for (const Case& c : cases) {
        Win32ConsoleRunner runner;
        if (c.inJob) {
            ASSERT_EQ(runner.ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
        }
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        const ConsoleRun run =
            runner.RunConsole(Start(std::wstring(L"exit ") + c.status), SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
        EXPECT_EQ(run.exitCode, c.expected);
        EXPECT_FALSE(run.startFailure.Failed()) << SystemFailureWords(run.startFailure);
        EXPECT_EQ(run.jobError, 0u);
        EXPECT_EQ(run.exitCodeError, 0u);
        EXPECT_EQ(run.endError, 0u);
        EXPECT_FALSE(run.timedOut);
    }
}

// The console works in the held file's folder, given to it at its start: the run's own current
// directory stays as it is. A folder the start refuses (267) leaves it where the run is.
TEST(ConsoleRunnerTest, ChildStartsInTheHeldFilesFolderAndTheRunStaysWhereItIs)
{
    std::wstring saved(32768, L'\0');
    saved.resize(GetCurrentDirectoryW(static_cast<DWORD>(saved.size()), saved.data()));
    const std::wstring folder = test::TempFolderForTest() + test::UniqueName(L"LibrantoCwd");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    std::wstring current(32768, L'\0');
    current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
    ASSERT_EQ(HeldChild().state, ConsoleHold::State::Held);
    const HeldConsole child = HeldChild().console;
    struct Case {
        const char* name;
        std::wstring folder;
        std::wstring seen;
        std::uint32_t folderError;
    };
    const Case cases[] = {
        {"the held file's folder", child.folder, child.folder, 0},
        {"a folder that is not there", folder + L"\\gone", current, ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring out = test::TempFolderForTest() + test::UniqueName(L"LibrantoCwd") + L".txt";
        ConsoleHold hold = HeldChild();
        hold.console.folder = c.folder;
        Win32ConsoleRunner runner;
        const ConsoleRun run = runner.RunConsole({ChildProgram(), L"cwd \"" + out + L"\"", [hold] { return hold; }},
                                                 SHOW_WINDOW_SHOW, NO_CONSOLE_TIME_LIMIT);
        std::wstring after(32768, L'\0');
        after.resize(GetCurrentDirectoryW(static_cast<DWORD>(after.size()), after.data()));
        const std::wstring seen = test::ReadWideFile(out);
        DeleteFileW(out.c_str());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.startFailure.Failed()) << SystemFailureWords(run.startFailure);
        EXPECT_EQ(run.folderError, c.folderError);
        EXPECT_TRUE(EqualsNoCase(RemoveBackslash(seen), RemoveBackslash(c.seen))) << ToUtf8(seen);
        EXPECT_EQ(after, current) << "the run's own current directory changed";
    }
    SetCurrentDirectoryW(saved.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(ConsoleRunnerTest, CommandLineIsProgramBlankArgumentsUnchanged)
{
    const std::wstring out = test::TempFolderForTest() + test::UniqueName(L"LibrantoCmdline") + L".txt";
    const std::wstring arguments = L"cmdline \"" + out +
                                   L"\" -Oimportlibrary -N\"QX2020_Kintra ANSI\" -S -VUadmin -VPpass word "
                                   L"-DBP\"se\\\"cret\\\\\" trailing\"quote";
    Win32ConsoleRunner runner;
    const ConsoleRun run = runner.RunConsole(Start(arguments), SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    const std::wstring seen = test::ReadWideFile(out);
    DeleteFileW(out.c_str());

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(seen, ChildProgram() + L" " + arguments);
}

// The held file starts, whatever the command line's first element names: the child is handed the
// line byte for byte, its first element too.
TEST(ConsoleRunnerTest, TheHeldFileStartsWhateverTheCommandLineNames)
{
    const std::wstring out = test::TempFolderForTest() + test::UniqueName(L"LibrantoNamed") + L".txt";
    const std::wstring named = L"\"C:\\no-such-folder\\Lattice.ORVISConsole.exe\"";
    const std::wstring arguments = L"cmdline \"" + out + L"\" -Ob2bmigrate -S";
    Win32ConsoleRunner runner;
    const ConsoleRun run =
        runner.RunConsole({named, arguments, [] { return HeldChild(); }}, SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    const std::wstring seen = test::ReadWideFile(out);
    DeleteFileW(out.c_str());

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.startFailure.Failed()) << SystemFailureWords(run.startFailure);
    EXPECT_EQ(seen, named + L" " + arguments);
}

// A started image that is not the held file (here: the held file's identity stands for another
// file, a copy) is ended before it runs, every attempt, and the call fails as a start: -3.
TEST(ConsoleRunnerTest, AnImageThatIsNotTheHeldFileIsEndedBeforeItRuns)
{
    const std::wstring copy = test::TempFolderForTest() + test::UniqueName(L"LibrantoCopy") + L".exe";
    ASSERT_TRUE(CopyFileW(ChildPath().c_str(), copy.c_str(), TRUE));
    const std::wstring out = test::TempFolderForTest() + test::UniqueName(L"LibrantoImage") + L".txt";
    std::vector<ProcessMark> heard;
    {
        Win32FileSecurityApi holder;
        const ConsoleHold copyHold = HoldOf(holder, copy);
        ASSERT_EQ(copyHold.state, ConsoleHold::State::Held);
        ASSERT_NE(copyHold.console.identity, HeldChild().console.identity);
        ConsoleHold hold = HeldChild();
        hold.console.identity = copyHold.console.identity;
        Win32ConsoleRunner runner;
        ASSERT_EQ(runner.ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
        runner.OnConsoleStarted([&](const ProcessMark& mark) { heard.push_back(mark); });
        const ConsoleRun run = runner.RunConsole({ChildProgram(), L"cwd \"" + out + L"\"", [hold] { return hold; }},
                                                 SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
        EXPECT_EQ(run.exitCode, -3);
        EXPECT_EQ(run.startFailure, (SystemFailure{L"", 1006}));
        ASSERT_EQ(run.halted.size(), 3u);
        for (const HaltedConsole& halted : run.halted) {
            EXPECT_EQ(halted.cause, HaltedConsole::Cause::NotTheHeldFile);
            EXPECT_EQ(halted.error, 0u);
            EXPECT_EQ(halted.endError, 0u);
            // Wine names the image by the name it was started by.
            EXPECT_TRUE(EqualsNoCase(halted.image, HeldChild().console.finalPath)) << ToUtf8(halted.image);
        }
    }
    EXPECT_TRUE(heard.empty()) << "a halted console was named as started";
    EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES) << "the halted console ran";
    DeleteFileW(out.c_str());
    DeleteFileW(copy.c_str());
}

// A refused file starts nothing and is not asked for again.
TEST(ConsoleRunnerTest, ARefusedFileStartsNothing)
{
    int asked = 0;
    Win32ConsoleRunner runner;
    const ConsoleRun run = runner.RunConsole({ChildProgram(), L"exit 0",
                                              [&asked] {
                                                  ++asked;
                                                  return ConsoleHold{ConsoleHold::State::Refused, 0, {}};
                                              }},
                                             SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    EXPECT_TRUE(run.refused);
    EXPECT_EQ(run.exitCode, -3);
    EXPECT_EQ(asked, 1);
}

// The console is asked to show its window as the run says: hidden in quiet runs, shown otherwise.
TEST(ConsoleRunnerTest, ChildIsToldHowToShowItsWindow)
{
    struct Case {
        int showWindow;
        const wchar_t* seen;
    };
    const Case cases[] = {{SHOW_WINDOW_HIDE, L"1 0"}, {SHOW_WINDOW_SHOW, L"1 5"}};
    Win32ConsoleRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show window " << c.showWindow);
        const std::wstring out = test::TempFolderForTest() + test::UniqueName(L"LibrantoShow") + L".txt";
        const ConsoleRun run = runner.RunConsole(Start(L"show \"" + out + L"\""), c.showWindow, NO_CONSOLE_TIME_LIMIT);
        const std::wstring seen = test::ReadWideFile(out);
        DeleteFileW(out.c_str());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(seen, c.seen);
    }
}

// Counts the pings dispatched to it and releases the held child at the third.
struct PingWindow {
    int pings = 0;
    HANDLE releaseAt3 = nullptr;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_TEST_PING) {
            auto* self = reinterpret_cast<PingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self != nullptr && ++self->pings == 3)
                SetEvent(self->releaseAt3);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

TEST(ConsoleRunnerTest, MessagesPostedWhileTheChildRunsAreDispatched)
{
    ResetMessageQueue();
    HoldingChild child;
    ASSERT_TRUE(child.ready());

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PingWindow::Proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LibrantoAdapterTestPing";
    RegisterClassW(&windowClass);
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    PingWindow state;
    state.releaseAt3 = child.release();
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    // The child ends only after the runner has dispatched all three pings.
    std::thread poster([&] {
        if (child.WaitStarted()) {
            for (int i = 0; i < 3; ++i)
                PostMessageW(hwnd, WM_TEST_PING, 0, 0);
        }
    });
    Win32ConsoleRunner runner;
    const ConsoleRun run = runner.RunConsole(Start(child.Arguments()), SHOW_WINDOW_SHOW, NO_CONSOLE_TIME_LIMIT);
    poster.join();
    DestroyWindow(hwnd);

    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(state.pings, 3);
    EXPECT_TRUE(child.IsDone());
}

TEST(ConsoleRunnerTest, QuitPostedBeforeTheWaitEndsItWhileTheChildRuns)
{
    ResetMessageQueue();
    HoldingChild child;
    ASSERT_TRUE(child.ready());
    PostQuitMessage(0);

    Win32ConsoleRunner runner;
    const ConsoleRun run = runner.RunConsole(Start(child.Arguments()), SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);

    EXPECT_EQ(run.exitCode, 259);
    EXPECT_FALSE(QuitMessageQueued());
    EXPECT_TRUE(child.WaitStarted());
    EXPECT_FALSE(child.IsDone()) << "the runner must not end or outwait the child";
    EXPECT_TRUE(child.ReleaseAndWaitDone());
}

TEST(ConsoleRunnerTest, QuitPostedDuringTheWaitEndsItWhileTheChildRuns)
{
    ResetMessageQueue();
    HoldingChild child;
    ASSERT_TRUE(child.ready());
    const DWORD thisThread = GetCurrentThreadId();
    bool posted = false;
    std::thread poster([&] {
        if (child.WaitStarted())
            posted = PostThreadMessageW(thisThread, WM_QUIT, 0, 0) != FALSE;
    });

    Win32ConsoleRunner runner;
    const ConsoleRun run = runner.RunConsole(Start(child.Arguments()), SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    poster.join();

    ASSERT_TRUE(posted);
    EXPECT_EQ(run.exitCode, 259);
    EXPECT_FALSE(QuitMessageQueued());
    EXPECT_FALSE(child.IsDone()) << "the runner must not end or outwait the child";
    EXPECT_TRUE(child.ReleaseAndWaitDone());
}

TEST(ConsoleRunnerTest, ProgramThatCannotStartGivesMinus3AfterTheRetries)
{
    const std::wstring path = L"C:\\no-such-folder\\no-such-console.exe";
    Win32FileSecurityApi holder;
    Win32ConsoleRunner runner;
    const ULONGLONG start = GetTickCount64();
    const ConsoleRun run =
        runner.RunConsole({L"\"" + path + L"\"", L"-Ob2bmigrate -S", [&] { return HoldOf(holder, path); }},
                          SHOW_WINDOW_SHOW, NO_CONSOLE_TIME_LIMIT);
    const ULONGLONG elapsed = GetTickCount64() - start;

    EXPECT_EQ(run.exitCode, -3);
    // A missing folder: the platform's own error, not a text in the system's language.
    const std::uint32_t error = run.startFailure.error;
    EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
    EXPECT_EQ(run.startFailure.call, L"") << "no file held: no start was tried";
    // Two pauses of half a second between three attempts, and no more.
    EXPECT_GE(elapsed, 950u);
    EXPECT_LT(elapsed, 10000u);
}

// A held file that is no program: the start fails with the call that refused it named.
TEST(ConsoleRunnerTest, AHeldFileThatIsNoProgramNamesCreateProcessW)
{
    const std::wstring path = test::TempFolderForTest() + test::UniqueName(L"LibrantoNoProgram") + L".exe";
    {
        const OwnedFile made(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(static_cast<bool>(made));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(made.Get(), "not a program", 13, &written, nullptr));
    }
    ConsoleRun run;
    {
        Win32FileSecurityApi holder;
        Win32ConsoleRunner runner;
        run = runner.RunConsole({L"\"" + path + L"\"", L"-Ob2bmigrate -S", [&] { return HoldOf(holder, path); }},
                                SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    }
    DeleteFileW(path.c_str());

    EXPECT_EQ(run.exitCode, START_FAILED_CODE);
    EXPECT_EQ(run.startFailure.call, L"CreateProcessW");
    EXPECT_NE(run.startFailure.error, 0u);
}

// A console that appears while the runner waits to try again is started by the next attempt,
// and its answer is the call's answer. The program is put in place from a timer, whose tick
// can only be dispatched in the pause after the first attempt.
TEST(ConsoleRunnerTest, ProgramThatAppearsBeforeTheSecondAttemptRuns)
{
    ResetMessageQueue();
    static std::wstring source, target;
    source = test::ModuleFolderForTest() + L"\\adapterchild.exe";
    target = test::TempFolderForTest() + test::UniqueName(L"LibrantoLate") + L".exe";
    static bool copied = false;
    copied = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        if (!copied)
            copied = CopyFileW(source.c_str(), target.c_str(), TRUE) != FALSE;
    });
    ASSERT_NE(timer, 0u);
    ConsoleRun run;
    {
        // Each attempt holds the file afresh, as a run does with a console missing at its check.
        Win32FileSecurityApi holder;
        Win32ConsoleRunner runner;
        run = runner.RunConsole({L"\"" + target + L"\"", L"exit 16", [&] { return HoldOf(holder, target); }},
                                SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    }
    KillTimer(nullptr, timer);
    DeleteFileW(target.c_str());

    ASSERT_TRUE(copied);
    EXPECT_EQ(run.exitCode, 16);
    EXPECT_FALSE(run.startFailure.Failed()) << SystemFailureWords(run.startFailure);
}

// The pauses between attempts keep the thread's windows live: a timer's ticks are dispatched
// while the runner waits to try again.
TEST(ConsoleRunnerTest, PausesBetweenStartAttemptsDispatchMessages)
{
    ResetMessageQueue();
    static int ticks = 0;
    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    ASSERT_NE(timer, 0u);
    Win32FileSecurityApi holder;
    Win32ConsoleRunner runner;
    const std::wstring path = L"C:\\no-such-folder\\no-such-console.exe";
    const ConsoleRun run =
        runner.RunConsole({L"\"" + path + L"\"", L"-Ob2bmigrate -S", [&] { return HoldOf(holder, path); }},
                          SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
    const int during = ticks;
    KillTimer(nullptr, timer);

    EXPECT_EQ(run.exitCode, -3);
    // About twenty ticks fall into the two pauses; a blocking sleep dispatches none.
    EXPECT_GE(during, 5);
}

// A console that runs past the limit is ended with what it started: here a child of its own,
// which would otherwise set its done event as soon as it is released.
TEST(ConsoleRunnerTest, TheTimeLimitEndsTheConsoleAndEverythingItStarted)
{
    ResetMessageQueue();
    HoldingChild grandchild;
    ASSERT_TRUE(grandchild.ready());
    Win32ConsoleRunner runner;
    ASSERT_EQ(runner.ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
    const ULONGLONG start = GetTickCount64();
    const ConsoleRun run = runner.RunConsole(Start(grandchild.TreeArguments()), SHOW_WINDOW_HIDE, 2000);
    const ULONGLONG elapsed = GetTickCount64() - start;

    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1460);
    EXPECT_EQ(run.jobError, 0u);
    EXPECT_EQ(run.endError, 0u) << "the job was ended";
    EXPECT_EQ(run.exitCodeError, 0u);
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LT(elapsed, 15000u);
    EXPECT_TRUE(grandchild.WaitStarted()) << "the console's own child had started";
    SetEvent(grandchild.release());
    Sleep(2000);
    EXPECT_FALSE(grandchild.IsDone()) << "the console's child outlived the limit";
    grandchild.Ended();
}

// Outside a job the limit still ends the console, the console alone.
TEST(ConsoleRunnerTest, WithoutAJobTheTimeLimitEndsTheConsole)
{
    ResetMessageQueue();
    HoldingChild child;
    ASSERT_TRUE(child.ready());
    Win32ConsoleRunner runner;
    const ConsoleRun run = runner.RunConsole(Start(child.Arguments()), SHOW_WINDOW_HIDE, 1000);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1460);
    EXPECT_EQ(run.endError, 0u) << "the console was ended";
    EXPECT_EQ(run.exitCodeError, 0u);
    SetEvent(child.release());
    Sleep(1000);
    EXPECT_FALSE(child.IsDone());
    child.Ended();
}

TEST(ConsoleRunnerTest, AConsoleWithinTheLimitIsUntouched)
{
    Win32ConsoleRunner runner;
    ASSERT_EQ(runner.ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
    const ConsoleRun run = runner.RunConsole(Start(L"exit 24"), SHOW_WINDOW_HIDE, 20000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 24);
}

// Each run's job is its own and has no name: a second runner makes its own while the first one's
// console works. The listener hears of the console before it runs, by id and creation time.
TEST(ConsoleRunnerTest, EachRunnerHasAJobOfItsOwnAndNamesEachConsoleAsItStarts)
{
    ResetMessageQueue();
    HoldingChild child;
    ASSERT_TRUE(child.ready());
    auto first = std::make_unique<Win32ConsoleRunner>();
    ASSERT_EQ(first->ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
    std::vector<ProcessMark> heard;
    bool startedBeforeHeard = true;
    first->OnConsoleStarted([&](const ProcessMark& mark) {
        heard.push_back(mark);
        startedBeforeHeard = WaitForSingleObject(child.started(), 0) == WAIT_OBJECT_0;
    });
    ConsoleRun run;
    std::thread console([&] { run = first->RunConsole(Start(child.Arguments()), SHOW_WINDOW_HIDE, 0); });
    ASSERT_TRUE(child.WaitStarted());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(startedBeforeHeard) << "heard of before it ran";
    Win32HostEnvironment host;
    EXPECT_EQ(host.QueryProcess(heard[0], 0), ProcessState::Running);
    {
        Win32ConsoleRunner next;
        EXPECT_EQ(next.ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
        EXPECT_EQ(next.RunConsole(Start(L"exit 3"), SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT).jobError, 0u);
    }
    EXPECT_TRUE(child.ReleaseAndWaitDone());
    console.join();
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(host.QueryProcess(heard[0], 0), ProcessState::Ended);
}

// The console gets no handle of ours: an inheritable event that the console would set, were it
// handed on. The same probe started with inheritance on shows that it can see one.
TEST(ConsoleRunnerTest, TheConsoleInheritsNoHandle)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const OwnedKernelObject event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    const std::wstring arguments = L"setevent " + std::to_wstring(reinterpret_cast<std::uintptr_t>(event.Get()));
    for (const bool inJob : {false, true}) {
        Win32ConsoleRunner runner;
        if (inJob) {
            ASSERT_EQ(runner.ClaimConsoleJob().state, ConsoleJobClaim::State::Claimed);
        }
        const ConsoleRun run = runner.RunConsole(Start(arguments), SHOW_WINDOW_HIDE, NO_CONSOLE_TIME_LIMIT);
        EXPECT_FALSE(run.startFailure.Failed()) << SystemFailureWords(run.startFailure);
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "set from the console";
    }

    std::wstring commandLine = ChildProgram() + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info));
    WaitForSingleObject(info.hProcess, TIME_LIMIT_MS);
    DWORD code = 99;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0) << "the probe sees an inherited handle";
}

}  // namespace
}  // namespace libranto
