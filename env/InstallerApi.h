// The Windows Installer seam: one query of a product's installation state.
#pragma once

#include <string>

namespace libranto {

inline constexpr int INSTALLSTATE_ADVERTISED_VALUE = 1;
inline constexpr int INSTALLSTATE_DEFAULT_VALUE = 5;

class InstallerApi {
public:
    virtual ~InstallerApi() = default;
    // The state that MsiQueryProductStateW reports for the product code.
    virtual int QueryProductState(const std::wstring& productCode) = 0;
};

}  // namespace libranto
