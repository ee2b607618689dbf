/*
 * Checks the structure of a zip archive held in memory and reads the library manifest from it. The
 * path runs from the end record to the central directory, from each directory entry to its local
 * header, and from there to the member's data. Bounds are proven while the directory is listed,
 * and reading a member relies on that, so an entry may only be used with the same archive it was
 * listed from. Errors travel as text, with an empty string for success.
 */
#include "tools/devserver/core/ZipArchive.h"

#include "tools/devserver/core/Text.h"

namespace devserver {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;

// Zip numbers are little-endian. There is no bounds check here: callers must know that the bytes
// exist, by Fits or by an earlier size test.
std::uint16_t U16(const std::string& data, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}

std::uint32_t U32(const std::string& data, std::size_t at)
{
    // The upper half is widened before the shift, since a 16-bit value would be promoted to int
    // and could overflow it.
    return static_cast<std::uint32_t>(U16(data, at)) | (static_cast<std::uint32_t>(U16(data, at + 2)) << 16);
}

bool Fits(const std::string& data, std::uint64_t at, std::uint64_t length)
{
    // Compares by subtraction, because at + length could wrap. The first test keeps the
    // subtraction from going below zero.
    return at <= data.size() && length <= data.size() - at;
}

}  // namespace

std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        // Bitwise form of the reflected CRC-32. The term 0 - (crc & 1) is all ones when the low
        // bit is set and zero otherwise, so it applies the polynomial without a branch. Empty
        // input gives 0.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::wstring ReadZipDirectory(const std::string& archive, std::vector<ZipEntry>& entries)
{
    // On failure the list may hold the members accepted so far, so the returned text must be
    // checked before the list is used.
    entries.clear();
    if (archive.size() < END_SIZE)
        return L"too short to be a zip archive";
    // The end record sits at the end, behind a comment of at most 65535 bytes.
    std::size_t end = std::string::npos;
    const std::size_t lowest = archive.size() >= END_SIZE + 0xFFFF ? archive.size() - END_SIZE - 0xFFFF : 0;
    // Searches backward from the last possible place. The decrement sits in the condition so that
    // position 0 is still tried without the unsigned counter wrapping inside the loop: for 100
    // bytes it runs from 78 down to 0.
    for (std::size_t at = archive.size() - END_SIZE + 1; at-- > lowest;) {
        // The signature could also occur inside the comment, so the comment length must lead
        // exactly to the end of the archive.
        if (U32(archive, at) == END_SIGNATURE && at + END_SIZE + U16(archive, at + 20) == archive.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos)
        return L"no end-of-central-directory record";
    if (U16(archive, end + 4) != 0 || U16(archive, end + 6) != 0)
        return L"multi-disk archive";
    const std::uint16_t count = U16(archive, end + 10);
    // The entries on this disk and in total must be equal, else part of the directory lies
    // elsewhere.
    if (count != U16(archive, end + 8))
        return L"multi-disk archive";
    const std::uint32_t directorySize = U32(archive, end + 12);
    const std::uint32_t directoryOffset = U32(archive, end + 16);
    // All-ones fields mean that the real value stands in a zip64 record, which is not read here.
    if (count == 0xFFFF || directoryOffset == 0xFFFFFFFFu)
        return L"zip64 archive";
    // The directory must end at or before the end record; the sum is made in 64 bits so that it
    // cannot wrap.
    if (!Fits(archive, directoryOffset, directorySize) || directoryOffset + std::uint64_t{directorySize} > end) {
        return L"central directory outside the archive";
    }

    std::size_t at = directoryOffset;
    for (std::uint16_t k = 0; k < count; ++k) {
        if (!Fits(archive, at, CENTRAL_SIZE) || U32(archive, at) != CENTRAL_SIGNATURE) {
            return L"broken central directory entry " + std::to_wstring(k);
        }
        ZipEntry entry;
        const std::uint16_t flags = U16(archive, at + 8);
        entry.method = U16(archive, at + 10);
        entry.crc32 = U32(archive, at + 16);
        entry.compressedSize = U32(archive, at + 20);
        entry.size = U32(archive, at + 24);
        const std::uint16_t nameLength = U16(archive, at + 28);
        const std::uint16_t extraLength = U16(archive, at + 30);
        const std::uint16_t commentLength = U16(archive, at + 32);
        entry.localHeaderOffset = U32(archive, at + 42);
        const std::uint64_t entryLength = CENTRAL_SIZE + std::uint64_t{nameLength} + extraLength + commentLength;
        // The fixed part was checked above; this covers the variable name, extra field and comment
        // before the name is copied.
        if (!Fits(archive, at, entryLength))
            return L"central directory entry runs past the archive";
        entry.name = archive.substr(at + CENTRAL_SIZE, nameLength);
        if (flags & 0x0001)
            return L"encrypted member: " + FromUtf8(entry.name);
        if (entry.method != 0 && entry.method != 8)
            return L"unsupported compression in " + FromUtf8(entry.name);
        if (entry.compressedSize == 0xFFFFFFFFu || entry.localHeaderOffset == 0xFFFFFFFFu)
            return L"zip64 member";

        // The local header must agree with the directory, and the data must lie inside the archive.
        const std::size_t local = entry.localHeaderOffset;
        if (!Fits(archive, local, LOCAL_SIZE) || U32(archive, local) != LOCAL_SIGNATURE) {
            return L"missing local header for " + FromUtf8(entry.name);
        }
        const std::uint16_t localNameLength = U16(archive, local + 26);
        const std::uint16_t localExtraLength = U16(archive, local + 28);
        // The lengths are compared first. The name comparison stays within the archive's bounds
        // even if the name is cut off, and then simply differs.
        if (U16(archive, local + 8) != entry.method || localNameLength != nameLength ||
            archive.compare(local + LOCAL_SIZE, nameLength, entry.name) != 0) {
            return L"local header does not match the directory for " + FromUtf8(entry.name);
        }
        // The extra field may have another length here than in the directory, so the data position
        // is taken from the local header's own lengths.
        const std::uint64_t dataOffset = local + LOCAL_SIZE + std::uint64_t{localNameLength} + localExtraLength;
        if (!Fits(archive, dataOffset, entry.compressedSize) || dataOffset + entry.compressedSize > directoryOffset) {
            return L"member data runs past its place: " + FromUtf8(entry.name);
        }
        // Stored data is not transformed, so both sizes must be equal; ReadStoredMember depends on
        // this when it copies by size.
        if (entry.method == 0 && entry.compressedSize != entry.size)
            return L"stored member with two sizes";
        entries.push_back(std::move(entry));
        at += static_cast<std::size_t>(entryLength);
    }
    // The entries must fill the directory exactly, so neither surplus bytes nor a wrong entry
    // count goes unnoticed.
    if (at != directoryOffset + directorySize)
        return L"central directory size does not match its entries";
    return {};
}

std::wstring ReadStoredMember(const std::string& archive, const ZipEntry& entry, std::string& content)
{
    if (entry.method != 0)
        return L"member is compressed: " + FromUtf8(entry.name);
    const std::size_t local = entry.localHeaderOffset;
    const std::size_t dataOffset = local + LOCAL_SIZE + U16(archive, local + 26) + U16(archive, local + 28);
    // The content is assigned before the checksum is compared, so after a mismatch it holds the
    // bad bytes.
    content = archive.substr(dataOffset, entry.size);
    if (Crc32(content) != entry.crc32)
        return L"checksum mismatch in " + FromUtf8(entry.name);
    return {};
}

bool IsRegistryGuid(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        // Index 0 is the brace, so groups of 8, 4, 4, 4 and 12 digits put the hyphens at 9, 14, 19
        // and 24.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != L'-')
                return false;
        } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
            return false;
        }
    }
    return true;
}

std::wstring ReadLibraryManifest(const std::string& archive, LibraryManifest& manifest)
{
    std::vector<ZipEntry> entries;
    if (std::wstring error = ReadZipDirectory(archive, entries); !error.empty())
        return error;
    const ZipEntry* found = nullptr;
    for (const ZipEntry& entry : entries) {
        // The match is by exact case and whole name, so "sub/library.ini" does not count. Among
        // equal names the last one is kept.
        if (entry.name == LIBRARY_MANIFEST_NAME)
            found = &entry;
    }
    if (found == nullptr)
        return L"no library.ini in the archive";
    std::string content;
    if (std::wstring error = ReadStoredMember(archive, *found, content); !error.empty())
        return error;
    const IniFile ini = IniFile::Parse(content);
    // The manifest is filled before it is checked, so its fields mean something only when the
    // result is empty. Code is optional and stays empty when missing.
    manifest.identifier = ini.Get(L"Library", L"Identifier").value_or(L"");
    manifest.name = ini.Get(L"Library", L"Name").value_or(L"");
    manifest.code = ini.Get(L"Library", L"Code").value_or(L"");
    if (!IsRegistryGuid(manifest.identifier))
        return L"library.ini has no valid Identifier";
    if (manifest.name.empty())
        return L"library.ini has no Name";
    // The store keeps its records as lines with tabs between the fields, so a tab in a name would
    // shift the fields after it.
    for (const wchar_t c : manifest.name + manifest.code) {
        if (c < 0x20)
            return L"library.ini holds a control character";
    }
    return {};
}

}  // namespace devserver
