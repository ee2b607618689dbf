#include "env/InstallerApi_win32.h"

namespace libranto {

std::uint32_t Win32InstallerApi::Load()
{
    Unload();
    // msi.dll is not one of the system's known DLLs: a plain load would look in the program's
    // folder first.
    OwnedModule msi(::LoadLibraryExW(L"msi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!msi)
        return ::GetLastError();
    const FARPROC function = ::GetProcAddress(msi.Get(), "MsiQueryProductStateW");
    if (function == nullptr)
        return ::GetLastError();
    // Through void*: the address has the type GetProcAddress gives every export.
    m_queryProductState = reinterpret_cast<QueryProductStateFunction>(reinterpret_cast<void*>(function));
    m_msi = std::move(msi);
    return ERROR_SUCCESS;
}

int Win32InstallerApi::QueryProductState(const std::wstring& productCode)
{
    if (m_queryProductState == nullptr)
        return INSTALLSTATE_UNKNOWN_VALUE;
    return static_cast<int>(m_queryProductState(productCode.c_str()));
}

void Win32InstallerApi::Unload()
{
    m_queryProductState = nullptr;
    m_msi.Reset();
}

}  // namespace libranto
