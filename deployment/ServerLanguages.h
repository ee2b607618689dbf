// The languages the server is sold in, as its registry names them: one three-letter code each.
#pragma once

#include <string>

namespace libranto {

// Other is English and any code the server may give besides these.
enum class ServerLanguage { Other, French, German, Italian, Spanish, Czech, Russian, Hungarian };

// The server's language for its code ("fra", "deu", ...), compared whole and folding only ASCII
// letters; anything else, the empty text included, is Other.
ServerLanguage ServerLanguageOfCode(const std::wstring& code);

}  // namespace libranto
