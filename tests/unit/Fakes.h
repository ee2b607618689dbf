// One whole run of the program on a platform of fakes, each fake in a file of its own beside this one.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeCodes.h"
#include "FakeConsole.h"
#include "FakeFileSecurity.h"
#include "FakeHost.h"
#include "FakeInstaller.h"
#include "FakeUi.h"
#include "MemoryRegistry.h"
#include "TranslatedTexts.h"
#include "app/LibrantoApp.h"
#include "app/Platform.h"
#include "common/Text.h"
#include "deployment/DeploymentData.h"

namespace libranto::testing {

// A whole platform of fakes, with the server installed and located by default.
struct FakePlatform {
    MemoryRegistry registry;
    FakeInstaller installer;
    FakeHost host;
    FakeUi ui;
    FakeConsole console{host, ui};
    FakeFileSecurity security;
    Platform platform{registry, installer, host, ui, console, security};

    static constexpr const wchar_t* INSTALL_FOLDER = L"C:\\Program Files\\Velmora\\Server";

    FakePlatform()
    {
        registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM", L"CurVersion", L"12.0");
        registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"InstallLocation",
                           INSTALL_FOLDER);
        registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"Language", L"enu");
    }

    // The machine lock's key, as other runs leave it.
    static constexpr const wchar_t* RUNNING_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running";
    static constexpr std::uint32_t OTHER_RUN = 9001;
    static constexpr std::uint32_t OTHER_CONSOLE = 9002;
    // Another run holds the machine and works.
    void AnotherRunWorks()
    {
        host.processes[OTHER_RUN] = {555, ProcessState::Running};
        registry.PlantRunningKey(RegRoot::LocalMachine, RUNNING_KEY, OTHER_RUN, 555, host.fileTimeNow);
    }
    // A run that has ended (killed) left the key, and the console it started still works.
    void EarlierConsoleWorks()
    {
        registry.PlantRunningKey(RegRoot::LocalMachine, RUNNING_KEY, OTHER_RUN, 555, host.fileTimeNow);
        registry.SetRaw(
            RegRoot::LocalMachine, RUNNING_KEY, L"ConsoleProcessId", REGTYPE_DWORD,
            {static_cast<std::uint8_t>(OTHER_CONSOLE & 0xFF), static_cast<std::uint8_t>(OTHER_CONSOLE >> 8), 0, 0});
        registry.SetQword(RegRoot::LocalMachine, RUNNING_KEY, L"ConsoleStarted", 666);
        host.processes[OTHER_CONSOLE] = {666, ProcessState::Running};
    }

    std::optional<std::int32_t> StoredResult() const
    {
        auto v = registry.GetDword(RegRoot::CurrentUser, L"Software\\Velmora\\ZBLibrary\\Setup", L"ReturnCode");
        if (!v)
            return std::nullopt;
        return static_cast<std::int32_t>(*v);
    }
    std::string Log() const
    {
        auto it = host.files.find(L"C:\\Temp\\Libranto.log");
        return it == host.files.end() ? std::string() : it->second;
    }
};

// A console's answers to one operation, in turn; the last one repeats, and none means 0.
struct AnswersInTurn {
    AnswersInTurn() = default;
    // Implicit, so that a test writes an answer as 15, {1, 0} or a list it holds.
    AnswersInTurn(int only) : inTurn{only} {}
    AnswersInTurn(std::initializer_list<int> answers) : inTurn(answers) {}
    AnswersInTurn(std::vector<int> answers) : inTurn(std::move(answers)) {}
    std::vector<int> inTurn;
};

// What differs between the runs of AppRun.
struct RunOptions {
    // The installed server product and the state the installer reports; none when null.
    const wchar_t* serverProduct = g_serverProductCodes[0];
    int serverState = 5;
    // The server's "Language" value; none removes the value.
    std::optional<std::wstring> language = L"enu";
    // INSTALLSTANDARD=<this> is added when the arguments name no standards and this is set.
    std::optional<std::wstring> standardsUnlessGiven;
    // The ReturnCode an earlier run left; none: no earlier run.
    std::optional<std::int32_t> earlierResult;
};

// One whole run of the program on a platform of fakes: the program's path comes first on its
// command line and a server product is installed, unless the options say otherwise. The console
// answers from `answers` (or `answerOf`) and the helpers read what the run left behind.
struct AppRun {
    static constexpr const wchar_t* PROGRAM = L"C:\\Setup\\Libs\\Libranto.exe";
    static constexpr const wchar_t* RETURN_KEY = L"Software\\Velmora\\ZBLibrary\\Setup";
    static constexpr const wchar_t* RECORD_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun";
    static constexpr const wchar_t* COMMON_KEY = L"Software\\Velmora\\PLM\\12.0\\Common";

    FakePlatform p;
    std::unique_ptr<CLibrantoApp> app;
    // The console's answers by operation; an operation not named answers 0.
    std::map<std::wstring, AnswersInTurn> answers;
    // When set, answers every call in place of `answers`, from the call's operation.
    std::function<int(const std::wstring& operation)> answerOf;
    // Runs inside each console call, before it answers; and which calls never end.
    std::function<void(const ConsoleCall&)> duringCall;
    std::function<bool(const ConsoleCall&)> hangs;
    // ReturnCode as each console call and each installed-server query saw it.
    std::vector<std::optional<std::int32_t>> storedAtConsoleCalls;
    std::vector<std::optional<std::int32_t>> storedAtServerCheck;

    explicit AppRun(std::vector<std::wstring> args = {}, RunOptions options = {})
    {
        args.insert(args.begin(), PROGRAM);
        if (options.standardsUnlessGiven && std::none_of(args.begin(), args.end(), [](const std::wstring& a) {
                return a.rfind(L"INSTALLSTANDARD=", 0) == 0;
            }))
            args.push_back(L"INSTALLSTANDARD=" + *options.standardsUnlessGiven);
        p.host.arguments = args;
        if (options.serverProduct)
            p.installer.states[options.serverProduct] = options.serverState;
        if (options.language)
            p.registry.SetString(RegRoot::LocalMachine, COMMON_KEY, L"Language", *options.language);
        else
            p.registry.DeleteValue(RegRoot::LocalMachine, COMMON_KEY, L"Language");
        if (options.earlierResult)
            p.registry.SetDword(RegRoot::CurrentUser, RETURN_KEY, L"ReturnCode",
                                static_cast<std::uint32_t>(*options.earlierResult));
        p.installer.onQuery = [this] { storedAtServerCheck.push_back(p.StoredResult()); };
        p.console.answer = [this](const ConsoleCall& call) {
            storedAtConsoleCalls.push_back(p.StoredResult());
            if (duringCall)
                duringCall(call);
            const std::wstring op = FakeConsole::Operation(call);
            if (answerOf)
                return answerOf(op);
            const auto it = answers.find(op);
            if (it == answers.end() || it->second.inTurn.empty())
                return 0;
            const auto n = static_cast<std::size_t>(seen[op]++);
            return it->second.inTurn[std::min<std::size_t>(n, it->second.inTurn.size() - 1)];
        };
        p.console.hangs = [this](const ConsoleCall& call) { return hangs && hangs(call); };
    }
    // Holds `this` in the fakes' hooks.
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;
    ~AppRun() = default;

    bool Go()
    {
        app = std::make_unique<CLibrantoApp>(p.platform);
        return app->InitInstance();
    }

    std::vector<std::wstring> Ops() const { return p.console.Operations(); }
    // The console's command lines, in order.
    std::vector<std::wstring> Arguments() const
    {
        std::vector<std::wstring> out;
        for (const auto& call : p.console.calls)
            out.push_back(call.arguments);
        return out;
    }
    std::vector<std::wstring> MessageTexts() const
    {
        std::vector<std::wstring> out;
        for (const auto& m : p.ui.Messages())
            out.push_back(m.text);
        return out;
    }
    // "server" or "database" for each credential prompt shown.
    std::vector<std::string> Prompts() const
    {
        std::vector<std::string> out;
        for (const auto& e : p.ui.events)
            if (e.kind == "prompt")
                out.push_back(ToUtf8(e.caption));
        return out;
    }
    std::string File(const std::wstring& path) const
    {
        auto it = p.host.files.find(path);
        return it == p.host.files.end() ? std::string() : it->second;
    }
    std::string LastLogLine() const
    {
        std::string log = p.Log();
        if (!log.empty() && log.back() == '\n')
            log.pop_back();
        return log.substr(log.rfind('\n') + 1);
    }
    std::vector<std::int32_t> ReturnCodesWritten() const { return p.registry.DwordsWritten(L"ReturnCode"); }
    // The machine's record of the last run.
    std::optional<std::wstring> Record(const wchar_t* name) const
    {
        return p.registry.GetString(RegRoot::LocalMachine, RECORD_KEY, name);
    }
    std::optional<std::int32_t> RecordNumber(const wchar_t* name) const
    {
        const auto v = p.registry.GetDword(RegRoot::LocalMachine, RECORD_KEY, name);
        return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
    }

private:
    std::map<std::wstring, int> seen;
};

}  // namespace libranto::testing
