/*
 * Tests reading owner and access entries from open handles, and naming accounts from their SIDs,
 * against real files, folders and accounts. The descriptor tests make a uniquely named object in
 * the temp folder, read it through a handle with chosen access rights, and hand the result with
 * the trusted accounts to FindUntrustedAccess. A failed read must count as untrusted access there,
 * so an error never passes for a harmless descriptor. The naming tests need no object, only SID
 * text.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/Text.h"
#include "env/ObjectSecurity_win32.h"
#include "tests/wine/adapters/TestSupport_win32.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {
namespace {

// READ_CONTROL alone is the right needed to read the owner and the DACL. Sharing delete access
// lets a test remove the file or folder while this handle is still open.
OwnedFile OpenForReadControl(const std::wstring& path, DWORD flags)
{
    return OwnedFile(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, flags, nullptr));
}

TEST(ObjectSecurityTest, AFileOfOurOwnIsOursAndTrusted)
{
    const std::wstring path = test::TempFolderForTest() + test::UniqueName(L"LibrantoDescriptor") + L".txt";
    {
        const OwnedFile made(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(static_cast<bool>(made));
    }
    const OwnedFile file = OpenForReadControl(path, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(static_cast<bool>(file));
    const ObjectSecurity security = ReadObjectSecurity(file.Get());
    const TrustedAccounts trusted = ReadTrustedAccounts();
    // Removed before the checks on what was read, since a failing ASSERT returns at once and would
    // leave the file behind.
    DeleteFileW(path.c_str());

    ASSERT_EQ(security.error, 0u);
    EXPECT_FALSE(security.nullDacl);
    ASSERT_FALSE(trusted.runAccountSid.empty());
    EXPECT_FALSE(trusted.runAccountFailure.Failed()) << SystemFailureWords(trusted.runAccountFailure);
    EXPECT_TRUE(security.failedCall.empty());
    EXPECT_EQ(security.ownerSid, trusted.runAccountSid) << "a file we made is owned by our account";
    EXPECT_FALSE(security.entries.empty());
    EXPECT_EQ(FindUntrustedAccess(security, ObjectLevel::File, trusted), std::nullopt);
}

TEST(ObjectSecurityTest, AFolderIsReadThroughItsHandle)
{
    const std::wstring path = test::TempFolderForTest() + test::UniqueName(L"LibrantoDescriptorFolder");
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    const OwnedFile folder = OpenForReadControl(path, FILE_FLAG_BACKUP_SEMANTICS);
    // A folder that did not open gives an empty result here, so the removal below still runs
    // before the ASSERT reports it.
    const ObjectSecurity security = folder ? ReadObjectSecurity(folder.Get()) : ObjectSecurity{};
    RemoveDirectoryW(path.c_str());

    ASSERT_TRUE(static_cast<bool>(folder));
    EXPECT_EQ(security.error, 0u);
    EXPECT_FALSE(security.ownerSid.empty());
}

TEST(ObjectSecurityTest, AHandleWithoutReadControlGivesNoDescriptor)
{
    const std::wstring path = test::TempFolderForTest() + test::UniqueName(L"LibrantoNoReadControl") + L".txt";
    // Append access does not include READ_CONTROL, so the handle is valid but its descriptor
    // cannot be queried.
    const OwnedFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(static_cast<bool>(file));
    const ObjectSecurity security = ReadObjectSecurity(file.Get());
    EXPECT_NE(security.error, 0u);
    EXPECT_TRUE(FindUntrustedAccess(security, ObjectLevel::File, ReadTrustedAccounts()).has_value())
        << "what cannot be read counts as untrusted";
    DeleteFileW(path.c_str());
}

TEST(ObjectSecurityTest, WellKnownAccountsAreNamedWithoutTheNetwork)
{
    EXPECT_EQ(LocalAccountName(L"S-1-1-0").name, L"Everyone");
    EXPECT_EQ(LocalAccountName(L"S-1-5-32-545").name, L"BUILTIN\\Users");
    EXPECT_FALSE(LocalAccountName(ReadTrustedAccounts().runAccountSid).name.empty());
    EXPECT_FALSE(ProcessAccountName().name.empty());
}

// A name that cannot be told comes back empty with the call that failed; an account that only
// a domain controller could name is not asked for, which is no failure.
TEST(ObjectSecurityTest, AnAccountThatCannotBeNamedSaysWhichCallFailed)
{
    const AccountName notSid = LocalAccountName(L"not a SID");
    EXPECT_EQ(notSid.name, L"");
    EXPECT_EQ(notSid.failure.call, L"ConvertStringSidToSidW");
    EXPECT_NE(notSid.failure.error, 0u);

    // A well-known SID this machine has no account for.
    const AccountName unmapped = LocalAccountName(L"S-1-5-99-1");
    EXPECT_EQ(unmapped.name, L"");
    // rfind from position 0 is a starts-with test: LookupAccountSidW passes, and so does a longer
    // name with the same beginning.
    EXPECT_EQ(unmapped.failure.call.rfind(L"LookupAccountSid", 0), 0u) << ToUtf8(unmapped.failure.call);
    EXPECT_EQ(unmapped.failure.error, static_cast<std::uint32_t>(ERROR_NONE_MAPPED));
}

}  // namespace
}  // namespace libranto
