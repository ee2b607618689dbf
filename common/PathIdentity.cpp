/*
 * Brings each path into one comparable spelling and then compares the two texts.
 */
#include "common/PathIdentity.h"

#include "common/Text.h"

namespace libranto {

std::wstring ComparablePath(const std::wstring& path)
{
    std::wstring result = path;
    for (wchar_t& c : result) {
        if (c == L'/')
            c = L'\\';
    }
    // Slashes are backslashes by now, so "//?/UNC/srv/x" also becomes "\\srv\x". This test comes
    // first because the shorter prefix would match too and leave "UNC\srv\x".
    if (result.size() >= 8 && EqualsNoCase(result.substr(0, 8), L"\\\\?\\UNC\\"))
        result = L"\\\\" + result.substr(8);
    else if (result.rfind(L"\\\\?\\", 0) == 0)
        result = result.substr(4);
    // "C:\" and "\\" keep their backslash; every other path loses its last one.
    if (result.size() > 3 && result.back() == L'\\')
        result.pop_back();
    return result;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return EqualsNoCase(ComparablePath(a), ComparablePath(b));
}

}  // namespace libranto
