/*
 * Checks the retry loop around starting the console, with both the start and the wait passed in as
 * functions. Scripted results stand in for real processes and the waits are only recorded, so the
 * test takes no time and can check each pause.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/Text.h"
#include "console/StartRetry.h"

using namespace libranto;

namespace {

// An attempt that found the file not to be started.
const AttemptResult REFUSED{0, true};

}  // namespace

TEST(StartWithRetry, TriesThreeTimesHalfASecondApartThenAnswersMinusThree)
{
    struct Case {
        const char* name;
        std::vector<AttemptResult> results;  // one per attempt; error 0 starts the console
        bool started;
        int attempts;
        std::vector<int> delays;
        SystemFailure startFailure;
        bool refused = false;
    };
    // There is one pause between two attempts and none after the last, so three failures give two
    // delays of 500. Errors 5, 32 and 2 in a row report 2, the latest. A refusal ends the loop at
    // once and brings no error of its own: after {2} the reported error stays 2.
    const Case cases[] = {
        {"starts at once", {{0}}, true, 1, {}, {}},
        {"starts on the second attempt", {{32}, {0}}, true, 2, {500}, {}},
        {"starts on the third attempt", {{32}, {5}, {0}}, true, 3, {500, 500}, {}},
        {"never starts: the last error is reported", {{5}, {32}, {2}}, false, 3, {500, 500}, {L"", 2}},
        {"never starts: the last failed call is named with its error",
         {{5, false, L"GetProcessTimes"}, {2, false, L"CreateProcessW"}, {5, false, L"CreateProcessW"}},
         false,
         3,
         {500, 500},
         {L"CreateProcessW", 5}},
        {"refused at once: no other attempt", {REFUSED}, false, 1, {}, {}, true},
        {"refused once it is found: the error before stays, no other attempt",
         {{2}, REFUSED},
         false,
         2,
         {500},
         {L"", 2},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next = 0;
        std::vector<int> delays;
        // An attempt beyond the script gets an error that no row expects, instead of reading past
        // the end of the list.
        const StartOutcome outcome =
            StartWithRetry([&] { return next < c.results.size() ? c.results[next++] : AttemptResult{0xDEADu}; },
                           [&](int ms) { delays.push_back(ms); });
        EXPECT_EQ(outcome.started, c.started);
        EXPECT_EQ(outcome.attempts, c.attempts);
        EXPECT_EQ(next, static_cast<std::size_t>(c.attempts)) << "one start per attempt";
        EXPECT_EQ(delays, c.delays);
        EXPECT_EQ(outcome.failure.startFailure, c.startFailure);
        // Refused and used-up attempts both end with -3; only the refused flag tells them apart.
        EXPECT_EQ(outcome.failure.exitCode, c.started ? 0 : -3);
        EXPECT_EQ(outcome.failure.refused, c.refused);
    }
}
