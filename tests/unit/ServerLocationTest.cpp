/*
 * Checks how the server console's start command and the server's language are read from the
 * registry, using an in-memory registry in place of the real one. The lookup goes from the product
 * key through its CurVersion value to that version's Common key, where InstallLocation and
 * Language are stored. Each case starts with an empty registry and adds just the keys it needs,
 * except the language test, which grows one registry step by step. Every test ends by checking
 * that no key handle is left open, on success and on failure alike.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Fakes.h"
#include "env/ServerLocation.h"

using namespace libranto;
using namespace libranto::testing;

namespace {
const std::wstring PRODUCT = L"Software\\Velmora\\PLM";
// The version is part of this path, so a test that uses it must also store 12.0 as CurVersion, or
// the lookup goes to another key.
const std::wstring COMMON = L"Software\\Velmora\\PLM\\12.0\\Common";
}  // namespace

TEST(FindServerConsole, QuotedConsolePathFromTheInstallFolder)
{
    struct Case {
        const char* name;
        std::optional<std::wstring> location;
        std::wstring command;
    };
    // The location is normalised before the console's relative path is added and the whole put in
    // quotes. In D:\Srv\.\old\..\..\Srv2 the single dot drops out, the first pair of dots removes
    // old and the second removes Srv, which leaves D:\Srv2. On a share, \\files\apps is the root,
    // so further pairs of dots have nothing left to remove.
    const Case cases[] = {
        {"no trailing backslash", L"C:\\Srv", L"\"C:\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"trailing backslash", L"C:\\Srv\\", L"\"C:\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"doubled separators made one", L"C:\\Srv\\\\", L"\"C:\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"dot parts resolved", L"D:\\Srv\\.\\old\\..\\..\\Srv2",
         L"\"D:\\Srv2\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"dot parts stop at the drive", L"D:\\..\\..\\Srv", L"\"D:\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"long form", L"\\\\?\\D:\\Srv", L"\"\\\\?\\D:\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"share", L"\\\\files\\apps\\Srv", L"\"\\\\files\\apps\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"share in the long form", L"\\\\?\\UNC\\files\\apps\\Srv",
         L"\"\\\\?\\UNC\\files\\apps\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"dot parts of a share stop at the share", L"\\\\files\\apps\\..\\..\\Srv",
         L"\"\\\\files\\apps\\Srv\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"slashes read as backslashes", L"D:/Srv/x", L"\"D:\\Srv\\x\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
        {"blanks kept", L"C:\\Program Files\\V S",
         L"\"C:\\Program Files\\V S\\ORVIS Console\\Lattice.ORVISConsole.exe\""},
    };
    for (const Case& c : cases) {
        MemoryRegistry reg;
        reg.SetString(RegRoot::LocalMachine, PRODUCT, L"CurVersion", L"12.0");
        reg.CreateKey(RegRoot::LocalMachine, COMMON);
        if (c.location)
            reg.SetString(RegRoot::LocalMachine, COMMON, L"InstallLocation", *c.location);
        const ConsoleLocation found = FindServerConsole(reg);
        EXPECT_TRUE(found.found) << c.name;
        EXPECT_EQ(found.consoleCommand, c.command) << c.name;
        EXPECT_EQ(reg.OpenHandles(), 0u) << c.name;
    }
}

TEST(FindServerConsole, MissingKeysNameTheKeyAndAMissingVersionStillFormsThePath)
{
    struct Case {
        const char* name;
        std::function<void(MemoryRegistry&)> arrange;
        bool found;
        std::wstring command;
        // Tells which step of the lookup failed; None goes with a console that was found.
        UnopenedKey unopened;
    };
    const Case cases[] = {
        {"no product key", [](MemoryRegistry&) {}, false, L"", UnopenedKey::Product},
        {"no Common key",
         [](MemoryRegistry& reg) { reg.SetString(RegRoot::LocalMachine, PRODUCT, L"CurVersion", L"12.0"); }, false, L"",
         UnopenedKey::Common},
        {"no CurVersion: the Common key right below the product key",
         [](MemoryRegistry& reg) {
             reg.CreateKey(RegRoot::LocalMachine, PRODUCT);
             // The two backslashes before Common are where the version would stand: an empty
             // version leaves nothing between them.
             reg.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\\\Common", L"InstallLocation", L"D:\\S");
         },
         true, L"\"D:\\S\\ORVIS Console\\Lattice.ORVISConsole.exe\"", UnopenedKey::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry reg;
        c.arrange(reg);
        const ConsoleLocation found = FindServerConsole(reg);
        EXPECT_EQ(found.found, c.found);
        EXPECT_EQ(found.consoleCommand, c.command);
        EXPECT_EQ(found.unopenedKey, c.unopened);
        EXPECT_EQ(reg.OpenHandles(), 0u);
    }
}

TEST(ReadServerLanguage, AsStoredOrDefault)
{
    // The steps build on each other, so their order matters. Without the product or Common key the
    // answer is enu, but once Common exists a missing or unusable value gives an empty text
    // instead.
    MemoryRegistry reg;
    EXPECT_EQ(ReadServerLanguage(reg), L"enu") << "no product key";
    reg.SetString(RegRoot::LocalMachine, PRODUCT, L"CurVersion", L"12.0");
    EXPECT_EQ(ReadServerLanguage(reg), L"enu") << "no Common key";
    reg.CreateKey(RegRoot::LocalMachine, COMMON);
    EXPECT_EQ(ReadServerLanguage(reg), L"") << "no Language value";
    // The bytes spell fra in UTF-16 with its terminator, so only the value's type can be the
    // reason for the empty answer.
    reg.SetRaw(RegRoot::LocalMachine, COMMON, L"Language", REGTYPE_EXPAND_SZ, {'f', 0, 'r', 0, 'a', 0, 0, 0});
    EXPECT_EQ(ReadServerLanguage(reg), L"") << "not a text value";
    // Replaces the value from the step before; the capitals come back as stored, so folding case
    // is left to the caller.
    reg.SetString(RegRoot::LocalMachine, COMMON, L"Language", L"FRA");
    EXPECT_EQ(ReadServerLanguage(reg), L"FRA");
    EXPECT_EQ(reg.OpenHandles(), 0u);
}

// A value that names no fixed place would find a console on the current drive or below the
// current folder, where other accounts can put one.
TEST(FindServerConsole, InstallLocationThatIsNoFullyQualifiedPathFailsAsAMissingCommonKey)
{
    struct Case {
        const char* name;
        std::optional<std::wstring> location;
        std::wstring why;
    };
    const Case cases[] = {
        {"absent", std::nullopt, L"absent or empty"},
        {"empty", L"", L"absent or empty"},
        {"relative", L"Srv", L"\"Srv\" is no fully qualified path"},
        {"relative with dot parts", L"..\\Srv", L"\"..\\Srv\" is no fully qualified path"},
        {"rooted without a drive", L"\\Srv", L"\"\\Srv\" is no fully qualified path"},
        {"drive-relative", L"C:Srv", L"\"C:Srv\" is no fully qualified path"},
        {"a drive alone", L"C:", L"\"C:\" is no fully qualified path"},
        {"no drive letter", L"1:\\Srv", L"\"1:\\Srv\" is no fully qualified path"},
        {"share without a share name", L"\\\\files", L"\"\\\\files\" is no fully qualified path"},
        {"device path", L"\\\\.\\C:\\Srv", L"\"\\\\.\\C:\\Srv\" is no fully qualified path"},
        {"long form of a relative path", L"\\\\?\\Srv", L"\"\\\\?\\Srv\" is no fully qualified path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry reg;
        reg.SetString(RegRoot::LocalMachine, PRODUCT, L"CurVersion", L"12.0");
        // Makes Common exist even when no location is stored, so that the absent case tests a
        // missing value and not a missing key.
        reg.CreateKey(RegRoot::LocalMachine, COMMON);
        if (c.location)
            reg.SetString(RegRoot::LocalMachine, COMMON, L"InstallLocation", *c.location);
        const ConsoleLocation found = FindServerConsole(reg);
        EXPECT_FALSE(found.found);
        EXPECT_EQ(found.consoleCommand, L"");
        // Common is reported although the key exists and can be opened; the reason text is what
        // shows that the location was at fault.
        EXPECT_EQ(found.unopenedKey, UnopenedKey::Common);
        EXPECT_EQ(found.unqualifiedLocation, c.why);
        EXPECT_EQ(reg.OpenHandles(), 0u);
    }
}
