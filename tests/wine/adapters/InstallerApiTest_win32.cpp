/*
 * Tests the Windows Installer adapter by watching both the states it returns and whether msi.dll
 * is mapped into the test process. Each test makes its own adapter and brackets its real queries
 * with Load and Unload; a query outside that bracket must give -1 and leave the library unloaded.
 * LoadedMsiPath looks at the process's module list without going through the adapter, so the load
 * and unload checks do not rest on the adapter's own word.
 */
#include <gtest/gtest.h>

#include <cwctype>

#include "TestSupport_win32.h"
#include "env/InstallerApi_win32.h"

namespace libranto {
namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring LoadedMsiPath()
{
    const HMODULE msi = GetModuleHandleW(L"msi.dll");
    if (msi == nullptr)
        return L"";
    std::wstring buffer(32768, L'\0');
    // The returned length leaves out the terminator, so this resize cuts the unused NULs and the
    // result compares equal to a plain literal.
    buffer.resize(GetModuleFileNameW(msi, buffer.data(), static_cast<DWORD>(buffer.size())));
    return buffer;
}

TEST(InstallerApiTest, ReportsStatesForProductsNotInstalled)
{
    struct Case {
        const wchar_t* productCode;
        int state;
    };
    const Case cases[] = {
        {L"{00000000-1111-2222-3333-444444444444}", -1},  // INSTALLSTATE_UNKNOWN: never seen
        {L"not a product code", -2},                      // INSTALLSTATE_INVALIDARG
    };
    Win32InstallerApi installer;
    ASSERT_EQ(installer.Load(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        EXPECT_EQ(installer.QueryProductState(c.productCode), c.state);
    }
    installer.Unload();
}

TEST(InstallerApiTest, LoadsMsiFromTheSystemFolderOnlyWhileLoaded)
{
    // The program does not import msi.dll: nothing has it loaded before the adapter does.
    ASSERT_EQ(LoadedMsiPath(), L"");
    Win32InstallerApi installer;
    EXPECT_EQ(installer.QueryProductState(L"not a product code"), -1) << "unknown while not loaded";
    EXPECT_EQ(LoadedMsiPath(), L"");

    ASSERT_EQ(installer.Load(), 0u);
    const std::wstring path = Lower(LoadedMsiPath());
    const std::wstring system32 = L"\\system32\\msi.dll";
    ASSERT_GT(path.size(), system32.size());
    EXPECT_EQ(path.substr(path.size() - system32.size()), system32) << path;
    // The same argument gave -1 before Load, so -2 shows that the query now reaches msi.dll.
    EXPECT_EQ(installer.QueryProductState(L"not a product code"), -2);

    installer.Unload();
    EXPECT_EQ(LoadedMsiPath(), L"") << "freed when the check is done";
    EXPECT_EQ(installer.QueryProductState(L"not a product code"), -1);

    // Loading again after Unload works as the first time.
    ASSERT_EQ(installer.Load(), 0u);
    EXPECT_EQ(installer.QueryProductState(L"{00000000-1111-2222-3333-444444444444}"), -1);
    installer.Unload();
    EXPECT_EQ(LoadedMsiPath(), L"");
}

}  // namespace
}  // namespace libranto
