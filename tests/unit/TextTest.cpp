/*
 * Checks the shared text helpers: filling in message patterns, reading numbers, removing and
 * comparing text, converting between encodings and wording system errors. They are called with
 * plain values and keep no state between the checks, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "common/SystemError.h"
#include "common/Text.h"

using namespace libranto;

TEST(FormatText, FillsTextsAndNumbersInOrder)
{
    EXPECT_EQ(FormatText(L"%d of %d libraries imported.", {2, 13}), L"2 of 13 libraries imported.");
    EXPECT_EQ(FormatText(L"Importing %s library...", {std::wstring(L"QX2020_Kintra ANSI")}),
              L"Importing QX2020_Kintra ANSI library...");
    EXPECT_EQ(FormatText(L"MigrateKnowledgeArkiveMaster:Error code %d", {-1}),
              L"MigrateKnowledgeArkiveMaster:Error code -1");
    // The smallest number has no positive counterpart in 32 bits, so negating it before printing
    // would overflow.
    EXPECT_EQ(FormatText(L"%d", {INT32_MIN}), L"-2147483648");
    // An inserted text is not scanned again, so its %d stays as it is.
    EXPECT_EQ(FormatText(L"100%% of %s", {std::wstring(L"%d")}), L"100% of %d");
    EXPECT_EQ(FormatText(L"\"%s\\%s\"", {std::wstring(L"C:\\X"), std::wstring(L"a b.exe")}), L"\"C:\\X\\a b.exe\"");
    // A placeholder without an argument is left in the text.
    EXPECT_EQ(FormatText(L"%s and %s", {std::wstring(L"one")}), L"one and %s");
}

TEST(ParseDecimal, ReadsLikeTheCRuntimeAndSaturates)
{
    struct Case {
        const wchar_t* text;
        std::int32_t value;
    };
    // Reading stops at the first character that does not fit, so 0x10 gives 0 and "1 2" gives 1.
    // One past either limit gives the limit: 2147483648 becomes 2147483647.
    const Case cases[] = {
        {L"2", 2},
        {L"  42x", 42},
        {L"-7", -7},
        {L"+9", 9},
        {L"abc", 0},
        {L"", 0},
        {L"-", 0},
        {L"\t\n 13", 13},
        {L"2147483647", 2147483647},
        {L"2147483648", 2147483647},
        {L"99999999999999999999999", 2147483647},
        {L"-2147483648", INT32_MIN},
        {L"-2147483649", INT32_MIN},
        {L"-99999999999999999999", INT32_MIN},
        {L"1 2", 1},
        {L"0x10", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << ToUtf8(c.text);
}

TEST(RemoveAll, RemovesEveryOccurrenceInOnePass)
{
    EXPECT_EQ(RemoveAll(L"a b  c ", L" "), L"abc");
    EXPECT_EQ(RemoveAll(L"-VUadmin-VU", L"-VU"), L"admin");
    // Taking out the middle joins the outer parts into a new -VU, which stays because the result
    // is not searched again.
    EXPECT_EQ(RemoveAll(L"--VUVU", L"-VU"), L"-VU");
    // An empty search text must change nothing, although it would match at every position.
    EXPECT_EQ(RemoveAll(L"abc", L""), L"abc");
}

TEST(Utf8, RoundTripsAndReplacesBadInput)
{
    // Mixes characters that take one, two and three bytes in UTF-8.
    const std::wstring text = L"Spr\u00e1vce \u4e2d\u6587";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(ToUtf8(L"Spr\u00e1vce"), "Spr\xc3\xa1vce");
    // The literal is split because the hex escape would otherwise take in the b as another digit.
    EXPECT_EQ(FromUtf8("a\xff"
                       "b"),
              L"a\ufffd"
              L"b");
    EXPECT_EQ(FromUtf8("\xc3"), L"\ufffd");
}

TEST(EqualsNoCase, FoldsAsciiOnlyAndComparesWholeTexts)
{
    EXPECT_TRUE(EqualsNoCase(L"FRA", L"fra"));
    EXPECT_TRUE(EqualsNoCase(L"Mold_MM", L"MOLD_MM"));
    EXPECT_TRUE(EqualsNoCase(L"Zip", L"ZIP"));
    EXPECT_TRUE(EqualsNoCase(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ", L"abcdefghijklmnopqrstuvwxyz"));
    // These characters lie just outside the letter ranges and differ by the same bit as upper and
    // lower case, so folding without a range check would make them equal.
    EXPECT_FALSE(EqualsNoCase(L"@[", L"`{")) << "the neighbours of the letters are no letters";
    EXPECT_FALSE(EqualsNoCase(L"fra ", L"fra"));
    EXPECT_FALSE(EqualsNoCase(L"MOLD", L"MOLD_MM"));
}

TEST(Utf16, PairsSurrogatesAndReplacesLoneOnes)
{
    EXPECT_EQ(ToUtf8(FromUtf16(u"a\u00e1\U0001F600")), "a\xc3\xa1\xf0\x9f\x98\x80");
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"), L"\ufffd"
                                                                     L"x");
}

TEST(SystemErrorWords, NamesTheCommonCodesAndNumbersTheRest)
{
    EXPECT_EQ(SystemErrorWords(2), L"not found (2)");
    EXPECT_EQ(SystemErrorWords(5), L"access denied (5)");
    EXPECT_EQ(SystemErrorWords(4321), L"system error 4321");
}
