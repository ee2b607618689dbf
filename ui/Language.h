// The language of everything Libranto shows: the server's own, when it is one the texts are
// translated into. Chosen once per run from the server's language code; English otherwise.
#pragma once

#include <optional>
#include <string>

namespace libranto {

enum class UiLanguage { English, French, German, Italian, Spanish, Czech, Russian, Hungarian };

inline constexpr UiLanguage ALL_UI_LANGUAGES[] = {
    UiLanguage::English, UiLanguage::French, UiLanguage::German,  UiLanguage::Italian,
    UiLanguage::Spanish, UiLanguage::Czech,  UiLanguage::Russian, UiLanguage::Hungarian,
};

// The language for a server language code ("fra", "deu", ...), without regard to case and
// as a whole text; anything else, the empty text included, gives English.
UiLanguage LanguageForServerCode(const std::wstring& code);

// The language's English name, for the run log.
const wchar_t* LanguageName(UiLanguage language);

// The Windows language id its resources are compiled with (LANGUAGE in the resource script).
unsigned short LanguageResourceId(UiLanguage language);

}  // namespace libranto
