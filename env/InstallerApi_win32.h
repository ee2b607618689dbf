// The Windows Installer seam over msi.dll, loaded from the system folder only: the program's
// own folder may hold a planted msi.dll, and the program usually runs elevated.
#pragma once

#include "env/InstallerApi.h"
#include "winapp/OwnedHandle_win32.h"

#include <msi.h>

namespace libranto {

class Win32InstallerApi : public InstallerApi {
public:
    // LoadLibraryExW's or GetProcAddress's error when msi.dll or MsiQueryProductStateW is missing.
    [[nodiscard]] std::uint32_t Load() override;
    // MsiQueryProductStateW's answer, unchanged (-1 for an unknown product).
    int QueryProductState(const std::wstring& productCode) override;
    void Unload() override;

private:
    // Only the declaration's type: the program does not import msi.dll.
    using QueryProductStateFunction = decltype(&::MsiQueryProductStateW);

    OwnedModule m_msi;
    QueryProductStateFunction m_queryProductState = nullptr;
};

}  // namespace libranto
