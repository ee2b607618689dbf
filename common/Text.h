// Text helpers that behave the same in the native and the Windows build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace libranto {

using FormatArg = std::variant<std::wstring, std::int32_t>;

// printf-style formatting for the system's texts: "%s" takes a text, "%d" a signed 32-bit
// integer in decimal, "%%" is a percent sign. A directive without a matching argument is
// kept as it stands; surplus arguments are ignored.
std::wstring FormatText(const std::wstring& format, std::initializer_list<FormatArg> args);

// Upper-case hexadecimal digits without a prefix, at least minimumDigits of them.
std::wstring HexText(std::uint32_t value, int minimumDigits = 1);

// UTF-8 from a wide text (UTF-16 on Windows, UTF-32 elsewhere); bad code units become U+FFFD.
std::string ToUtf8(const std::wstring& text);
// Wide text from UTF-8; bad sequences become U+FFFD.
std::wstring FromUtf8(const std::string& text);
// Wide text from UTF-16 code units; unpaired surrogates become U+FFFD.
std::wstring FromUtf16(const std::u16string& units);

// Compares whole texts, folding only ASCII letters.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);

// Removes every non-overlapping occurrence of what, scanning left to right once.
std::wstring RemoveAll(const std::wstring& text, const std::wstring& what);

// Unicode white space, as the platform's wide classification counts it.
bool IsWideSpace(wchar_t c);
// The text without white space (IsWideSpace) at either end.
std::wstring TrimWideSpace(const std::wstring& text);

// Leading white space skipped, an optional sign, then digits up to the first non-digit; no
// digits gives 0. Values beyond 32 bits saturate.
std::int32_t ParseDecimal(const std::wstring& text);

// The text without the double quotes at either end, however many there are.
std::wstring StripEnclosingQuotes(const std::wstring& text);

}  // namespace libranto
