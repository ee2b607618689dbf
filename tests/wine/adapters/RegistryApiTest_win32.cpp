/*
 * Exercises the registry adapter against the live registry, checking much of what it stores and
 * reads through direct advapi32 calls, so that a mistake made alike in its reading and writing
 * does not cancel out. The fixture gives each test a key of its own under HKCU, Put plants values
 * there with exact byte counts, and TearDown removes the key with what the test made below it. The
 * view test stands apart because it needs HKLM, where 32-bit and 64-bit programs see different
 * Software keys, and it does its own cleaning up.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "env/RegistryApi_win32.h"
#include "tests/wine/adapters/TestSupport_win32.h"

namespace libranto {
namespace {

// byteCount may run up to (size + 1) * 2, since c_str() includes the terminator. It need not be
// even: 5 bytes of "C:\Program..." are 43 00 3A 00 5C, two and a half characters.
std::vector<std::uint8_t> BytesOf(const std::wstring& text, std::size_t byteCount)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return std::vector<std::uint8_t>(first, first + byteCount);
}

// Writes test values straight through advapi32 under HKCU\Software\LibrantoTest\<unique>
// and removes the whole key afterwards.
class RegistryApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = L"Software\\LibrantoTest\\" + test::UniqueName(L"reg");
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    // Runs even when the ASSERT in SetUp failed, which is why m_key may still be null here.
    void TearDown() override
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
        // RegDeleteKeyW refuses a key that has subkeys, so the tree below goes first; the nested
        // and volatile key tests leave keys there.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, m_path.c_str());
        // Removed only when no other run still has keys below it.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\LibrantoTest");
    }
    // Stores exactly these bytes. They are followed by non-NUL padding, since RegSetValueExW
    // counts a NUL that directly follows a string value's bytes as part of the value.
    void Put(const std::wstring& name, DWORD type, const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint8_t> padded(bytes);
        padded.insert(padded.end(), 4, 0xFF);
        // The count is that of the caller's bytes, so the padding is never stored. For an empty
        // value the count is 0 while the pointer still leads to real memory.
        ASSERT_EQ(RegSetValueExW(m_key, name.c_str(), 0, type, padded.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    Win32RegistryApi m_api;
    std::wstring m_path;
    HKEY m_key = nullptr;
};

TEST_F(RegistryApiTest, ReadsEachValueWithItsTypeAndExactBytes)
{
    const std::wstring text = L"C:\\Program Files\\Velmora";
    const std::wstring expandable = L"%TEMP%\\Libranto";
    // A value of 100000 bytes must come back whole. The bytes follow i * 7 modulo 256, so index 37
    // gives 259, stored as 3; neighbours differ, and a read that slips by one byte does not match.
    std::vector<std::uint8_t> large(100000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);

    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<std::uint8_t> bytes;
    };
    // The strings cover data that is legal in the registry but no tidy string: without a
    // terminator, an odd byte count, and no bytes. The adapter must hand them on unchanged,
    // neither adding nor cutting a NUL. The empty name at the end is the key's default value.
    const Case cases[] = {
        {L"WithNul", REG_SZ, BytesOf(text, (text.size() + 1) * sizeof(wchar_t))},
        {L"WithoutNul", REG_SZ, BytesOf(text, text.size() * sizeof(wchar_t))},
        {L"OddCount", REG_SZ, BytesOf(text, 5)},
        {L"EmptyString", REG_SZ, {}},
        {L"Expandable", REG_EXPAND_SZ, BytesOf(expandable, (expandable.size() + 1) * sizeof(wchar_t))},
        {L"Number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {L"Large", REG_BINARY, large},
        {L"", REG_SZ, BytesOf(text, (text.size() + 1) * sizeof(wchar_t))},
    };
    for (const Case& c : cases)
        Put(c.name, c.type, c.bytes);

    const RegHandle key = m_api.OpenForRead(RegRoot::CurrentUser, m_path).key;
    ASSERT_NE(key, NO_KEY);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value '" << std::string(c.name, c.name + wcslen(c.name)) << "'");
        // Both results start with wrong contents, so a read that returns 0 without setting them is
        // caught. For EmptyString the 0xAA byte must be gone.
        std::uint32_t type = 0xFFFF;
        std::vector<std::uint8_t> data{0xAA};
        ASSERT_EQ(m_api.ReadValue(key, c.name, type, data), 0u);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data.size(), c.bytes.size());
        EXPECT_EQ(data, c.bytes);
    }
    m_api.Close(key);
}

TEST_F(RegistryApiTest, MissingValueAndNoKeyAreNotRead)
{
    const RegHandle key = m_api.OpenForRead(RegRoot::CurrentUser, m_path).key;
    ASSERT_NE(key, NO_KEY);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(m_api.ReadValue(key, L"NoSuchValue", type, data), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    m_api.Close(key);
    // NO_KEY gives an error code from reading and writing alike, so a caller that passes on a
    // failed open sees a failure.
    EXPECT_EQ(m_api.ReadValue(NO_KEY, L"NoSuchValue", type, data), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(m_api.WriteDword(NO_KEY, L"Anything", 1), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryApiTest, OpenForReadOfMissingKeyFailsAndCreatesNothing)
{
    const std::wstring missing = m_path + L"\\Missing";
    const RegOpen opened = m_api.OpenForRead(RegRoot::CurrentUser, missing);
    EXPECT_EQ(opened.key, NO_KEY);
    EXPECT_EQ(opened.error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND)) << "the reason is handed back";
    // The probe goes straight to advapi32: an adapter that created the key while opening it would
    // be found out here.
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, OpenOrCreateCreatesNestedKeyAndWritesLittleEndianDword)
{
    const std::wstring created = m_path + L"\\ZBLibrary\\Setup";
    const RegOpen opened = m_api.OpenOrCreate(RegRoot::CurrentUser, created);
    const RegHandle key = opened.key;
    ASSERT_NE(key, NO_KEY);
    EXPECT_EQ(opened.error, 0u);
    // As a signed number 0xFFFFFFFE is -2, stored low byte first as FE FF FF FF. The second value
    // has four different bytes, so any swap of two shows.
    EXPECT_EQ(m_api.WriteDword(key, L"ReturnCode", 0xFFFFFFFEu), 0u);
    EXPECT_EQ(m_api.WriteDword(key, L"Other", 0x01020304u), 0u);
    m_api.Close(key);

    HKEY direct = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, created.c_str(), 0, KEY_READ, &direct), ERROR_SUCCESS);
    struct Expected {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
    };
    const Expected expected[] = {{L"ReturnCode", {0xFE, 0xFF, 0xFF, 0xFF}}, {L"Other", {0x04, 0x03, 0x02, 0x01}}};
    for (const Expected& e : expected) {
        DWORD type = 0;
        // The buffer is larger than a DWORD and is cut to the size the registry reports, so a
        // value stored with 8 bytes would fail the comparison rather than look like 4.
        std::vector<std::uint8_t> bytes(16);
        DWORD size = static_cast<DWORD>(bytes.size());
        ASSERT_EQ(RegQueryValueExW(direct, e.name, nullptr, &type, bytes.data(), &size), ERROR_SUCCESS);
        bytes.resize(size);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(bytes, e.bytes);
    }
    RegCloseKey(direct);

    // Opening the existing key again works and sees what was written.
    const RegHandle again = m_api.OpenOrCreate(RegRoot::CurrentUser, created).key;
    ASSERT_NE(again, NO_KEY);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    ASSERT_EQ(m_api.ReadValue(again, L"ReturnCode", type, data), 0u);
    EXPECT_EQ(type, REGTYPE_DWORD);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    m_api.Close(again);
}

TEST_F(RegistryApiTest, WriteDwordThroughReadOnlyKeyFails)
{
    const RegHandle key = m_api.OpenForRead(RegRoot::CurrentUser, m_path).key;
    ASSERT_NE(key, NO_KEY);
    EXPECT_EQ(m_api.WriteDword(key, L"ReturnCode", 5), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    m_api.Close(key);
    DWORD type = 0;
    // The refused write must not have left a value behind either; the fixture's own full-access
    // handle looks for it.
    EXPECT_EQ(RegQueryValueExW(m_key, L"ReturnCode", nullptr, &type, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

// The machine lock's operations: a volatile key made once and then opened, deleted through its
// own handle, which then fails for the key made again under the same name; QWORD values and the
// last write time.
TEST_F(RegistryApiTest, AVolatileKeyIsMadeOnceAndDeletedOnlyThroughItsOwnHandle)
{
    const RegHandle parent = m_api.OpenOrCreate(RegRoot::CurrentUser, m_path).key;
    ASSERT_NE(parent, NO_KEY);
    FILETIME before{};
    GetSystemTimeAsFileTime(&before);
    const RegCreate made = m_api.CreateVolatileKey(parent, L"Running");
    ASSERT_EQ(made.error, 0u);
    EXPECT_TRUE(made.created);
    const RegCreate opened = m_api.CreateVolatileKey(parent, L"Running");
    ASSERT_EQ(opened.error, 0u);
    EXPECT_FALSE(opened.created) << "the second one finds it there";

    // Written through one handle and read through the other, which shows that both lead to the
    // same key.
    ASSERT_EQ(m_api.WriteQword(made.key, L"ProcessStarted", 0x0123456789ABCDEFULL), 0u);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    ASSERT_EQ(m_api.ReadValue(opened.key, L"ProcessStarted", type, data), 0u);
    EXPECT_EQ(type, REGTYPE_QWORD);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    std::uint64_t written = 0;
    ASSERT_EQ(m_api.LastWriteTime(made.key, written), 0u);
    // FILETIME counts steps of 100 nanoseconds in two 32-bit halves. The lower bound allows
    // 10,000,000 steps, one second, for differing clock granularity, and the upper bound 60
    // seconds. The allowance is added to the written time, not taken from the start, so the
    // unsigned numbers cannot wrap.
    const std::uint64_t start = (static_cast<std::uint64_t>(before.dwHighDateTime) << 32) | before.dwLowDateTime;
    EXPECT_GE(written + 10'000'000ULL, start) << "written within a second of now";
    EXPECT_LE(written, start + 600'000'000ULL);

    // Volatile below a non-volatile parent: a non-volatile key cannot go below it (1021).
    HKEY child = nullptr;
    HKEY running = nullptr;
    ASSERT_EQ(RegOpenKeyExW(m_key, L"Running", 0, KEY_ALL_ACCESS, &running), ERROR_SUCCESS);
    EXPECT_EQ(RegCreateKeyExW(running, L"Child", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child,
                              nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    RegCloseKey(running);

    EXPECT_EQ(m_api.DeleteKey(made.key), 0u);
    const RegCreate again = m_api.CreateVolatileKey(parent, L"Running");
    ASSERT_EQ(again.error, 0u);
    EXPECT_TRUE(again.created);
    // This handle still refers to the first key, which is gone. A deletion that went by name would
    // remove the new key instead and return 0.
    EXPECT_NE(m_api.DeleteKey(opened.key), 0u) << "a handle to the deleted key";
    // Asking to create the key doubles as the check: created would be true if the deletion above
    // had hit the new key.
    const RegCreate still = m_api.CreateVolatileKey(parent, L"Running");
    EXPECT_FALSE(still.created) << "the key made again is untouched";
    m_api.Close(still.key);
    m_api.Close(again.key);
    m_api.Close(opened.key);
    m_api.Close(made.key);
    m_api.Close(parent);
}

// The reader sees the 64-bit view: of two values at the same path, one written into each
// view, it reads the 64-bit one. This test program is 64-bit, whose default view is the same
// one: the check tells the right view from the wrong one, while the flag itself decides
// something only in a 32-bit build.
TEST(RegistryApiViewTest, OpenForReadSeesThe64BitView)
{
    const std::wstring path = L"Software\\LibrantoTest\\" + test::UniqueName(L"view");
    struct View {
        REGSAM flag;
        DWORD marker;
    };
    // Each view gets its own bit width as the value, so the number read back tells which view the
    // adapter opened.
    const View views[] = {{KEY_WOW64_64KEY, 64}, {KEY_WOW64_32KEY, 32}};
    for (const View& view : views) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS | view.flag, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            RegSetValueExW(key, L"View", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&view.marker), sizeof view.marker),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }

    Win32RegistryApi api;
    const RegHandle key = api.OpenForRead(RegRoot::LocalMachine, path).key;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // The outcome is kept in a bool instead of asserted here, so that the test keys are removed
    // from both views before any ASSERT can end the test.
    const bool read = key != NO_KEY && api.ReadValue(key, L"View", type, data) == 0;
    api.Close(key);
    for (const View& view : views) {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view.flag, 0);
        // Removed only when no other run still has keys below it.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\LibrantoTest", view.flag, 0);
    }

    ASSERT_TRUE(read);
    EXPECT_EQ(type, REGTYPE_DWORD);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{64, 0, 0, 0}));
}

}  // namespace
}  // namespace libranto
