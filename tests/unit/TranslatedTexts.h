// The string table's texts in every language, from the same definitions the resource scripts
// compile, for the tests: the program itself loads them from its resources.
#pragma once

#include <iterator>
#include <optional>
#include <string>

#include "ui/Language.h"
#include "ui/StringTable.h"
#include "ui/texts/Czech.h"
#include "ui/texts/English.h"
#include "ui/texts/French.h"
#include "ui/texts/German.h"
#include "ui/texts/Hungarian.h"
#include "ui/texts/Italian.h"
#include "ui/texts/Russian.h"
#include "ui/texts/Spanish.h"

namespace libranto {

namespace translated_texts {

struct NumberedText {
    int id;
    const wchar_t* texts[std::size(ALL_UI_LANGUAGES)];
};

// The ids every translation carries, with the English text first.
#define LIBRANTO_NUMBERED_ROW(id)                                                                                      \
    {                                                                                                                  \
        id,                                                                                                            \
        {                                                                                                              \
            L"" IDS_TEXT_##id, L"" FRA_S##id, L"" DEU_S##id, L"" ITA_S##id, L"" ESP_S##id, L"" CSY_S##id,              \
                L"" RUS_S##id, L"" HUN_S##id                                                                           \
        }                                                                                                              \
    }

inline const NumberedText TRANSLATED[] = {
    LIBRANTO_NUMBERED_ROW(102), LIBRANTO_NUMBERED_ROW(104), LIBRANTO_NUMBERED_ROW(105), LIBRANTO_NUMBERED_ROW(106),
    LIBRANTO_NUMBERED_ROW(107), LIBRANTO_NUMBERED_ROW(108), LIBRANTO_NUMBERED_ROW(109), LIBRANTO_NUMBERED_ROW(110),
    LIBRANTO_NUMBERED_ROW(111), LIBRANTO_NUMBERED_ROW(113), LIBRANTO_NUMBERED_ROW(114), LIBRANTO_NUMBERED_ROW(122),
    LIBRANTO_NUMBERED_ROW(130), LIBRANTO_NUMBERED_ROW(131), LIBRANTO_NUMBERED_ROW(132), LIBRANTO_NUMBERED_ROW(133),
    LIBRANTO_NUMBERED_ROW(134), LIBRANTO_NUMBERED_ROW(135), LIBRANTO_NUMBERED_ROW(136), LIBRANTO_NUMBERED_ROW(137),
    LIBRANTO_NUMBERED_ROW(138),
};
#undef LIBRANTO_NUMBERED_ROW

// English only: names, not words.
inline const struct {
    int id;
    const wchar_t* text;
} UNTRANSLATED[] = {
    {IDS_PRODUCT_NAME, L"" IDS_TEXT_103}, {IDS_ADMIN_DEFAULT, L"" IDS_TEXT_115}, {IDS_ADMIN_FRA, L"" IDS_TEXT_116},
    {IDS_ADMIN_ITA, L"" IDS_TEXT_117},    {IDS_ADMIN_ESP, L"" IDS_TEXT_118},     {IDS_ADMIN_CSY, L"" IDS_TEXT_119},
    {IDS_ADMIN_RUS, L"" IDS_TEXT_120},    {IDS_ADMIN_HUN, L"" IDS_TEXT_121},
};

}  // namespace translated_texts

// A numbered text of the string table in the language, as the resources hold it: nothing when
// the language has no text of its own for the id (English always has one for every id of the
// table); the product name and the default administrator names are never translated.
inline std::optional<std::wstring> TranslatedNumberedText(UiLanguage language, int id)
{
    for (const translated_texts::NumberedText& row : translated_texts::TRANSLATED) {
        if (row.id == id)
            return std::wstring(row.texts[static_cast<std::size_t>(language)]);
    }
    if (language == UiLanguage::English) {
        for (const auto& row : translated_texts::UNTRANSLATED) {
            if (row.id == id)
                return std::wstring(row.text);
        }
    }
    return std::nullopt;
}

}  // namespace libranto
