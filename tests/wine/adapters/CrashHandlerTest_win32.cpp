#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/wine/adapters/TestSupport_win32.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {
namespace {

constexpr DWORD TIME_LIMIT_MS = 60000;
// What crashchild ends with, as the program does after a crash. Read here, by another Windows
// process, the status is whole; only `wine` hands its low 8 bits on to Linux (1603 & 0xFF = 67).
constexpr DWORD CRASH_EXIT_STATUS = 1603;
// When the runtime's own terminate ran instead: abort()'s status, and no line.
constexpr DWORD ABORT_EXIT_STATUS = 3;

struct ChildEnd {
    bool ended = false;
    DWORD exitStatus = 0;
    std::vector<std::string> lines;
};

std::string ReadBytes(const std::wstring& path)
{
    const OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (file && ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}

// Runs crashchild in mode; its log's lines, without their line ends.
ChildEnd RunCrashChild(const std::wstring& mode)
{
    ChildEnd end;
    const std::wstring log = test::TempFolderForTest() + test::UniqueName(L"LibrantoCrash") + L".log";
    std::wstring commandLine =
        L"\"" + test::ModuleFolderForTest() + L"\\crashchild.exe\" " + mode + L" \"" + log + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "crashchild not started: " << GetLastError();
        return end;
    }
    const OwnedKernelObject process(info.hProcess);
    const OwnedKernelObject thread(info.hThread);
    end.ended = WaitForSingleObject(process.Get(), TIME_LIMIT_MS) == WAIT_OBJECT_0;
    if (!end.ended) {
        // Left waiting: a box, a debugger or a deadlock. Ended here so that the next row runs.
        TerminateProcess(process.Get(), 255);
        WaitForSingleObject(process.Get(), TIME_LIMIT_MS);
    }
    GetExitCodeProcess(process.Get(), &end.exitStatus);
    const std::string bytes = ReadBytes(log);
    DeleteFileW(log.c_str());
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t next = bytes.find('\n', start);
        end.lines.push_back(bytes.substr(start, next == std::string::npos ? std::string::npos : next - start));
        start = next == std::string::npos ? bytes.size() : next + 1;
    }
    return end;
}

const std::string STAMP = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
const std::string CRASHED = "Run ends: failure, result code -4, exit status 1603: Libranto crashed: ";
// Where the filter saw it and the return addresses of the thread that threw.
const std::string WHERE = R"( at \S+\+0x[0-9A-F]+(; return addresses: \S+(, \S+)*)?)";

TEST(CrashHandlerTest, AThrowNoCatchTakesEndsWithTheCrashLineAndTheFailureStatus)
{
    struct Case {
        const wchar_t* mode;
        // The whole crash line; empty: none is written.
        std::string crashLine;
    };
    const Case cases[] = {
        // Under Wine the runtime hands these to terminate and never to the filter.
        {L"main", STAMP + CRASHED + R"(unhandled C\+\+ exception St9bad_alloc)"},
        {L"window", STAMP + CRASHED + R"(unhandled C\+\+ exception St13runtime_error)"},
        {L"static", STAMP + CRASHED + R"(unhandled C\+\+ exception St11logic_error)"},
        // On a thread of its own the throw reaches the filter with GCC's code.
        {L"thread", STAMP + CRASHED + R"(unhandled C\+\+ exception \(0x20474343\))" + WHERE},
        // Before the run has handed over its log there is nowhere to write.
        {L"nolog", ""},
    };
    for (const Case& c : cases) {
        const std::wstring mode = c.mode;
        SCOPED_TRACE(std::string(mode.begin(), mode.end()));
        const ChildEnd end = RunCrashChild(mode);
        EXPECT_TRUE(end.ended) << "crashchild was still running after " << TIME_LIMIT_MS << " ms";
        EXPECT_EQ(end.exitStatus, CRASH_EXIT_STATUS) << "the runtime's abort() ends with " << ABORT_EXIT_STATUS;
        // Each row is checked whole even when one before it failed.
        if (end.lines.empty()) {
            ADD_FAILURE() << "crashchild wrote nothing to its log";
            continue;
        }
        EXPECT_EQ(end.lines.front(), "started " + std::string(mode.begin(), mode.end()));
        std::vector<std::string> crashLines;
        for (const std::string& line : end.lines) {
            if (line.find("Libranto crashed") != std::string::npos)
                crashLines.push_back(line);
        }
        if (c.crashLine.empty()) {
            EXPECT_EQ(end.lines.size(), 1u);
            EXPECT_TRUE(crashLines.empty());
            continue;
        }
        EXPECT_EQ(crashLines.size(), 1u);
        EXPECT_EQ(end.lines.size(), 2u) << "the crash line is the last one";
        if (end.lines.size() < 2)
            continue;
        EXPECT_TRUE(std::regex_match(end.lines.back(), std::regex(c.crashLine))) << end.lines.back();
    }
}

}  // namespace
}  // namespace libranto
