// Shared by the fuzz targets: turning the fuzzer's bytes into wide texts, and a property check
// that stops the run with a readable account of what failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace libranto::fuzz {

// Wide text from bytes. Every byte but two stands for the character of the same value, so that
// plain ASCII inputs (and the dictionaries) read as themselves. 0x01 takes the next two bytes as
// one raw 16-bit unit (little-endian: NUL, surrogates, line breaks, anything a UTF-16 Windows
// string can hold); 0x02 takes the next four as one raw wchar_t, for the 32-bit wide characters
// of the native build. A truncated escape is dropped.
inline std::wstring WideFrom(const std::uint8_t* data, std::size_t size)
{
    std::wstring out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t b = data[i];
        if (b == 0x01) {
            if (i + 2 >= size)
                break;
            out += static_cast<wchar_t>(data[i + 1] | (data[i + 2] << 8));
            i += 3;
        } else if (b == 0x02) {
            if (i + 4 >= size)
                break;
            const std::uint32_t v =
                static_cast<std::uint32_t>(data[i + 1]) | (static_cast<std::uint32_t>(data[i + 2]) << 8) |
                (static_cast<std::uint32_t>(data[i + 3]) << 16) | (static_cast<std::uint32_t>(data[i + 4]) << 24);
            out += static_cast<wchar_t>(v);
            i += 5;
        } else {
            out += static_cast<wchar_t>(b);
            ++i;
        }
    }
    return out;
}

// The input cut at every raw '\n' byte (never one produced by an escape), each part decoded
// by WideFrom. An empty input gives one empty field.
inline std::vector<std::wstring> Fields(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            fields.push_back(WideFrom(data + start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// The field at index, or empty text when the input has fewer fields.
inline std::wstring FieldOr(const std::vector<std::wstring>& fields, std::size_t index)
{
    return index < fields.size() ? fields[index] : std::wstring();
}

// A wide text in printable ASCII, for failure reports.
inline std::string Show(const std::wstring& text)
{
    std::string out = "\"";
    for (wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u >= 0x20 && u < 0x7F && c != L'"' && c != L'\\') {
            out += static_cast<char>(u);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, u <= 0xFFFF ? "\\u%04X" : "\\U%08X", u);
            out += buf;
        }
    }
    return out + "\"";
}

inline std::string Show(const std::vector<std::wstring>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? ", " : "") + Show(texts[i]);
    return out + "]";
}

[[noreturn]] inline void Fail(const char* file, int line, const char* condition, const std::string& detail)
{
    std::fprintf(stderr, "\n*** property failed at %s:%d\n*** %s\n*** %s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace libranto::fuzz

// Checks a property of the code under test; on failure reports it and aborts, which the fuzzer
// records as a finding together with the input.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::libranto::fuzz::Fail(__FILE__, __LINE__, #condition, (detail));                                          \
    } while (0)
