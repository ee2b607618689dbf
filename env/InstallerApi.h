// The Windows Installer seam: loading Windows Installer, and one query of a product's
// installation state while it is loaded.
#pragma once

#include <cstdint>
#include <string>

namespace libranto {

inline constexpr int INSTALLSTATE_UNKNOWN_VALUE = -1;
inline constexpr int INSTALLSTATE_ADVERTISED_VALUE = 1;
inline constexpr int INSTALLSTATE_DEFAULT_VALUE = 5;

class InstallerApi {
public:
    virtual ~InstallerApi() = default;
    // Loads Windows Installer for the queries that follow, until Unload. SYSTEM_ERROR_NONE, or
    // the system error that kept it from loading (then nothing stays loaded).
    [[nodiscard]] virtual std::uint32_t Load() = 0;
    // The state that MsiQueryProductStateW reports for the product code; INSTALLSTATE_UNKNOWN_VALUE
    // when Windows Installer is not loaded.
    virtual int QueryProductState(const std::wstring& productCode) = 0;
    // Releases what Load loaded; nothing when nothing is loaded.
    virtual void Unload() = 0;
};

}  // namespace libranto
