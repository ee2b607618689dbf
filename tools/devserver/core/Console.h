// The development console's behaviour, free of the platform: one call from its command line
// to its answer, with the store, the log, the scripting and the journal. The Win32 entry point
// supplies a Host and turns the outcome into the exit code (or the scripted crash).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/devserver/core/CommandLine.h"
#include "tools/devserver/core/FileSystem.h"
#include "tools/devserver/core/Settings.h"

namespace devserver {

// Answers of the console contract, and the two of our own (any code outside the contract's
// list is read by callers as a failure).
inline constexpr int ANSWER_OK = 0;
inline constexpr int ANSWER_SIGN_ON_REFUSED = 1;
inline constexpr int ANSWER_BAD_COMMAND_LINE = 3;  // ours: unknown operation or malformed line
inline constexpr int ANSWER_STORE_UNUSABLE = 4;    // ours: the store cannot be read or written
inline constexpr int ANSWER_DB_SIGN_ON_REFUSED = 14;
inline constexpr int ANSWER_IMPORT_FAILED = 15;
inline constexpr int ANSWER_LIBRARY_EXISTS = 16;
inline constexpr std::int32_t ANSWER_CRASH = static_cast<std::int32_t>(0xC0000005u);  // access violation

inline constexpr const wchar_t* STORE_FILE_NAME = L"store.txt";
inline constexpr const wchar_t* CALLS_FILE_NAME = L"calls.txt";
inline constexpr const wchar_t* DEFAULT_LOG_NAME = L"devserver.log";

// What the console needs from its platform.
class Host {
public:
    virtual ~Host() = default;
    virtual std::wstring CommandLine() = 0;  // the raw line, program name first
    virtual std::wstring ProgramFolder() = 0;
    virtual std::wstring CurrentDirectory() = 0;
    virtual std::optional<std::wstring> Environment(const std::wstring& name) = 0;
    virtual std::wstring DefaultDataFolder() = 0;
    virtual FileSystem& Files() = 0;
    virtual std::int64_t NowSeconds() = 0;  // since 1970-01-01 UTC
    virtual std::uint64_t TickMs() = 0;     // monotonic
    virtual void SleepMs(unsigned milliseconds) = 0;
    // How the program that started the console asked it to show its window (SW_* code);
    // nothing when it did not say.
    virtual std::optional<int> ShowWindowCode() { return std::nullopt; }
    // Starts a copy of this program that only waits, lifetimeMs at most; false when it cannot.
    virtual bool StartWaitingChild(unsigned lifetimeMs)
    {
        static_cast<void>(lifetimeMs);
        return false;
    }
    // Waits until the child that StartWaitingChild started has ended.
    virtual void WaitForChild() {}
    // Sets the event that this handle value names in this process; false when it names none.
    virtual bool SetEventByHandle(const std::wstring& value)
    {
        static_cast<void>(value);
        return false;
    }
};

// The argument that makes the program such a waiting child, followed by its lifetime in ms.
inline constexpr const wchar_t* CHILD_MODE_ARGUMENT = L"--devserver-child";

// Runs one valid call against the configuration and the store at `storePath`: server sign-on
// (1), database sign-on for migratearkivemaster and importlibrary (14), then the operation.
// Appends to `notes` why it answered as it did; never a password.
int PerformOperation(const ConsoleCall& call, const ServerConfig& config, FileSystem& files,
                     const std::wstring& storePath, const std::wstring& now, std::vector<std::wstring>& notes);

struct ConsoleOutcome {
    int answer = 0;
    bool crash = false;  // the scripted access violation: the caller raises it
};

// One whole console run: settings, counters, gate, delay, scripted or real answer, the log
// named by -L (or the default log in the data folder), and the journal line.
ConsoleOutcome RunConsole(Host& host);

}  // namespace devserver
