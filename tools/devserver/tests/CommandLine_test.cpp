/*
 * Pins down the console's command-line contract in tables of input and expected result. The tests
 * follow the path of a call: the raw line is split into arguments, these are parsed into a call,
 * and the call is checked against its operation. Redaction is tested apart, on raw lines and on
 * argument lists. Problems are compared as exact text, so rewording a message means changing the
 * tables too.
 */
#include "tools/devserver/core/CommandLine.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

using Args = std::vector<std::wstring>;

// Backslashes count only in front of a quote: each pair gives one, and an odd one left over makes
// the quote literal. Three before a quote thus give one backslash and a quote character, while
// four give two backslashes and a quote that opens or closes quoting.
TEST(SplitCommandLine, FollowsTheWindowsArgumentRules)
{
    struct Case {
        std::wstring line;
        Args expected;
    };
    const Case cases[] = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"\"C:\\Program Files\\x.exe\" -Ob2bmigrate -S", {L"C:\\Program Files\\x.exe", L"-Ob2bmigrate", L"-S"}},
        // The program name ends at the next quote: no escapes there.
        {L"\"C:\\a\\\"b c", {L"C:\\a\\", L"b", L"c"}},
        {L"prog\ta\t\tb", {L"prog", L"a", L"b"}},
        {L"prog   a   ", {L"prog", L"a"}},
        {L"", {L""}},
        // Backslashes are literal unless they stand before a quote.
        {L"p a\\\\b C:\\x\\", {L"p", L"a\\\\b", L"C:\\x\\"}},
        {L"p a\\\"b", {L"p", L"a\"b"}},
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
        {L"p \"a\\\\\\\\\" b", {L"p", L"a\\\\", L"b"}},
        {L"p a\\\\\\\\\"b c\"", {L"p", L"a\\\\b c"}},
        // Empty arguments.
        {L"p \"\" x", {L"p", L"", L"x"}},
        {L"p \"\"", {L"p", L""}},
        // Quotes inside an argument, doubled quotes.
        {L"p -DBP\"pw d\" -N\"QX2020_Kintra JIS & GB\"", {L"p", L"-DBPpw d", L"-NQX2020_Kintra JIS & GB"}},
        // "" inside quotes gives a quote and ends quoting, so the next quote opens them again.
        {L"p \"a\"\"b\" c", {L"p", L"a\"b c"}},
        {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},
        {L"p \"\"\"\"", {L"p", L"\""}},
        {L"p \"\"\"x\"", {L"p", L"\"x"}},
        // A backslash before the closing quote escapes it: the classic unquoted-folder mistake.
        {L"p -L\"C:\\Temp\\\" -S", {L"p", L"-LC:\\Temp\" -S"}},
    };
    for (const Case& c : cases) {
        // The line is narrowed character by character for the failure message, which is enough
        // because the cases are plain ASCII.
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << "line: " << std::string(c.line.begin(), c.line.end());
    }
}

// Spans are half-open ranges in the raw line, with quotes kept and separating blanks left out.
// Here the second argument is 11 to 16 and the third 18 to 27.
TEST(SplitCommandLine, SpansCoverTheRawArguments)
{
    const std::wstring line = L"\"C:\\x.exe\" -VPab  -DBP\"c d\"";
    const auto spans = SplitCommandLineSpans(line);
    // Must be an ASSERT: with fewer spans the indexing below would run past the end.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(line.substr(spans[1].begin, spans[1].end - spans[1].begin), L"-VPab");
    EXPECT_EQ(line.substr(spans[2].begin, spans[2].end - spans[2].begin), L"-DBP\"c d\"");
}

TEST(ParseSwitches, ReadsEveryCommandLineLibrantoSends)
{
    ConsoleCall call;
    // The program name is not passed, so the first element is already a switch.
    ASSERT_EQ(ParseSwitches({L"-Oimportlibrary", L"-NQX2020_Kintra ANSI", L"-S", L"-ZIP", L"-DFC:\\bin\\KintraANSI.zip",
                             L"-LC:\\Tmp\\Import_KintraANSI.zip.log", L"-VUadministrator", L"-VP", L"-DBUsa",
                             L"-DBPHarborLightsX@73914"},
                            call),
              L"");
    EXPECT_EQ(call.operation, L"importlibrary");
    EXPECT_EQ(call.libraryName, L"QX2020_Kintra ANSI");
    EXPECT_TRUE(call.silent);
    EXPECT_TRUE(call.zip);
    EXPECT_EQ(call.archivePath, L"C:\\bin\\KintraANSI.zip");
    EXPECT_EQ(call.logPath, L"C:\\Tmp\\Import_KintraANSI.zip.log");
    EXPECT_EQ(call.serverUser, L"administrator");
    // A bare -VP is a password that was given and is empty. The flag tells it apart from a missing
    // -VP, which the sign-on check refuses.
    EXPECT_TRUE(call.hasServerPassword);
    EXPECT_EQ(call.serverPassword, L"");
    EXPECT_EQ(call.dbUser, L"sa");  // -DBU is not read as -D... or -DF
    EXPECT_EQ(call.dbPassword, L"HarborLightsX@73914");
    EXPECT_FALSE(call.windowsAuth);
    EXPECT_EQ(ValidateCall(call), L"");

    // The same object is used again on purpose of the check below: -WA together with -VU/-VP is a
    // problem, so this call validates only if parsing drops the user and password of the first
    // one.
    ASSERT_EQ(
        ParseSwitches(
            {L"-Odoeslibraryexist", L"-G{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}", L"-S", L"-WA", L"-PIDQX2015"}, call),
        L"");
    // The braces belong to the value and are kept.
    EXPECT_EQ(call.libraryGuid, L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}");
    EXPECT_TRUE(call.windowsAuth);
    EXPECT_TRUE(call.productId);  // -PIDQX2015 is not read as -P... with a value
    EXPECT_EQ(ValidateCall(call), L"");
}

// Parsing judges the form of each switch and whether it is repeated, without regard to the
// operation. Argument numbers in the messages count from 1, with the first switch as argument 1.
TEST(ParseSwitches, RefusesWhatIsNoSwitchOfTheContract)
{
    struct Case {
        Args arguments;
        std::wstring problem;
    };
    // Switches with a value carry it in the same argument, so "-S1" is seen as -S with a value it
    // may not have, and "-O" alone as an operation left out. A repeated switch is refused whether
    // or not the values differ.
    const Case cases[] = {
        {{L"-Ob2bmigrate", L"-X"}, L"not a switch: argument 2"},
        {{L"-Ob2bmigrate", L"stray"}, L"not a switch: argument 2"},
        {{L"/Ob2bmigrate"}, L"not a switch: argument 1"},
        {{L"-o", L"-S"}, L"not a switch: argument 1"},  // names are matched by exact case
        {{L"-S1"}, L"switch -S takes no value"},
        {{L"-ZIPx"}, L"switch -ZIP takes no value"},
        {{L"-WA", L"-WA"}, L"switch -WA given twice"},
        {{L"-Oa", L"-Ob"}, L"switch -O given twice"},
        {{L"-DBUa", L"-DBUb"}, L"switch -DBU given twice"},
        {{L"-O"}, L"switch -O needs an operation"},
    };
    for (const Case& c : cases) {
        ConsoleCall call;
        EXPECT_EQ(ParseSwitches(c.arguments, call), c.problem) << c.arguments.size();
    }
}

// These calls are well formed but may not suit their operation. The table shows that b2bmigrate
// refuses database credentials while migratearkivemaster requires them.
TEST(ValidateCall, ChecksSwitchesAgainstTheOperation)
{
    struct Case {
        Args arguments;
        std::wstring problem;
    };
    // The first two rows are valid calls, one for each kind of sign-on; the others each lead to a
    // single reported problem. An unknown operation passes the parser and is refused only here.
    const Case cases[] = {
        {{L"-Ob2bmigrate", L"-S", L"-LC:\\t\\B.log", L"-WA"}, L""},
        {{L"-Omigratearkivemaster", L"-S", L"-LC:\\t\\K.log", L"-VUa", L"-VPb", L"-DBUsa", L"-DBPx"}, L""},
        {{L"-Orestore", L"-S", L"-WA"}, L"unknown operation: restore"},
        {{L"-Ob2bmigrate", L"-LC:\\t\\B.log", L"-WA"}, L"-S missing"},
        {{L"-Ob2bmigrate", L"-S", L"-LC:\\t\\B.log"}, L"no sign-on: -WA or -VU with -VP"},
        {{L"-Ob2bmigrate", L"-S", L"-LC:\\t\\B.log", L"-VUa"}, L"no sign-on: -WA or -VU with -VP"},
        {{L"-Ob2bmigrate", L"-S", L"-LC:\\t\\B.log", L"-WA", L"-VUa", L"-VP"}, L"-WA given with -VU/-VP"},
        {{L"-Ob2bmigrate", L"-S", L"-LC:\\t\\B.log", L"-WA", L"-DBUsa", L"-DBPx"},
         L"-DBU not expected with b2bmigrate"},
        {{L"-Omigratearkivemaster", L"-S", L"-LC:\\t\\K.log", L"-WA"}, L"-DBU missing for migratearkivemaster"},
        {{L"-Odoeslibraryexist", L"-G{x}", L"-S", L"-WA"}, L"-PIDQX2015 missing for doeslibraryexist"},
        {{L"-Odoeslibraryexist", L"-S", L"-WA", L"-PIDQX2015"}, L"-G missing for doeslibraryexist"},
        {{L"-Oimportlibrary", L"-Nn", L"-S", L"-ZIP", L"-Lx", L"-WA", L"-DBUsa", L"-DBPp"},
         L"-DF missing for importlibrary"},
    };
    for (const Case& c : cases) {
        ConsoleCall call;
        // Every row has to parse cleanly, so that the problem compared next can come only from
        // ValidateCall.
        ASSERT_EQ(ParseSwitches(c.arguments, call), L"");
        EXPECT_EQ(ValidateCall(call), c.problem) << c.arguments[0];
    }
}

// The mask has four asterisks whatever the password's length, so the length is not given away
// either. The switch itself stays readable.
TEST(Redaction, HidesPasswordsByWhereTheyStand)
{
    struct Case {
        std::wstring line;
        std::wstring redacted;
    };
    // On a raw line the quotes around a password are kept and only the text between them is
    // replaced. Words after a password are masked too until the next switch, since an unquoted
    // blank would have split it.
    const Case cases[] = {
        {L"\"C:\\c.exe\" -Ob2bmigrate -S -L\"C:\\T\\B.log\" -VUadmin -VPsecret",
         L"\"C:\\c.exe\" -Ob2bmigrate -S -L\"C:\\T\\B.log\" -VUadmin -VP****"},
        {L"c -VUadmin -VP -DBUsa -DBP\"Harbor Lights\"", L"c -VUadmin -VP -DBUsa -DBP\"****\""},
        {L"c -DBP\"\" -S", L"c -DBP\"\" -S"},                // an empty password stays visible as empty
        {L"c -VPmy pass -DBUsa", L"c -VP**** **** -DBUsa"},  // the rest of a password with a blank
        {L"c -VPsecret", L"c -VP****"},
        {L"c -NVP -VUsecret", L"c -NVP -VUsecret"},  // user names are not secrets; -N is not -VP
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedactCommandLine(c.line), c.redacted);

    // The list form works on arguments already split, so "x y" is one value and gives one mask,
    // while the separate "pass" gets its own. An empty -VP is left as it is.
    EXPECT_EQ(RedactArguments({L"-VPmy", L"pass", L"-DBUsa", L"-DBPx y", L"-VP", L"-S"}),
              (Args{L"-VP****", L"****", L"-DBUsa", L"-DBP****", L"-VP", L"-S"}));
}

}  // namespace
}  // namespace devserver
