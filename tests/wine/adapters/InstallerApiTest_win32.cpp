#include <gtest/gtest.h>

#include "env/InstallerApi_win32.h"

namespace libranto {
namespace {

TEST(InstallerApiTest, ReportsStatesForProductsNotInstalled)
{
    struct Case {
        const wchar_t* productCode;
        int state;
    };
    const Case cases[] = {
        {L"{00000000-1111-2222-3333-444444444444}", -1},  // INSTALLSTATE_UNKNOWN: never seen
        {L"not a product code", -2},                       // INSTALLSTATE_INVALIDARG
    };
    Win32InstallerApi installer;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        EXPECT_EQ(installer.QueryProductState(c.productCode), c.state);
    }
}

}  // namespace
}  // namespace libranto
