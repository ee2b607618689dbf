/*
 * Finds strings and dialog templates in the executable's own resources by exact language. A lookup
 * that fails in the requested language is repeated in the base language. Strings are copied out,
 * while a template is returned as a pointer into the module.
 */
#include "winapp/Module_win32.h"

namespace libranto {

namespace {

// Asked by language id, not through the thread's UI language: the server's language
// decides, whatever language the person's Windows speaks.
const void* FindProgramResource(LPCWSTR type, LPCWSTR name, LANGID language, DWORD* size,
                                SystemFailure* failure = nullptr)
{
    HRSRC found = ::FindResourceExW(ProgramModule(), type, name, language);
    if (!found) {
        if (failure)
            *failure = {L"FindResourceExW", ::GetLastError()};
        return nullptr;
    }
    HGLOBAL loaded = ::LoadResource(ProgramModule(), found);
    if (!loaded) {
        if (failure)
            *failure = {L"LoadResource", ::GetLastError()};
        return nullptr;
    }
    if (size)
        *size = ::SizeofResource(ProgramModule(), found);
    return ::LockResource(loaded);
}

// A string resource is a block of sixteen counted texts; an id without text has length 0.
std::optional<std::wstring> StringInBlock(int id, LANGID language)
{
    DWORD size = 0;
    // Id 35 is in block (35 >> 4) + 1 = 3, at index 35 & 15 = 3.
    const auto* data = static_cast<const WCHAR*>(FindProgramResource(
        RT_STRING, MAKEINTRESOURCEW(((static_cast<unsigned>(id) >> 4) & 0x0FFF) + 1), language, &size));
    if (!data)
        return std::nullopt;
    const WCHAR* end = data + size / sizeof(WCHAR);
    for (unsigned index = 0; index < (static_cast<unsigned>(id) & 0x0F); ++index) {
        if (data >= end)
            return std::nullopt;
        // Each text is a length in WCHARs followed by that many characters, without a terminator,
        // so earlier texts must be stepped over.
        data += 1 + *data;
    }
    // An empty text counts as missing, which lets LoadProgramString fall back to the base
    // language.
    if (data >= end || *data == 0 || data + 1 + *data > end)
        return std::nullopt;
    return std::wstring(data + 1, *data);
}

}  // namespace

HINSTANCE ProgramModule()
{
    return ::GetModuleHandleW(nullptr);
}

std::optional<std::wstring> LoadProgramString(int id, LANGID language)
{
    // The block mask would otherwise fold larger ids onto valid ones: 0x10000 would read the text
    // of id 0.
    if (id < 0 || id > 0xFFFF)
        return std::nullopt;
    if (std::optional<std::wstring> text = StringInBlock(id, language))
        return text;
    if (language == PROGRAM_BASE_LANGUAGE)
        return std::nullopt;
    return StringInBlock(id, PROGRAM_BASE_LANGUAGE);
}

const DLGTEMPLATE* LoadProgramDialog(int id, LANGID language, SystemFailure* failure)
{
    const void* data = FindProgramResource(RT_DIALOG, MAKEINTRESOURCEW(id), language, nullptr, failure);
    // A failed second lookup overwrites failure; a successful one leaves the first error there, so
    // the returned pointer decides.
    if (!data && language != PROGRAM_BASE_LANGUAGE)
        data = FindProgramResource(RT_DIALOG, MAKEINTRESOURCEW(id), PROGRAM_BASE_LANGUAGE, nullptr, failure);
    return static_cast<const DLGTEMPLATE*>(data);
}

}  // namespace libranto
