// The language of everything Libranto shows: the server's own, when it is one the texts are
// translated into. Chosen once per run from the server's language code; English otherwise.
#pragma once

#include <optional>
#include <string>

#include "deployment/ServerLanguages.h"

namespace libranto {

enum class UiLanguage { English, French, German, Italian, Spanish, Czech, Russian, Hungarian };

inline constexpr UiLanguage ALL_UI_LANGUAGES[] = {
    UiLanguage::English, UiLanguage::French, UiLanguage::German,  UiLanguage::Italian,
    UiLanguage::Spanish, UiLanguage::Czech,  UiLanguage::Russian, UiLanguage::Hungarian,
};

// The language of the texts for a server of that language: its own where the texts are
// translated into it, English otherwise.
UiLanguage LanguageForServer(ServerLanguage server);

// The language's English name, for the run log.
const wchar_t* LanguageName(UiLanguage language);

// The Windows language id its resources are compiled with (LANGUAGE in the resource script).
unsigned short LanguageResourceId(UiLanguage language);

}  // namespace libranto
