#include "winapp/Module_win32.h"

namespace libranto {

HINSTANCE ProgramModule()
{
    return ::GetModuleHandleW(nullptr);
}

std::optional<std::wstring> LoadProgramString(int id)
{
    // With a zero size LoadStringW hands out a pointer into the resource and the length,
    // so no buffer can cut the text short.
    const wchar_t* text = nullptr;
    int length = ::LoadStringW(ProgramModule(), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
        return std::nullopt;
    return std::wstring(text, static_cast<size_t>(length));
}

}  // namespace libranto
