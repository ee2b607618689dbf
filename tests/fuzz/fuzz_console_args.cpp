// The console's command lines with arbitrary field values. Input: lines, in this order:
// operation, log file, server user, server password, database user, database password,
// temporary folder, library name, archive path, log path, library identifier, flags (first
// character: bit 0 Windows authentication, bit 1 database credentials for the migration; a
// second character, when present, is the database-credentials number itself).
//
// Properties, for all three command lines:
// - split by the Windows argument rules, `arguments` gives exactly the expected arguments:
//   every value whole, in its own argument behind its switch, nothing extra;
// - a line whose values hold no blank, tab or double quote, and whose quoted values do not
//   end in a backslash, is byte for byte the console's documented format;
// - `redacted` splits into the same arguments except that each password argument is its
//   switch followed by the mask, it does not depend on the passwords at all, and no password
//   of four or more characters shows in it unless the non-secret text holds it too.
#include "FuzzSupport.h"
#include "common/PasswordMask.h"
#include "console/ConsoleCommands.h"
#include "tests/unit/WindowsArgs.h"

using namespace libranto;
using libranto::fuzz::Show;
using libranto::testing::SplitWindowsArguments;

namespace {

struct Expected {
    std::vector<std::wstring> arguments;
    std::vector<bool> secret;
    std::wstring plain;  // the documented format filled in, without any quoting rules

    void Flag(const wchar_t* s) { Add(s, {}, false, false); }
    void Add(const wchar_t* sw, const std::wstring& value, bool quoted, bool isSecret)
    {
        arguments.push_back(sw + value);
        secret.push_back(isSecret);
        if (!plain.empty())
            plain += L' ';
        plain += sw + (quoted ? L"\"" + value + L"\"" : value);
    }
};

void ServerSignOn(Expected& e, const ConsoleRequest& r)
{
    if (r.windowsAuth) {
        e.Flag(L"-WA");
    } else {
        e.Add(L"-VU", r.serverUser, false, false);
        e.Add(L"-VP", r.serverPassword, false, true);
    }
}

void DbSignOn(Expected& e, const ConsoleRequest& r)
{
    e.Add(L"-DBU", r.dbUser, false, false);
    e.Add(L"-DBP", r.dbPassword, true, true);
}

Expected ExpectMigration(const ConsoleRequest& r, const std::wstring& temp)
{
    Expected e;
    e.Add(L"-O", r.operation, false, false);
    e.Flag(L"-S");
    e.Add(L"-L", temp + L"\\" + r.logFile, true, false);
    ServerSignOn(e, r);
    if (r.passDbCredentials)
        DbSignOn(e, r);
    return e;
}

Expected ExpectExists(const ConsoleRequest& r, const std::wstring& libraryGuid)
{
    Expected e;
    e.Flag(L"-Odoeslibraryexist");
    e.Add(L"-G", libraryGuid, false, false);
    e.Flag(L"-S");
    ServerSignOn(e, r);
    e.Flag(L"-PIDQX2015");
    return e;
}

Expected ExpectImport(const ConsoleRequest& r, const LibraryImport& library)
{
    Expected e;
    e.Flag(L"-Oimportlibrary");
    e.Add(L"-N", library.libraryName, true, false);
    e.Flag(L"-S");
    e.Flag(L"-ZIP");
    e.Add(L"-DF", library.archivePath, true, false);
    e.Add(L"-L", library.logPath, true, false);
    ServerSignOn(e, r);
    DbSignOn(e, r);
    return e;
}

bool Plain(const std::wstring& value)
{
    return value.find_first_of(L" \t\"") == std::wstring::npos;
}

bool PlainQuoted(const std::wstring& value)
{
    return Plain(value) && (value.empty() || value.back() != L'\\');
}

void Check(const char* name, const ConsoleCommandLine& line, const ConsoleCommandLine& otherPasswords,
           const Expected& expected, bool plainValues, const ConsoleRequest& r)
{
    const std::string context =
        std::string(name) + ": arguments " + Show(line.arguments) + "\n*** redacted " + Show(line.redacted);
    const std::vector<std::wstring> split = SplitWindowsArguments(line.arguments);
    FUZZ_CHECK(split == expected.arguments,
               context + "\n*** split    " + Show(split) + "\n*** expected " + Show(expected.arguments));

    if (plainValues)
        FUZZ_CHECK(line.arguments == expected.plain,
                   context + "\n*** differs from the documented format " + Show(expected.plain));

    // The log shows every password as the mask, and any other value cut at a password switch
    // it may carry.
    std::vector<std::wstring> shown = expected.arguments;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (expected.secret[i]) {
            const std::wstring sw = shown[i].rfind(L"-DBP", 0) == 0 ? L"-DBP" : L"-VP";
            shown[i] = sw + PASSWORD_MASK;
            continue;
        }
        for (const wchar_t* sw : {L"-DBU", L"-VU", L"-DF", L"-N", L"-L", L"-G", L"-O"}) {
            const std::wstring prefix = sw;
            if (shown[i].rfind(prefix, 0) == 0) {
                shown[i] = prefix + MaskArgument(shown[i].substr(prefix.size()));
                break;
            }
        }
    }
    const std::vector<std::wstring> splitRedacted = SplitWindowsArguments(line.redacted);
    FUZZ_CHECK(splitRedacted == shown,
               context + "\n*** redacted split " + Show(splitRedacted) + "\n*** expected       " + Show(shown));

    FUZZ_CHECK(line.redacted == otherPasswords.redacted,
               context + "\n*** the redacted line depends on the passwords: with others it is " +
                   Show(otherPasswords.redacted));
    for (const std::wstring* password : {&r.serverPassword, &r.dbPassword}) {
        if (password->size() >= 4 && line.redacted.find(*password) != std::wstring::npos)
            FUZZ_CHECK(otherPasswords.redacted.find(*password) != std::wstring::npos,
                       context + "\n*** shows the password " + Show(*password));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> f = fuzz::Fields(data, size);
    ConsoleRequest r;
    r.operation = fuzz::FieldOr(f, 0);
    r.logFile = fuzz::FieldOr(f, 1);
    r.serverUser = fuzz::FieldOr(f, 2);
    r.serverPassword = fuzz::FieldOr(f, 3);
    r.dbUser = fuzz::FieldOr(f, 4);
    r.dbPassword = fuzz::FieldOr(f, 5);
    const std::wstring temp = fuzz::FieldOr(f, 6);
    LibraryImport library;
    library.libraryName = fuzz::FieldOr(f, 7);
    library.archivePath = fuzz::FieldOr(f, 8);
    library.logPath = fuzz::FieldOr(f, 9);
    const std::wstring libraryGuid = fuzz::FieldOr(f, 10);
    const std::wstring flags = fuzz::FieldOr(f, 11);
    r.windowsAuth = !flags.empty() && (flags[0] & 1) != 0;
    r.passDbCredentials = flags.size() > 1 ? flags[1] != 0 : !flags.empty() && (flags[0] & 2) != 0;

    // The same request with other passwords: empty ones, and ones full of quoting trouble.
    ConsoleRequest other = r;
    other.serverPassword.clear();
    other.dbPassword = L"\\\" x\t\"\\";

    const bool plainCredentials = Plain(r.operation) && Plain(r.serverUser) && Plain(r.serverPassword) &&
                                  Plain(r.dbUser) && PlainQuoted(r.dbPassword);
    Check("migration", MigrationArguments(r, temp), MigrationArguments(other, temp), ExpectMigration(r, temp),
          plainCredentials && PlainQuoted(temp + L"\\" + r.logFile), r);
    Check("library exists", LibraryExistsArguments(r, libraryGuid), LibraryExistsArguments(other, libraryGuid),
          ExpectExists(r, libraryGuid), Plain(r.serverUser) && Plain(r.serverPassword) && Plain(libraryGuid), r);
    Check("import", ImportLibraryArguments(r, library), ImportLibraryArguments(other, library),
          ExpectImport(r, library),
          plainCredentials && PlainQuoted(library.libraryName) && PlainQuoted(library.archivePath) &&
              PlainQuoted(library.logPath),
          r);

    // The console folder is always a leading part of the unquoted console command.
    for (const std::wstring& command : {library.archivePath, L"\"" + library.archivePath + L"\""}) {
        std::wstring unquoted = command;
        while (!unquoted.empty() && unquoted.front() == L'"')
            unquoted.erase(unquoted.begin());
        while (!unquoted.empty() && unquoted.back() == L'"')
            unquoted.pop_back();
        const std::wstring folder = ConsoleFolderOf(command);
        FUZZ_CHECK(unquoted.compare(0, folder.size(), folder) == 0 && folder.size() <= unquoted.size(),
                   "console folder " + Show(folder) + " of " + Show(command));
    }
    return 0;
}
