#include "ui/Language.h"

#include "common/Text.h"

namespace libranto {

namespace {

struct LanguageEntry {
    UiLanguage language;
    const wchar_t* serverCode;  // null for English: it is what any other code gets
    const wchar_t* name;
    unsigned short resourceId;  // MAKELANGID(primary, sub)
};

constexpr LanguageEntry LANGUAGES[] = {
    {UiLanguage::English, nullptr, L"English", 0x0409}, {UiLanguage::French, L"fra", L"French", 0x040C},
    {UiLanguage::German, L"deu", L"German", 0x0407},    {UiLanguage::Italian, L"ita", L"Italian", 0x0410},
    {UiLanguage::Spanish, L"esp", L"Spanish", 0x0C0A},  {UiLanguage::Czech, L"csy", L"Czech", 0x0405},
    {UiLanguage::Russian, L"rus", L"Russian", 0x0419},  {UiLanguage::Hungarian, L"hun", L"Hungarian", 0x040E},
};

const LanguageEntry& Entry(UiLanguage language)
{
    for (const LanguageEntry& entry : LANGUAGES) {
        if (entry.language == language)
            return entry;
    }
    return LANGUAGES[0];
}

}  // namespace

UiLanguage LanguageForServerCode(const std::wstring& code)
{
    for (const LanguageEntry& entry : LANGUAGES) {
        if (entry.serverCode && EqualsNoCase(code, entry.serverCode))
            return entry.language;
    }
    return UiLanguage::English;
}

const wchar_t* LanguageName(UiLanguage language)
{
    return Entry(language).name;
}

unsigned short LanguageResourceId(UiLanguage language)
{
    return Entry(language).resourceId;
}

}  // namespace libranto
