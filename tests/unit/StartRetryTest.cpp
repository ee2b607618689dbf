#include <gtest/gtest.h>

#include <vector>

#include "common/Text.h"
#include "console/StartRetry.h"

using namespace libranto;

TEST(StartWithRetry, TriesThreeTimesHalfASecondApartThenAnswersMinusThree)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> errors;  // one per attempt; 0 starts the console
        bool started;
        int attempts;
        std::vector<int> delays;
        const wchar_t* startError;
    };
    const Case cases[] = {
        {"starts at once", {0}, true, 1, {}, L""},
        {"starts on the second attempt", {32, 0}, true, 2, {500}, L""},
        {"starts on the third attempt", {32, 5, 0}, true, 3, {500, 500}, L""},
        {"never starts: the last error is reported",
         {5, 32, 2},
         false,
         3,
         {500, 500},
         L"Could not start \"C:\\S\\Lattice.ORVISConsole.exe\": error 2 (words for 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next = 0;
        std::vector<int> delays;
        const StartOutcome outcome = StartWithRetry(
            L"\"C:\\S\\Lattice.ORVISConsole.exe\"", [&] { return next < c.errors.size() ? c.errors[next++] : 0xDEADu; },
            [&](int ms) { delays.push_back(ms); },
            [](std::uint32_t error) { return L"words for " + std::to_wstring(error); });
        EXPECT_EQ(outcome.started, c.started);
        EXPECT_EQ(outcome.attempts, c.attempts);
        EXPECT_EQ(next, static_cast<std::size_t>(c.attempts)) << "one start per attempt";
        EXPECT_EQ(delays, c.delays);
        EXPECT_EQ(outcome.failure.startError, c.startError) << ToUtf8(outcome.failure.startError);
        EXPECT_EQ(outcome.failure.exitCode, c.started ? 0 : -3);
    }
}

TEST(StartWithRetry, AnErrorWithoutWordsIsReportedByNumberAlone)
{
    const StartOutcome outcome = StartWithRetry(
        L"x.exe", [] { return 193u; }, [](int) {}, [](std::uint32_t) { return std::wstring(); });
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.failure.startError, L"Could not start x.exe: error 193");
}
