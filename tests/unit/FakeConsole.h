// The server's console in memory: each call journalled, each answer the test's.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FakeCodes.h"
#include "FakeHost.h"
#include "FakeUi.h"
#include "common/Text.h"
#include "console/ConsoleRunner.h"
#include "console/StartRetry.h"

namespace libranto::testing {

struct ConsoleCall {
    std::wstring program;
    std::wstring arguments;
    // The file that started (the held console's final path) and where.
    std::wstring application;
    std::wstring directory;
    int showWindow = 0;
    int openDialogs = 0;
    std::uint32_t timeLimitMs = 0;
};

class FakeConsole : public ConsoleRunner {
public:
    explicit FakeConsole(FakeHost& host, FakeUi& ui) : m_host(host), m_ui(ui) {}
    ConsoleJobClaim ClaimConsoleJob() override
    {
        ++jobClaims;
        return jobClaim;
    }
    void OnConsoleStarted(std::function<void(const ProcessMark&)> listener) override
    {
        startListener = std::move(listener);
    }
    // Each attempt starts only the file the run holds, as the real runner does, with the real
    // retry policy (no pause); `calls` holds the consoles that started.
    ConsoleRun RunConsole(const ConsoleStart& start, int showWindow, std::uint32_t timeLimitMs) override
    {
        ++runs;
        ConsoleHold hold;
        std::vector<HaltedConsole> halted;
        std::uint32_t folderError = SYSTEM_ERROR_NONE;
        const StartOutcome outcome = StartWithRetry(
            [&]() -> AttemptResult {
                ++attempts;
                hold = start.hold ? start.hold() : ConsoleHold{};
                if (hold.state == ConsoleHold::State::Refused)
                    return {SYSTEM_ERROR_NONE, true};
                if (hold.state == ConsoleHold::State::NotHeld)
                    return {hold.error, false};
                if (!halts.empty()) {
                    HaltedConsole halt = halts.front();
                    halts.pop_front();
                    halted.push_back(halt);
                    return {halt.cause == HaltedConsole::Cause::NotTheHeldFile ? SYSTEM_ERROR_FILE_INVALID : halt.error,
                            false};
                }
                folderError = refusedFolders.count(hold.console.folder) ? 267u : SYSTEM_ERROR_NONE;
                return {};
            },
            [](int) {});
        if (!outcome.started) {
            ConsoleRun failure = outcome.failure;
            failure.halted = std::move(halted);
            return failure;
        }
        calls.push_back({start.program, start.arguments, hold.console.finalPath,
                         folderError == SYSTEM_ERROR_NONE ? hold.console.folder : m_host.currentDirectory, showWindow,
                         m_ui.openDialogs, timeLimitMs});
        if (startListener)
            startListener(ProcessMark{static_cast<std::uint32_t>(7000 + calls.size()), 134'000'000'000'000'000ULL});
        ConsoleRun run;
        run.halted = std::move(halted);
        run.folderError = folderError;
        run.exitCode = answer ? answer(calls.back()) : 0;
        if (run.exitCode == START_FAILED_CODE)
            run.startFailure = {L"CreateProcessW", ERROR_NOT_FOUND_CODE};
        // A wait that came short leaves a console still running.
        run.waitFailure = waitFailure;
        run.waitQuit = waitQuit;
        if (waitFailure.Failed() || waitQuit)
            run.exitCode = 259;
        // A call that never ends runs into the limit, when there is one; without one the fake
        // cannot wait for ever and answers as scripted.
        if (timeLimitMs != 0 && hangs && hangs(calls.back())) {
            run.timedOut = true;
            run.exitCode = timedOutExitCode;
        }
        run.jobError = jobError;
        run.endError = run.timedOut ? endError : SYSTEM_ERROR_NONE;
        run.countFailure = run.timedOut ? countFailure : SystemFailure{};
        if (exitCodeError != SYSTEM_ERROR_NONE) {
            run.exitCodeError = exitCodeError;
            run.exitCode = 259;  // STILL_ACTIVE, as the seam answers then
        }
        return run;
    }
    // Operation name of a call, from its -O switch.
    static std::wstring Operation(const ConsoleCall& call)
    {
        const auto at = call.arguments.find(L"-O");
        const auto end = call.arguments.find(L' ', at);
        return call.arguments.substr(at + 2, end - at - 2);
    }
    std::vector<std::wstring> Operations() const
    {
        std::vector<std::wstring> out;
        for (const auto& c : calls)
            out.push_back(Operation(c));
        return out;
    }

    std::function<int(const ConsoleCall&)> answer;
    // Which calls would run for ever.
    std::function<bool(const ConsoleCall&)> hangs;
    // What such a call leaves as its exit code: the runner's own 1460 when it ends the console; a
    // console that ended by itself just as the limit came leaves its own answer.
    int timedOutExitCode = CONSOLE_TIMED_OUT_CODE;
    // How every call's wait comes short, if it does; what a call ended at its limit could not count.
    SystemFailure waitFailure;
    bool waitQuit = false;
    SystemFailure countFailure;
    std::vector<ConsoleCall> calls;
    // Console calls asked of the runner, and start attempts made, whether or not one started.
    int runs = 0;
    int attempts = 0;
    // Consoles to halt before they run, one per attempt that got a held file, in turn.
    std::deque<HaltedConsole> halts;
    // Working folders that the start refuses (267): the console starts where the run is.
    std::set<std::wstring> refusedFolders;
    ConsoleJobClaim jobClaim{ConsoleJobClaim::State::Claimed, SYSTEM_ERROR_NONE};
    int jobClaims = 0;
    // Told of each console as it starts (process 7001, 7002, ...).
    std::function<void(const ProcessMark&)> startListener;
    // Why each console runs outside the job; none by default.
    std::uint32_t jobError = SYSTEM_ERROR_NONE;
    // Why a console that ran into the time limit could not be ended; none by default.
    std::uint32_t endError = SYSTEM_ERROR_NONE;
    // Why no console's exit code can be read; none by default.
    std::uint32_t exitCodeError = SYSTEM_ERROR_NONE;

private:
    FakeHost& m_host;
    FakeUi& m_ui;
};

}  // namespace libranto::testing
