#include "ui/Language.h"

#include <iterator>

#include "common/Text.h"
#include "ui/texts/Czech.h"
#include "ui/texts/English.h"
#include "ui/texts/French.h"
#include "ui/texts/German.h"
#include "ui/texts/Hungarian.h"
#include "ui/texts/Italian.h"
#include "ui/texts/Russian.h"
#include "ui/texts/Spanish.h"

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

// One row per fixed text, one column per language, in the order of UiLanguage.
#define LIBRANTO_FIXED_ROW(name)                                                                                       \
    {                                                                                                                  \
        L"" ENU_F_##name, L"" FRA_F_##name, L"" DEU_F_##name, L"" ITA_F_##name, L"" ESP_F_##name, L"" CSY_F_##name,    \
            L"" RUS_F_##name, L"" HUN_F_##name                                                                         \
    }

constexpr const wchar_t* FIXED_TEXTS[][std::size(ALL_UI_LANGUAGES)] = {
    LIBRANTO_FIXED_ROW(ERROR),
    LIBRANTO_FIXED_ROW(INVALID_OPTIONS),
    LIBRANTO_FIXED_ROW(NO_STANDARD),
    LIBRANTO_FIXED_ROW(INVALID_CONTINUE),
    LIBRANTO_FIXED_ROW(B2B_ERROR),
    LIBRANTO_FIXED_ROW(KAM_ERROR),
    LIBRANTO_FIXED_ROW(NO_PRODUCT_KEY),
    LIBRANTO_FIXED_ROW(NO_COMMON_KEY),
    LIBRANTO_FIXED_ROW(INVALID_CONSOLE_TIMEOUT),
    LIBRANTO_FIXED_ROW(UNSAFE_CONSOLE),
};
#undef LIBRANTO_FIXED_ROW

std::size_t Column(UiLanguage language)
{
    return static_cast<std::size_t>(language);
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

std::wstring LocalizedFixedText(UiLanguage language, FixedText text)
{
    return FIXED_TEXTS[static_cast<std::size_t>(text)][Column(language)];
}

}  // namespace libranto
