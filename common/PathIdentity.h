// Whether two paths name the same place, as Windows compares the paths it hands back: the
// final path of an open file against the path that was asked for.
#pragma once

#include <string>

namespace libranto {

// The path in the form both sides are compared in: "\\?\" removed, "\\?\UNC\server" made
// "\\server", forward slashes made backslashes, no trailing backslash below a root.
std::wstring ComparablePath(const std::wstring& path);

// Equal in their comparable forms, ignoring the case of ASCII letters only: a path that differs
// in the case of another letter counts as another place (the run then writes elsewhere rather
// than trust a name it could not match).
bool SamePath(const std::wstring& a, const std::wstring& b);

}  // namespace libranto
