/*
 * Runs the two migrations against a fake console with scripted exit codes and checks what is
 * called, shown, logged and stored. Codes 1 and 14 lead to another attempt with different
 * credentials or to a prompt, while the other failures are not retried. Answers and prompt replies
 * are queued before Go runs the program, and the recorded calls and messages are read afterwards.
 * Credentials entered at a prompt carry over to later calls. One test leaves the program out and
 * drives a ConsoleSession directly.
 */
#include <gtest/gtest.h>

#include <map>

#include "Fakes.h"
#include "app/ConsoleSession.h"
#include "app/LibrantoApp.h"
#include "app/MigrationPhase.h"
#include "deployment/DeploymentData.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// The server here is known by the last of the alternate codes only, and advertised.
RunOptions AlternateServer()
{
    return {.serverProduct = g_altServerProductCodes[8], .serverState = 1};
}

// The two blanks after "operation" belong to the text. Messages are compared whole, so closing the
// gap breaks the rows that answer -2.
const std::wstring WORKGROUP = L"The operation  cannot be performed on a subscribing workgroup";
const std::vector<std::wstring> MIGRATIONS_ONLY = {L"b2bmigrate", L"migratearkivemaster"};

std::vector<std::wstring> Ops(std::initializer_list<const wchar_t*> ops)
{
    return std::vector<std::wstring>(ops.begin(), ops.end());
}

}  // namespace

TEST(MigrationPhase, ReactionsToEachAnswer)
{
    // first and second hold the exit codes for successive calls of b2bmigrate and
    // migratearkivemaster, so {1, 0} means refused once, then accepted. result is the value the
    // run stores, status the one it exits with. A row without .messages expects no message.
    struct Case {
        const char* name;
        std::vector<int> first;
        std::vector<int> second;
        std::vector<std::wstring> ops;  // migration calls only
        std::vector<std::wstring> messages;
        std::int32_t result;
        int status;
    };
    // A failed first migration need not be final: 24, 16 or -3 shows a message, the second still
    // runs, and its answer settles the result. A first -2 is the exception and ends the phase at
    // once. That is why 24 gives result 0 in one row and -2 in the next.
    const Case cases[] = {
        {.name = "both succeed", .first = {0}, .second = {0}, .ops = MIGRATIONS_ONLY, .result = 0, .status = 0},
        {.name = "first 24 warns, second runs",
         .first = {24},
         .second = {0},
         .ops = MIGRATIONS_ONLY,
         .messages = {L"B2BMigration:Error code 24"},
         .result = 0,
         .status = 0},
        {.name = "second 24 ends with -2",
         .first = {0},
         .second = {24},
         .ops = MIGRATIONS_ONLY,
         .messages = {L"MigrateKnowledgeArkiveMaster:Error code 24"},
         .result = -2,
         .status = 1603},
        {.name = "first -2 ends at once",
         .first = {-2},
         .second = {0},
         .ops = Ops({L"b2bmigrate"}),
         .messages = {WORKGROUP},
         .result = -2,
         .status = 1603},
        {.name = "second -2",
         .first = {0},
         .second = {-2},
         .ops = MIGRATIONS_ONLY,
         .messages = {WORKGROUP},
         .result = -2,
         .status = 1603},
        {.name = "second -1 shows its sign",
         .first = {0},
         .second = {-1},
         .ops = MIGRATIONS_ONLY,
         .messages = {L"MigrateKnowledgeArkiveMaster:Error code -1"},
         .result = -2,
         .status = 1603},
        {.name = "first 16 and 259 are unlisted",
         .first = {16},
         .second = {259},
         .ops = MIGRATIONS_ONLY,
         .messages = {L"B2BMigration:Error code 16", L"MigrateKnowledgeArkiveMaster:Error code 259"},
         .result = -2,
         .status = 1603},
        {.name = "console not started",
         .first = {-3},
         .second = {-3},
         .ops = MIGRATIONS_ONLY,
         .messages = {L"B2BMigration:Error code -3", L"MigrateKnowledgeArkiveMaster:Error code -3"},
         .result = -2,
         .status = 1603},
        {.name = "first 1 retried with Windows sign-on",
         .first = {1, 0},
         .second = {0},
         .ops = Ops({L"b2bmigrate", L"b2bmigrate", L"migratearkivemaster"}),
         .result = 0,
         .status = 0},
        {.name = "first 14 retried with the fallback",
         .first = {14, 0},
         .second = {0},
         .ops = Ops({L"b2bmigrate", L"b2bmigrate", L"migratearkivemaster"}),
         .result = 0,
         .status = 0},
        {.name = "second 14 retried with the fallback",
         .first = {0},
         .second = {14, 0},
         .ops = Ops({L"b2bmigrate", L"migratearkivemaster", L"migratearkivemaster"}),
         .result = 0,
         .status = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run({L"INSTALLSTANDARD=;"}, AlternateServer());  // no jobs: the migrations alone
        run.answers[L"b2bmigrate"] = c.first;
        run.answers[L"migratearkivemaster"] = c.second;
        run.Go();
        EXPECT_EQ(run.Ops(), c.ops);
        auto messages = run.MessageTexts();
        // This message is not about the migrations, so it is dropped before the comparison.
        // std::remove only moves the kept texts forward; erase then cuts off the leftover tail.
        messages.erase(std::remove(messages.begin(), messages.end(), L"no standard name found"), messages.end());
        EXPECT_EQ(messages, c.messages);
        for (const auto& m : run.p.ui.Messages()) {
            if (m.text != L"no standard name found") {
                EXPECT_EQ(m.caption, L"Error");
                EXPECT_EQ(m.style, 0x30u);
            }
        }
        EXPECT_EQ(run.p.StoredResult(), c.result);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        // Rows that answer 1 or 14 recover through the automatic retry, so a prompt here means
        // that step was skipped.
        EXPECT_TRUE(run.Prompts().empty());
    }
}

// Traced: me with pw gets 1, Windows sign-on gets 1, the prompt supplies the new pair, and the
// third b2bmigrate call succeeds. The fourth call is the second migration, with its own log name
// and the database credentials that b2bmigrate does not carry. It starts from the prompted pair
// and does not go back to me or -WA.
TEST(MigrationPhase, EachCopyCarriesItsOwnFieldsAndTheCurrentCredentials)
{
    AppRun run({L"INSTALLSTANDARD=;", L"-VUme", L"-VPpw", L"-DBUdbo", L"-DBPdbpw"}, AlternateServer());
    run.answers[L"b2bmigrate"] = {1, 1, 0};
    run.p.ui.promptAnswers.push_back({DIALOG_OK, L"new user", L"new pw"});
    run.Go();
    const auto& calls = run.p.console.calls;
    // An ASSERT, because the lines below index calls and would read past its end if fewer had been
    // made.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].arguments, L"-Ob2bmigrate -S -L\"C:\\Temp\\B2Bmigration_Log.log\" -VUme -VPpw");
    EXPECT_EQ(calls[1].arguments, L"-Ob2bmigrate -S -L\"C:\\Temp\\B2Bmigration_Log.log\" -WA");
    EXPECT_EQ(calls[2].arguments,
              L"-Ob2bmigrate -S -L\"C:\\Temp\\B2Bmigration_Log.log\" -VU\"new user\" -VP\"new pw\"");
    EXPECT_EQ(calls[3].arguments, L"-Omigratearkivemaster -S -L\"C:\\Temp\\KAM_MigrationLog.log\" -VU\"new user\" "
                                  L"-VP\"new pw\" -DBUdbo -DBP\"dbpw\"");
    // The prompt came up filled with what the template held.
    ASSERT_EQ(run.Prompts(), std::vector<std::string>{"server"});
    EXPECT_EQ(run.p.ui.events[0].text, L"me");
    EXPECT_EQ(run.p.ui.promptShownPasswords, std::vector<std::wstring>{L"pw"});
}

// The second migration needs an operation, a log name and passDbCredentials switched on. Written
// into the shared template, these would leak into later calls, so they must be unset after the
// phase while dbPassword is still there.
TEST(MigrationPhase, TheSessionsCredentialsNeverCarryAMigrationsOwnFields)
{
    FakePlatform p;
    RunLog log(p.host);
    RunSettings settings;
    // Filled in before the session is built, so the test holds whether the session copies the
    // settings or reads them later.
    settings.credentials = {.serverUser = L"me", .serverPassword = L"pw", .dbUser = L"dbo", .dbPassword = L"dbpw"};
    Messages messages(p.platform, log, settings);
    Trust trust(p.platform, log);
    ConsoleSession session(p.platform, log, settings, messages, trust);
    ASSERT_FALSE(session.LocateServerConsole());
    EXPECT_FALSE(RunMigrationPhase(session, messages, log));
    ASSERT_EQ(p.console.Operations(), (std::vector<std::wstring>{L"b2bmigrate", L"migratearkivemaster"}));
    // The template never carries an operation of its own.
    EXPECT_TRUE(session.Credentials().operation.empty());
    EXPECT_TRUE(session.Credentials().logFile.empty());
    EXPECT_FALSE(session.Credentials().passDbCredentials);
    EXPECT_EQ(session.Credentials().dbPassword, L"dbpw");
}

// On 1, Windows sign-on is tried once unless it was the sign-on just refused; after that the
// server prompt appears. On 14, the fallback password is tried if sa with the default password was
// refused and the two passwords differ; otherwise the database prompt is next. Cancelling gives
// status 1602, but a prompt that is suppressed or cannot be shown gives 1603. The stored result is
// -2 in both cases.
TEST(RecoverCredentials, DecisionTable)
{
    // database picks the migration that gets the scripted answers, and calls counts that one
    // alone. prompts holds the replies in order, promptsShown the prompts that must appear. A row
    // without ini writes no file, and a null logHas skips the log check.
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::vector<int> answers;  // of b2bmigrate (server) or migratearkivemaster (database)
        bool database;
        std::vector<FakeUi::PromptAnswer> prompts;
        std::vector<std::string> promptsShown;
        std::int32_t result;
        int status;
        int calls;                       // of that migration
        std::optional<std::string> ini;  // Libranto.ini beside the program
        const char* logHas = nullptr;
    };
    // Windows sign-on is used up after one automatic try, the fallback is not. With -WA given, the
    // calls are -WA, the typed pair, then -WA again: three calls, two prompts. With sa and the
    // default password typed at the prompt, they are default, fallback, default, fallback: four
    // calls. Some rows hold more answers than calls, so an unwanted retry is refused too and shows
    // up in the count.
    const Case cases[] = {
        {.name = "1 then 1: Windows sign-on once, then the server prompt; Cancel gives up",
         .answers = {1, 1},
         .database = false,
         .prompts = {{DIALOG_CANCEL}},
         .promptsShown = {"server"},
         .result = -2,
         .status = 1602,
         .calls = 2},
        {.name = "-WA given: the first 1 prompts, a later 1 tries Windows sign-on once",
         .args = {L"-WA"},
         .answers = {1, 1, 1},
         .database = false,
         .prompts = {{DIALOG_OK, L"a", L"b"}, {DIALOG_CANCEL}},
         .promptsShown = {"server", "server"},
         .result = -2,
         .status = 1602,
         .calls = 3},
        {.name = "Retry forever while the user keeps retrying",
         .answers = {1, 1, 1, 1, 0},
         .database = false,
         .prompts = {{DIALOG_OK, L"a", L"b"}, {DIALOG_OK, L"a", L"c"}, {DIALOG_OK, L"a", L"d"}},
         .promptsShown = {"server", "server", "server"},
         .result = 0,
         .status = 0,
         .calls = 5},
        {.name = "a prompt that cannot be shown gives up without a person",
         .answers = {1, 1},
         .database = false,
         .prompts = {{DIALOG_FAILED}},
         .promptsShown = {"server"},
         .result = -2,
         .status = 1603,
         .calls = 2,
         .logHas = "Prompt for the server administrator could not be shown (-1, CreateDialogIndirectParamW failed: "},
        {.name = "14 with sa and the default: fallback, then the database prompt",
         .answers = {14, 14},
         .database = true,
         .prompts = {{DIALOG_CANCEL}},
         .promptsShown = {"database"},
         .result = -2,
         .status = 1602,
         .calls = 2},
        {.name = "14 with own credentials: prompt at once",
         .args = {L"-DBUdbo"},
         .answers = {14},
         .database = true,
         .prompts = {{DIALOG_CANCEL}},
         .promptsShown = {"database"},
         .result = -2,
         .status = 1602,
         .calls = 1},
        {.name = "14 with sa and another password: prompt at once",
         .args = {L"-DBPx"},
         .answers = {14},
         .database = true,
         .prompts = {{DIALOG_CANCEL}},
         .promptsShown = {"database"},
         .result = -2,
         .status = 1602,
         .calls = 1},
        {.name = "fallback refused, Retry with new ones succeeds",
         .answers = {14, 14, 0},
         .database = true,
         .prompts = {{DIALOG_OK, L"sa", L"p2"}},
         .promptsShown = {"database"},
         .result = 0,
         .status = 0,
         .calls = 3},
        {.name = "sa and the default typed at the prompt: the fallback again, then the prompt",
         .answers = {14, 14, 14, 14},
         .database = true,
         .prompts = {{DIALOG_OK, L"sa", L"HarborLightsX@73914"}, {DIALOG_CANCEL}},
         .promptsShown = {"database", "database"},
         .result = -2,
         .status = 1602,
         .calls = 4},
        {.name = "fallback equal to the default: not retried, the prompt at once",
         .answers = {14, 14},
         .database = true,
         .prompts = {{DIALOG_CANCEL}},
         .promptsShown = {"database"},
         .result = -2,
         .status = 1602,
         .calls = 1,
         .ini = "[Database]\r\nDefaultPassword=Same\r\nFallbackPassword=Same\r\n",
         .logHas = "Database sign-on refused: the fallback password is the password just refused, so it is not "
                   "tried."},
        {.name = "fallback equal to the default, quiet: one call, then given up",
         .args = {L"QUIET=1"},
         .answers = {14, 14, 14},
         .database = true,
         .result = -2,
         .status = 1603,
         .calls = 1,
         .ini = "[Database]\r\nDefaultPassword=Same\r\nFallbackPassword=Same\r\n",
         .logHas = "Database sign-on refused: the fallback password is the password just refused, so it is not "
                   "tried."},
        {.name = "both passwords empty, quiet: one call, then given up",
         .args = {L"QUIET=1"},
         .answers = {14, 14, 14},
         .database = true,
         .result = -2,
         .status = 1603,
         .calls = 1,
         .ini = "[Database]\r\nDefaultPassword=\r\nFallbackPassword=\r\n",
         .logHas = "Prompt for the database administrator not shown (quiet); counts as Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> args = c.args;
        args.push_back(L"INSTALLSTANDARD=ANSI");
        AppRun run(args, AlternateServer());
        if (c.ini)
            run.p.host.files[L"C:\\Setup\\Libs\\Libranto.ini"] = *c.ini;
        run.answers[c.database ? L"migratearkivemaster" : L"b2bmigrate"] = c.answers;
        for (const auto& answer : c.prompts)
            run.p.ui.promptAnswers.push_back(answer);
        run.Go();
        EXPECT_EQ(run.Prompts(), c.promptsShown);
        EXPECT_EQ(run.p.StoredResult(), c.result);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        const auto ops = run.Ops();
        // Other operations may be recorded as well, so only the migration under test is counted.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), c.database ? L"migratearkivemaster" : L"b2bmigrate"), c.calls);
        if (c.logHas) {
            EXPECT_NE(run.p.Log().find(c.logHas), std::string::npos) << run.p.Log();
        }
    }
}

// Six calls are expected: b2bmigrate, three tries of migratearkivemaster (default, fallback,
// typed) and two that follow. The prompt opens with the fallback password because that was the
// last one tried, unlike a failed Windows sign-on, which leaves the earlier server pair in the
// prompt.
TEST(RecoverCredentials, FallbackPasswordAndPromptedCredentialsReachTheNextCalls)
{
    AppRun run({L"INSTALLSTANDARD=ANSI"}, AlternateServer());
    run.answers[L"migratearkivemaster"] = {14, 14, 0};
    // The typed password p \"x goes out as "p \\\"x": the backslash before the quote is doubled
    // and the quote gets one of its own. The blanks around dbo force quotes; without them -DBU
    // would arrive empty and dbo as a separate argument.
    run.p.ui.promptAnswers.push_back({DIALOG_OK, L" dbo ", L"p \\\"x"});
    run.Go();
    const auto& calls = run.p.console.calls;
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_NE(calls[1].arguments.find(L"-DBUsa -DBP\"HarborLightsX@73914\""), std::wstring::npos);
    EXPECT_NE(calls[2].arguments.find(L"-DBUsa -DBP\"HarborLightsX\""), std::wstring::npos);
    EXPECT_EQ(run.p.ui.promptShownPasswords, std::vector<std::wstring>{L"HarborLightsX"});
    // Typed text is taken whole: blanks kept, quotes and backslashes escaped for the console.
    EXPECT_NE(calls[3].arguments.find(L"-DBU\" dbo \" -DBP\"p \\\\\\\"x\""), std::wstring::npos)
        << ToUtf8(calls[3].arguments);
    EXPECT_NE(calls[5].arguments.find(L"-DBU\" dbo \""), std::wstring::npos) << "imports use them too";
    EXPECT_EQ(run.p.StoredResult(), 0);
}
