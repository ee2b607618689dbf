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

// The texts written into the code rather than the string table.
enum class FixedText {
    ErrorCaption,  // caption of the install-option and standard-name boxes
    InvalidInstallOptions,
    NoStandardName,
    InvalidContinue,        // %d: the CONTINUE= value
    B2BMigrationError,      // %d: the migration's answer
    KamMigrationError,      // %d: the migration's answer
    NoProductKey,           // the server's product key cannot be opened
    NoCommonKey,            // the installed version's key cannot be opened
    InvalidConsoleTimeout,  // %s: the CONSOLETIMEOUT= value as given
    UnsafeConsole,          // accounts other than the administrators can change the console: not started
};

inline constexpr FixedText ALL_FIXED_TEXTS[] = {
    FixedText::ErrorCaption,    FixedText::InvalidInstallOptions, FixedText::NoStandardName,
    FixedText::InvalidContinue, FixedText::B2BMigrationError,     FixedText::KamMigrationError,
    FixedText::NoProductKey,    FixedText::NoCommonKey,           FixedText::InvalidConsoleTimeout,
    FixedText::UnsafeConsole,
};

// A fixed text in the language; English is the program's original wording.
std::wstring LocalizedFixedText(UiLanguage language, FixedText text);

}  // namespace libranto
