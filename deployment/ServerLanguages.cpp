/*
 * Turns the server's language code into a ServerLanguage by searching one constant table, so a new
 * language needs a row there too.
 */
#include "deployment/ServerLanguages.h"

#include "common/Text.h"

namespace libranto {

namespace {

struct ServerLanguageCode {
    ServerLanguage language;
    const wchar_t* code;
};

constexpr ServerLanguageCode CODES[] = {
    {ServerLanguage::French, L"fra"},    {ServerLanguage::German, L"deu"}, {ServerLanguage::Italian, L"ita"},
    {ServerLanguage::Spanish, L"esp"},   {ServerLanguage::Czech, L"csy"},  {ServerLanguage::Russian, L"rus"},
    {ServerLanguage::Hungarian, L"hun"},
};

}  // namespace

ServerLanguage ServerLanguageOfCode(const std::wstring& code)
{
    for (const ServerLanguageCode& entry : CODES) {
        // L"DEU" fails on the French row, matches the second and returns German.
        if (EqualsNoCase(code, entry.code))
            return entry.language;
    }
    return ServerLanguage::Other;
}

}  // namespace libranto
