// The development server's settings: its configuration ("devserver.ini" beside the console)
// and the scripting of test runs (environment variables, or "devserver-test.ini" beside the
// console for runs that cannot pass an environment).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

inline constexpr const wchar_t* CONFIG_FILE_NAME = L"devserver.ini";
inline constexpr const wchar_t* TEST_CONFIG_FILE_NAME = L"devserver-test.ini";

struct ServerConfig {
    std::wstring adminUser = L"administrator";
    // No built-in administrator password: without one in the configuration, -VU/-VP sign-on
    // is refused and only Windows sign-on (-WA) gets in.
    std::optional<std::wstring> adminPassword;
    bool allowWindowsSignOn = true;
    std::wstring dbUser = L"sa";
    std::wstring dbPassword = L"HarborLightsX@73914";
    std::wstring dataFolder;  // empty: the host's default data folder
};

// Reads [Server] AdministratorUser, AdministratorPassword, AllowWindowsSignOn (0/1),
// [Database] User, Password and [Store] DataFolder; what is missing keeps its default.
ServerConfig ParseServerConfig(const std::string& iniUtf8);

// One scripted answer: an exit code, or a crash by access violation.
struct ForcedAnswer {
    bool crash = false;
    int code = 0;
};

// "operation=answer" for every call of that operation, "operation#n=answer" for its n-th call
// (counted from 1), "*" for any operation ("*#n" is the n-th call of all). The answer is a
// number or "crash". The most specific line wins: op#n, op, *#n, *.
class ForcedAnswers {
public:
    // Empty text on success, else the first line that is wrong (nothing is kept then).
    std::wstring Parse(const std::string& utf8);
    std::optional<ForcedAnswer> Find(const std::wstring& operation, long long operationCall, long long call) const;

private:
    std::map<std::pair<std::wstring, long long>, ForcedAnswer> m_answers;  // call 0: every call
};

struct TestSettings {
    std::wstring answersPath;                  // DEVSERVER_ANSWERS / Answers
    std::wstring gatePath;                     // DEVSERVER_GATE / Gate
    std::vector<std::wstring> gateOperations;  // DEVSERVER_GATE_OPS / GateOps
    // DEVSERVER_CHILD_OPS / ChildOps: calls of these operations start a child process of their
    // own before the gate and wait for it after the gate, as a console that starts helpers does.
    std::vector<std::wstring> childOperations;
    long long gateTimeoutMs = 600000;  // DEVSERVER_GATE_TIMEOUT_MS / GateTimeoutMs
    long long delayMs = 0;             // DEVSERVER_DELAY_MS / DelayMs
    std::wstring journalPath;          // DEVSERVER_JOURNAL / Journal
    // DEVSERVER_JOURNAL_PASSWORDS / JournalPasswords = 1: the journal's argv keeps the -VP/-DBP
    // values, so a test can see that a hostile password arrived intact. Tests only: the log and
    // the journal's commandLine stay masked.
    bool journalPasswords = false;
    // DEVSERVER_SET_EVENT / SetEvent: a handle value (decimal) that each call sets as an event,
    // so that a test can see whether a handle of whoever started Libranto reached the console.
    std::wstring setEventHandle;
};

// A variable that is set and not empty wins over the same key in [Test] of the test INI.
// Bad numbers are reported in `problems` and leave the default.
TestSettings ResolveTestSettings(const std::function<std::optional<std::wstring>(const std::wstring&)>& environment,
                                 const std::string& testIniUtf8, std::vector<std::wstring>& problems);

}  // namespace devserver
