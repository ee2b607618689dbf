#include "env/InstallerApi_win32.h"

#include <windows.h>
#include <msi.h>

namespace libranto {

int Win32InstallerApi::QueryProductState(const std::wstring& productCode)
{
    return static_cast<int>(MsiQueryProductStateW(productCode.c_str()));
}

}  // namespace libranto
