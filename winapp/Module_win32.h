// The program's own module, the numbered texts of its string table and its dialog templates,
// each in the language asked for.
#pragma once

#include "common/SystemFailure.h"
#include "winapp/Windows_win32.h"

#include <optional>
#include <string>

namespace libranto {

// The language every resource of the program has; translations may lack some of them.
inline constexpr LANGID PROGRAM_BASE_LANGUAGE = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The module whose resources hold the program's templates, strings and icon.
HINSTANCE ProgramModule();

// A numbered text of the program's string table in language, whole; the base language's
// text when language has none for the id; nothing when neither has one.
std::optional<std::wstring> LoadProgramString(int id, LANGID language = PROGRAM_BASE_LANGUAGE);

// A dialog template in language, or in the base language when language has none; null when
// the template does not exist. It lives as long as the module.
// failure, when given, names the call that found no template in either language.
const DLGTEMPLATE* LoadProgramDialog(int id, LANGID language = PROGRAM_BASE_LANGUAGE, SystemFailure* failure = nullptr);

}  // namespace libranto
