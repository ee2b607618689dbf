// Whether a product of the server is installed, asked of Windows Installer.
#pragma once

#include <cstdint>
#include <string>

#include "common/SystemError.h"
#include "env/InstallerApi.h"

namespace libranto {

// True exactly when the product is advertised or installed.
bool IsProductInstalled(InstallerApi& installer, const std::wstring& productCode);

struct ServerProductCheck {
    bool installed = false;
    // Why Windows Installer could not be loaded; then no product counts as installed.
    std::uint32_t loadError = SYSTEM_ERROR_NONE;
};

// Loads Windows Installer, asks the server's product codes, the first table then the second,
// stops at the first one installed, and unloads it again.
[[nodiscard]] ServerProductCheck CheckServerProducts(InstallerApi& installer);

}  // namespace libranto
