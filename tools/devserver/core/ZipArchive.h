// Just enough of the zip format to accept or refuse a library archive: the end record, the
// central directory, the local headers, and the content of stored (uncompressed) members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devserver {

struct ZipEntry {
    std::string name;          // as stored (UTF-8 or code page 437; ASCII in our archives)
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeaderOffset = 0;
};

std::uint32_t Crc32(const std::string& bytes);

// Lists the members of a whole archive held in memory. Fails (returning the reason) on a
// missing end record, a directory outside the data, an entry whose local header does not
// match, a member that runs past the data, a compression method other than stored or deflate,
// zip64 and multi-disk archives.
std::wstring ReadZipDirectory(const std::string& archive, std::vector<ZipEntry>& entries);

// The content of a stored member, its CRC checked. Deflated members are refused.
std::wstring ReadStoredMember(const std::string& archive, const ZipEntry& entry, std::string& content);

// What "library.ini" in an archive says about the library it carries.
struct LibraryManifest {
    std::wstring identifier;
    std::wstring name;
    std::wstring code;
};

inline constexpr const char* LIBRARY_MANIFEST_NAME = "library.ini";

// Reads the archive's "library.ini" (section [Library], keys Identifier, Name, Code; stored,
// so that the console needs no decompressor). Identifier must be a GUID in registry text form
// and Name must be present and free of control characters. Empty on success.
std::wstring ReadLibraryManifest(const std::string& archive, LibraryManifest& manifest);

// True for "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits.
bool IsRegistryGuid(const std::wstring& text);

}  // namespace devserver
