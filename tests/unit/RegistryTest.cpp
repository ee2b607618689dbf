/*
 * Checks the registry classes against an in-memory registry that counts open handles and faulty
 * closes. DecodeRegString turns a value's raw bytes into text. CRegistry reads from one key at a
 * time and gives it up on the next Open or at its own end, and CRegistryWrite creates its key and
 * refuses to write without one.
 */
#include <gtest/gtest.h>

#include "Fakes.h"
#include "env/Registry.h"

using namespace libranto;
using namespace libranto::testing;

namespace {
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
}  // namespace

TEST(DecodeRegString, TextUpToTheFirstNulAndOnlyForRegSz)
{
    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        std::wstring text;
    };
    // The bytes are UTF-16 with the low byte first: E1 00 2D 4E is U+00E1 and U+4E2D. A single
    // byte left at the end is dropped, so 'a', 0, 'b' gives a alone.
    const Case cases[] = {
        {"with closing NUL", REGTYPE_SZ, Bytes({'a', 0, 'b', 0, 0, 0}), L"ab"},
        {"without closing NUL", REGTYPE_SZ, Bytes({'a', 0, 'b', 0}), L"ab"},
        {"inner NUL ends it", REGTYPE_SZ, Bytes({'a', 0, 0, 0, 'b', 0}), L"a"},
        {"odd byte count", REGTYPE_SZ, Bytes({'a', 0, 'b'}), L"a"},
        {"one byte", REGTYPE_SZ, Bytes({'a'}), L""},
        {"empty", REGTYPE_SZ, {}, L""},
        {"non-Latin", REGTYPE_SZ, Bytes({0xE1, 0x00, 0x2D, 0x4E}), L"\u00e1\u4e2d"},
        {"expandable counts as missing", REGTYPE_EXPAND_SZ, Bytes({'a', 0, 0, 0}), L""},
        {"dword counts as missing", REGTYPE_DWORD, Bytes({'a', 0, 0, 0}), L""},
        {"binary counts as missing", REGTYPE_BINARY, Bytes({'a', 0}), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeRegString(c.type, c.data), c.text) << c.name;
}

TEST(CRegistry, OpensReadsAndClosesItsKey)
{
    MemoryRegistry api;
    api.SetString(RegRoot::LocalMachine, L"A", L"V", L"text");
    {
        // The inner block ends the key's life before the handle count after it is read.
        CRegistry key(api);
        EXPECT_FALSE(key.Open(RegRoot::LocalMachine, L"Missing"));
        EXPECT_EQ(api.OpenHandles(), 0u);
        // With no key open a query gives the same empty text as a missing value, so a caller
        // cannot tell the two apart.
        EXPECT_EQ(key.QueryString(L"V"), L"");
        ASSERT_TRUE(key.Open(RegRoot::LocalMachine, L"A"));
        EXPECT_EQ(key.QueryString(L"V"), L"text");
        EXPECT_EQ(key.QueryString(L"Missing"), L"");
        // A second Open releases the first key, also when it fails.
        EXPECT_FALSE(key.Open(RegRoot::LocalMachine, L"Missing"));
        EXPECT_EQ(api.OpenHandles(), 0u);
        ASSERT_TRUE(key.Open(RegRoot::LocalMachine, L"A"));
        EXPECT_EQ(api.OpenHandles(), 1u);
        // The reader never creates.
        EXPECT_FALSE(key.Open(RegRoot::CurrentUser, L"A"));
        EXPECT_FALSE(api.HasKey(RegRoot::CurrentUser, L"A"));
        ASSERT_TRUE(key.Open(RegRoot::LocalMachine, L"A"));
    }
    EXPECT_EQ(api.OpenHandles(), 0u) << "the destructor closes the key";
    EXPECT_EQ(api.badCloses, 0);
}

TEST(CRegistryWrite, CreatesTheKeyAndWritesDwords)
{
    MemoryRegistry api;
    {
        CRegistryWrite key(api);
        EXPECT_FALSE(key.SetDword(L"V", 1)) << "no key open";
        ASSERT_TRUE(key.Open(RegRoot::CurrentUser, L"Software\\New\\Key"));
        // The registry keeps the number without a sign: -2 becomes 4294967296 - 2 = 4294967294,
        // which is what is read back.
        EXPECT_TRUE(key.SetDword(L"ReturnCode", static_cast<std::uint32_t>(-2)));
        key.Close();
        EXPECT_EQ(api.OpenHandles(), 0u);
        EXPECT_FALSE(key.SetDword(L"V", 1)) << "closed";
    }
    EXPECT_EQ(api.GetDword(RegRoot::CurrentUser, L"Software\\New\\Key", L"ReturnCode"), 4294967294u);
    api.failCreate = true;
    CRegistryWrite key(api);
    EXPECT_FALSE(key.Open(RegRoot::CurrentUser, L"Other"));
    // A failed Open leaves the object without a key, so a later write is refused.
    EXPECT_FALSE(key.SetDword(L"V", 1));
}
