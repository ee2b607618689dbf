// UTF-8 conversions. The input is read three ways: as UTF-8 bytes, as 16-bit units and as
// 32-bit wide characters, so that both the decoder and the encoder see arbitrary data.
//
// Properties:
// - FromUtf8 gives only Unicode scalar values; ToUtf8 gives only well-formed UTF-8;
// - well-formed UTF-8 survives FromUtf8 then ToUtf8 byte for byte, and for any bytes the
//   decoded text survives another round (decoding is idempotent after one pass);
// - a wide text of scalar values survives ToUtf8 then FromUtf8; any other wide text comes
//   back with each bad unit replaced by U+FFFD (on 16-bit wide characters a well-formed
//   surrogate pair is one character).
#include "FuzzSupport.h"
#include "common/Text.h"

using namespace libranto;
using libranto::fuzz::Show;

namespace {

constexpr wchar_t REPLACEMENT = static_cast<wchar_t>(0xFFFD);

bool Scalar(std::uint32_t cp)
{
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Well-formed UTF-8 by the table of well-formed byte sequences.
bool WellFormed(const std::string& s)
{
    std::size_t i = 0;
    auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
        if (i + k >= s.size())
            return false;
        const auto c = static_cast<unsigned char>(s[i + k]);
        return c >= lo && c <= hi;
    };
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b <= 0x7F) {
            i += 1;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            if (!in(1, 0x80, 0xBF))
                return false;
            i += 2;
            continue;
        }
        if (b == 0xE0) {
            if (!in(1, 0xA0, 0xBF) || !in(2, 0x80, 0xBF))
                return false;
            i += 3;
            continue;
        }
        if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            if (!in(1, 0x80, 0xBF) || !in(2, 0x80, 0xBF))
                return false;
            i += 3;
            continue;
        }
        if (b == 0xED) {
            if (!in(1, 0x80, 0x9F) || !in(2, 0x80, 0xBF))
                return false;
            i += 3;
            continue;
        }
        if (b == 0xF0) {
            if (!in(1, 0x90, 0xBF) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF))
                return false;
            i += 4;
            continue;
        }
        if (b >= 0xF1 && b <= 0xF3) {
            if (!in(1, 0x80, 0xBF) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF))
                return false;
            i += 4;
            continue;
        }
        if (b == 0xF4) {
            if (!in(1, 0x80, 0x8F) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF))
                return false;
            i += 4;
            continue;
        }
        return false;
    }
    return true;
}

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : s) {
        const auto c = static_cast<unsigned char>(byte);
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

bool AllScalar(const std::wstring& text)
{
    for (wchar_t c : text)
        if (!Scalar(static_cast<std::uint32_t>(c)))
            return false;
    return true;
}

// What a wide text of the native width reads as after ToUtf8/FromUtf8: bad units replaced.
std::wstring Cleaned(const std::wstring& text, bool sixteenBit)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<std::uint32_t>(text[i]) & (sixteenBit ? 0xFFFFu : 0xFFFFFFFFu);
        if (sixteenBit && u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += text[i];
                out += text[i + 1];
                ++i;
                continue;
            }
        }
        out += Scalar(u) ? static_cast<wchar_t>(u) : REPLACEMENT;
    }
    return out;
}

void CheckWide(const std::wstring& wide, const char* how)
{
    const std::string utf8 = ToUtf8(wide);
    const std::string context = std::string(how) + " " + Show(wide) + " as UTF-8 " + Hex(utf8);
    FUZZ_CHECK(WellFormed(utf8), context);
    const std::wstring back = FromUtf8(utf8);
    constexpr bool sixteenBit = sizeof(wchar_t) == 2;
    if (!sixteenBit && AllScalar(wide))
        FUZZ_CHECK(back == wide, context + " came back as " + Show(back));
    FUZZ_CHECK(back == Cleaned(wide, sixteenBit), context + " came back as " + Show(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring decoded = FromUtf8(bytes);
    const std::string context = "bytes " + Hex(bytes) + " decoded " + Show(decoded);
    FUZZ_CHECK(AllScalar(decoded) || sizeof(wchar_t) == 2, context);
    FUZZ_CHECK(decoded.size() <= bytes.size(), context);
    const std::string again = ToUtf8(decoded);
    FUZZ_CHECK(WellFormed(again), context + " re-encoded " + Hex(again));
    if (WellFormed(bytes))
        FUZZ_CHECK(again == bytes, context + " re-encoded " + Hex(again));
    else
        FUZZ_CHECK(decoded.find(REPLACEMENT) != std::wstring::npos, context + ": bad bytes without a replacement");
    FUZZ_CHECK(FromUtf8(again) == decoded, context + " is not stable after one pass");

    std::wstring units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    CheckWide(units, "16-bit units");

    std::wstring wide;
    for (std::size_t i = 0; i + 3 < size; i += 4)
        wide += static_cast<wchar_t>(
            static_cast<std::uint32_t>(data[i]) | (static_cast<std::uint32_t>(data[i + 1]) << 8) |
            (static_cast<std::uint32_t>(data[i + 2]) << 16) | (static_cast<std::uint32_t>(data[i + 3]) << 24));
    CheckWide(wide, "wide characters");
    CheckWide(fuzz::WideFrom(data, size), "escaped text");
    return 0;
}
