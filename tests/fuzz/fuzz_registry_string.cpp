// Reading registry text: DecodeRegString on arbitrary bytes and types, and the same bytes
// through CRegistry::QueryString over the in-memory registry. Input: the first byte chooses
// the value type (below 0xF0: that byte modulo 8, so the common types come up often; from 0xF0
// on: the next four bytes, little-endian, are the type itself); the rest is the value's data.
//
// Properties: every type but REG_SZ reads as empty text; a REG_SZ value is its 16-bit
// little-endian units up to the first NUL unit, or all whole units when there is none (an odd
// last byte belongs to no character); QueryString gives the same text and leaves no key open.
#include "FuzzSupport.h"
#include "env/Registry.h"
#include "tests/unit/Fakes.h"

using namespace libranto;
using libranto::fuzz::Show;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::uint32_t type = 0;
    std::size_t offset = 1;
    if (data[0] < 0xF0) {
        type = data[0] % 8;
    } else {
        if (size < 5)
            return 0;
        type = static_cast<std::uint32_t>(data[1]) | (static_cast<std::uint32_t>(data[2]) << 8) |
               (static_cast<std::uint32_t>(data[3]) << 16) | (static_cast<std::uint32_t>(data[4]) << 24);
        offset = 5;
    }
    const std::vector<std::uint8_t> bytes(data + offset, data + size);

    const std::wstring text = DecodeRegString(type, bytes);
    const std::string context =
        "type " + std::to_string(type) + ", " + std::to_string(bytes.size()) + " bytes, text " + Show(text);
    if (type != REGTYPE_SZ) {
        FUZZ_CHECK(text.empty(), context);
    } else {
        std::wstring expected;
        for (std::size_t unit = 0; unit < bytes.size() / 2; ++unit) {
            const unsigned value = bytes[2 * unit] + 256u * bytes[2 * unit + 1];
            if (value == 0)
                break;
            expected.push_back(static_cast<wchar_t>(value));
        }
        FUZZ_CHECK(text == expected, context + " expected " + Show(expected));
        FUZZ_CHECK(text.find(L'\0') == std::wstring::npos, context);
    }

    testing::MemoryRegistry registry;
    registry.SetRaw(RegRoot::LocalMachine, L"Software\\Fuzz", L"Value", type, bytes);
    {
        CRegistry key(registry);
        FUZZ_CHECK(key.Open(RegRoot::LocalMachine, L"Software\\Fuzz"), context);
        const std::wstring read = key.QueryString(L"Value");
        FUZZ_CHECK(read == text, context + " QueryString " + Show(read));
        FUZZ_CHECK(key.QueryString(L"Missing").empty(), context);
    }
    FUZZ_CHECK(registry.OpenHandles() == 0 && registry.badCloses == 0, context + ": a key stayed open");
    return 0;
}
