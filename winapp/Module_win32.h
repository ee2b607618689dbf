// The program's own module and the numbered texts of its string table.
#pragma once

#include "winapp/Windows_win32.h"

#include <optional>
#include <string>

namespace libranto {

// The module whose resources hold the program's templates, strings and icon.
HINSTANCE ProgramModule();

// A numbered text of the program's string table, whole; nothing when the id has no text.
std::optional<std::wstring> LoadProgramString(int id);

}  // namespace libranto
