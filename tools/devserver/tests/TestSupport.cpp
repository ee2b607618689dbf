/*
 * Supplies what the tests run on: a temporary folder that removes itself, a file system over POSIX
 * and standard library calls, a host that records sleeps instead of waiting, and a builder of
 * small zip archives in memory. Paths are wide strings outside and become UTF-8 where they reach
 * the disk. The failRename switch and the onSleep callback let a test step into the middle of an
 * operation.
 */
#include "tools/devserver/tests/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/devserver/core/Text.h"
#include "tools/devserver/core/ZipArchive.h"

namespace devserver::testing {

namespace fs = std::filesystem;

namespace {

fs::path P(const std::wstring& path)
{
    return fs::path(ToUtf8(path));
}

// Writes the low byte first, as the zip format wants: 0x1234 becomes 34 12.
void Put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 becomes 50 4b 03 04, the "PK" mark at the start of a zip.
void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::string Utf8(const std::wstring& text)
{
    return ToUtf8(text);
}

TempFolder::TempFolder()
{
    // mkdtemp writes the real name over the six X in place, so it needs a string of its own that
    // it can change.
    std::string pattern = (fs::temp_directory_path() / "devserver-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // Passing an error code keeps remove_all from throwing file system errors out of a destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

// An empty name gives the folder itself. A name such as program/devserver-test.ini may reach into
// a subfolder, which is not created here.
std::wstring TempFolder::Path(const std::wstring& name) const
{
    return FromUtf8((name.empty() ? m_path : m_path / ToUtf8(name)).string());
}

// Opens in binary mode so that the bytes come back unchanged. A file that cannot be opened gives
// nullopt, while an empty one gives an empty string.
std::optional<std::string> PosixFileSystem::ReadAll(const std::wstring& path)
{
    std::ifstream in(P(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the new content to a file beside the target and renames it over the target at the end.
// Both lie in the same folder and so on one file system, where a rename swaps the file in one
// step: a reader sees the old content or the new, not a mixture.
bool PosixFileSystem::ReplaceAtomically(const std::wstring& path, const std::string& content)
{
    const std::string temp = ToUtf8(path) + ".tmp" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and fsync brings the data to the disk before the rename
    // can make it visible.
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && fsync(fd) == 0;
    // close stands first in the condition so that it runs in every case. failRename then takes the
    // path of a real failure: the temporary file goes and the target stays untouched.
    if (close(fd) != 0 || !written || failRename) {
        std::remove(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), ToUtf8(path).c_str()) == 0;
}

bool PosixFileSystem::Append(const std::wstring& path, const std::string& content)
{
    std::ofstream out(P(path), std::ios::binary | std::ios::app);
    out << content;
    return static_cast<bool>(out);
}

bool PosixFileSystem::Exists(const std::wstring& path)
{
    std::error_code ignored;
    return fs::exists(P(path), ignored);
}

// Also returns false when there was nothing to remove.
bool PosixFileSystem::Remove(const std::wstring& path)
{
    std::error_code ignored;
    return fs::remove(P(path), ignored);
}

bool PosixFileSystem::EnsureFolder(const std::wstring& path)
{
    std::error_code error;
    // create_directories returns false for a folder that already exists, so the result is taken
    // from is_directory instead.
    fs::create_directories(P(path), error);
    return fs::is_directory(P(path), error);
}

std::wstring PosixFileSystem::Join(const std::wstring& folder, const std::wstring& name)
{
    // "a" and "b" give "a/b", "a/" and "b" give the same, and an empty folder gives "b".
    return folder.empty() || folder.back() == L'/' ? folder + name : folder + L"/" + name;
}

bool PosixFileSystem::IsAbsolute(const std::wstring& path)
{
    return !path.empty() && path[0] == L'/';
}

std::optional<std::wstring> FakeHost::Environment(const std::wstring& name)
{
    const auto it = environment.find(name);
    if (it == environment.end())
        return std::nullopt;
    return it->second;
}

// Returns at once but moves tick on by the time asked for. The sleep is recorded before onSleep
// runs, so the callback already finds it in the list.
void FakeHost::SleepMs(unsigned milliseconds)
{
    sleeps.push_back(milliseconds);
    tick += milliseconds;
    if (onSleep)
        onSleep();
}

// Builds two texts side by side: data takes a header and the content of each member, directory
// takes the matching central record. The directory is then appended, followed by the end record
// that says where it begins. Nothing is compressed: method is only written into the headers, and
// the content goes in as given.
std::string MakeZip(const std::vector<ZipMember>& members)
{
    std::string data;
    std::string directory;
    for (const ZipMember& m : members) {
        // Taken before the header is written, because the central record must point at the header.
        // With a name of 1 byte and 3 bytes of content, the second member starts at 30 + 1 + 3 =
        // 34.
        const std::uint32_t offset = static_cast<std::uint32_t>(data.size());
        const std::uint32_t crc = Crc32(m.data);
        const std::uint32_t size = static_cast<std::uint32_t>(m.data.size());
        Put32(data, 0x04034b50);
        Put16(data, 20);
        Put16(data, 0);
        Put16(data, m.method);
        Put32(data, 0);  // time and date
        Put32(data, crc);
        Put32(data, size);
        Put32(data, size);
        Put16(data, static_cast<std::uint32_t>(m.name.size()));
        Put16(data, 0);
        data += m.name + m.data;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, m.method);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(m.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += m.name;
    }
    // Has to be read before the directory is appended, or it would point past it.
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(data.size());
    data += directory;
    Put32(data, 0x06054b50);
    Put16(data, 0);
    Put16(data, 0);
    Put16(data, static_cast<std::uint32_t>(members.size()));
    Put16(data, static_cast<std::uint32_t>(members.size()));
    Put32(data, static_cast<std::uint32_t>(directory.size()));
    Put32(data, directoryOffset);
    // The archive comment has length zero, so the end record is exactly the last 22 bytes.
    Put16(data, 0);
    return data;
}

// The library.ini carries the identifier and the name that the import tests expect to find again
// in the notes and the store.
std::string MakeLibraryZip(const std::string& identifier, const std::string& name)
{
    return MakeZip({{"library.ini", "[Library]\r\nIdentifier=" + identifier + "\r\nName=" + name + "\r\nCode=X\r\n", 0},
                    {"parts/bolt.prt", "x\x9c\x03\x00", 8}});
}

}  // namespace devserver::testing
