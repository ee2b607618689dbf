// Whether a product of the server is installed, asked of Windows Installer.
#pragma once

#include <string>

#include "env/InstallerApi.h"

namespace libranto {

// True exactly when the product is advertised or installed.
bool IsProductInstalled(InstallerApi& installer, const std::wstring& productCode);

// Asks the server's product codes, the first table then the second, and stops at the first
// one installed.
bool IsAnyServerProductInstalled(InstallerApi& installer);

}  // namespace libranto
