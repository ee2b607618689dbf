/*
 * One constant table ties each interface language to a server language, an English name and a
 * Windows language id, and the lookups scan it by server language or by interface language.
 */
#include "ui/Language.h"

namespace libranto {

namespace {

struct LanguageEntry {
    UiLanguage language;
    ServerLanguage server;
    const wchar_t* name;
    // The sublanguage sits above the low ten bits: Spanish is 3 << 10 | 0x0A = 0x0C0A.
    unsigned short resourceId;  // MAKELANGID(primary, sub)
};

// English stays first because Entry falls back to row 0.
constexpr LanguageEntry LANGUAGES[] = {
    {UiLanguage::English, ServerLanguage::Other, L"English", 0x0409},
    {UiLanguage::French, ServerLanguage::French, L"French", 0x040C},
    {UiLanguage::German, ServerLanguage::German, L"German", 0x0407},
    {UiLanguage::Italian, ServerLanguage::Italian, L"Italian", 0x0410},
    {UiLanguage::Spanish, ServerLanguage::Spanish, L"Spanish", 0x0C0A},
    {UiLanguage::Czech, ServerLanguage::Czech, L"Czech", 0x0405},
    {UiLanguage::Russian, ServerLanguage::Russian, L"Russian", 0x0419},
    {UiLanguage::Hungarian, ServerLanguage::Hungarian, L"Hungarian", 0x040E},
};

const LanguageEntry& Entry(UiLanguage language)
{
    for (const LanguageEntry& entry : LANGUAGES) {
        if (entry.language == language)
            return entry;
    }
    // Reached only by a value outside the enumerators, as each has a row.
    return LANGUAGES[0];
}

}  // namespace

UiLanguage LanguageForServer(ServerLanguage server)
{
    for (const LanguageEntry& entry : LANGUAGES) {
        if (entry.server == server)
            return entry.language;
    }
    // Server languages without a row end here; Other already matches the English row.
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
