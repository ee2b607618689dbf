// The Windows Installer seam over msi.dll.
#pragma once

#include "env/InstallerApi.h"

namespace libranto {

class Win32InstallerApi : public InstallerApi {
public:
    // MsiQueryProductStateW's answer, unchanged (-1 for an unknown product).
    int QueryProductState(const std::wstring& productCode) override;
};

}  // namespace libranto
