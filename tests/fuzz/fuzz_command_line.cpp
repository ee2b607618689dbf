// The command line: arbitrary arguments through ParseArgument one at a time and through
// ParseCommandLine as a whole, then the defaults. Input: lines; the first is the server's
// language code as the registry holds it, every further line is one program argument.
//
// Each argument is checked against a model of the argument rules written from the table of
// keys, independently of the parser: every row tested in order on the text the earlier rows
// left, "-VU" found anywhere, every other key only at the start.
#include <cstring>

#include "FuzzSupport.h"
#include "app/LibrantoApp.h"
#include "common/Text.h"
#include "catalog/Catalog.h"
#include "tests/unit/Fakes.h"

using namespace libranto;
using libranto::fuzz::Show;

namespace {

constexpr const wchar_t* FUZZ_DEFAULT_DB_PASSWORD = L"fuzz-default-db-password";

struct Record {
    std::wstring installOption, targetGuid, standards, consoleCommand;
    std::int32_t nContinue = 0, installCheck = 0;
    std::wstring serverUser, serverPassword, dbUser, dbPassword;
    bool windowsAuth = false;
    std::size_t jobs = 0;

    bool operator==(const Record&) const = default;
};

Record Snapshot(const CLibrantoApp& app)
{
    Record r;
    r.installOption = app.m_strInstallOption;
    r.targetGuid = app.m_strTargetGuid;
    r.standards = app.m_strStandards;
    r.consoleCommand = app.m_strConsoleCommand;
    r.nContinue = app.m_nContinue;
    r.installCheck = app.m_bInstallCheck;
    r.serverUser = app.m_request.serverUser;
    r.serverPassword = app.m_request.serverPassword;
    r.dbUser = app.m_request.dbUser;
    r.dbPassword = app.m_request.dbPassword;
    r.windowsAuth = app.m_request.windowsAuth;
    r.jobs = app.m_jobs.size();
    return r;
}

std::string ShowRecord(const Record& r)
{
    return "{option " + Show(r.installOption) + ", guid " + Show(r.targetGuid) + ", standards " +
           Show(r.standards) + ", continue " + std::to_string(r.nContinue) + ", check " +
           std::to_string(r.installCheck) + ", VU " + Show(r.serverUser) + ", VP " + Show(r.serverPassword) +
           ", DBU " + Show(r.dbUser) + ", DBP " + Show(r.dbPassword) + ", WA " + std::to_string(r.windowsAuth) +
           ", console " + Show(r.consoleCommand) + ", jobs " + std::to_string(r.jobs) + "}";
}

const wchar_t* const KEYS[] = {L"INSTALLOPTION=", L"INSTALLTAGETGUID=", L"INSTALLSTANDARD=", L"-VU", L"-VP",
                               L"-DBU",           L"-DBP",              L"-WA",              L"CONTINUE=", L"INSTALLCHECK="};

bool StartsWith(const std::wstring& text, const wchar_t* key)
{
    const std::size_t n = std::wcslen(key);
    return text.size() >= n && std::wmemcmp(text.data(), key, n) == 0;
}

bool Contains(const std::wstring& text, const wchar_t* key)
{
    const std::size_t n = std::wcslen(key);
    for (std::size_t i = 0; i + n <= text.size(); ++i)
        if (std::wmemcmp(text.data() + i, key, n) == 0)
            return true;
    return false;
}

// Left to right, one pass, matches do not overlap.
std::wstring Without(const std::wstring& text, const wchar_t* what)
{
    const std::size_t n = std::wcslen(what);
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + n <= text.size() && std::wmemcmp(text.data() + i, what, n) == 0)
            i += n;
        else
            out += text[i++];
    }
    return out;
}

std::wstring AfterKey(const std::wstring& text, const wchar_t* key)
{
    return text.substr(std::wcslen(key));
}

// Leading white space, an optional sign, digits up to the first non-digit; beyond 32 bits the
// value saturates. Decided on the digit string, not by accumulating.
std::int32_t Decimal(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsWideSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    std::wstring digits;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
        digits += text[i++];
    const std::size_t firstNonZero = digits.find_first_not_of(L'0');
    digits = firstNonZero == std::wstring::npos ? std::wstring() : digits.substr(firstNonZero);
    const std::wstring limit = negative ? L"2147483648" : L"2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return negative ? INT32_MIN : INT32_MAX;
    std::int64_t value = 0;
    for (wchar_t d : digits)
        value = value * 10 + (d - L'0');
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::wstring TrimmedDbPassword(const std::wstring& text)
{
    std::wstring t = text;
    while (!t.empty() && IsWideSpace(t.front()))
        t.erase(t.begin());
    while (!t.empty() && IsWideSpace(t.back()))
        t.pop_back();
    while (!t.empty() && t.front() == L'"')
        t.erase(t.begin());
    while (!t.empty() && t.back() == L'"')
        t.pop_back();
    return t;
}

Record ModelParse(Record r, std::wstring a)
{
    if (StartsWith(a, L"INSTALLOPTION="))
        r.installOption = AfterKey(a, L"INSTALLOPTION=");
    if (StartsWith(a, L"INSTALLTAGETGUID="))
        r.targetGuid = AfterKey(a, L"INSTALLTAGETGUID=");
    if (StartsWith(a, L"INSTALLSTANDARD="))
        r.standards = AfterKey(a, L"INSTALLSTANDARD=");
    if (Contains(a, L"-VU"))
        r.serverUser = a = Without(Without(a, L" "), L"-VU");
    if (StartsWith(a, L"-VP"))
        r.serverPassword = a = Without(Without(a, L" "), L"-VP");
    if (StartsWith(a, L"-DBU"))
        r.dbUser = a = Without(Without(a, L" "), L"-DBU");
    if (StartsWith(a, L"-DBP"))
        r.dbPassword = a = TrimmedDbPassword(Without(a, L"-DBP"));
    if (StartsWith(a, L"-WA")) {
        a = Without(Without(a, L" "), L"-WA");
        r.windowsAuth = true;
    }
    if (StartsWith(a, L"CONTINUE="))
        r.nContinue = Decimal(AfterKey(a, L"CONTINUE="));
    if (StartsWith(a, L"INSTALLCHECK="))
        r.installCheck = Decimal(AfterKey(a, L"INSTALLCHECK=")) != 0 ? 1 : 0;
    return r;
}

// The language code as the fake registry stores and returns it: 16-bit units, up to a NUL.
std::wstring StoredLanguage(const std::wstring& code)
{
    std::wstring out;
    for (wchar_t c : code) {
        const auto unit = static_cast<wchar_t>(static_cast<std::uint32_t>(c) & 0xFFFF);
        if (unit == 0)
            break;
        out += unit;
    }
    return out;
}

std::wstring AsciiLower(std::wstring s)
{
    for (auto& c : s)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + (L'a' - L'A'));
    return s;
}

std::wstring AdministratorFor(const std::wstring& language)
{
    static const struct { const wchar_t* code; int id; } names[] = {
        {L"fra", 116}, {L"ita", 117}, {L"esp", 118}, {L"csy", 119}, {L"rus", 120}, {L"hun", 121},
    };
    const std::wstring lower = AsciiLower(language);
    for (const auto& n : names)
        if (lower == n.code)
            return *testing::StringTableText(n.id);
    return *testing::StringTableText(115);
}

Record ModelDefaults(Record r, const std::wstring& language)
{
    if (r.installOption.empty())
        r.installOption = L"I";
    if (r.standards.empty())
        r.standards = L"ANSI;DIN;ISO;JISGB;FEATURE;OTHER;PARKER;GOST;ROUTSYS;SHEET;MOLD_MM;IDF;CUSTOM";
    if (r.serverUser.empty())
        r.serverUser = AdministratorFor(language);
    if (r.dbUser.empty())
        r.dbUser = L"sa";
    if (r.dbPassword.empty())
        r.dbPassword = FUZZ_DEFAULT_DB_PASSWORD;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> fields = fuzz::Fields(data, size);
    const std::wstring language = fields[0];
    const std::vector<std::wstring> arguments(fields.begin() + 1, fields.end());

    testing::FakePlatform one;
    one.registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"Language", language);
    CLibrantoApp app(one.platform);
    app.m_strDefaultDbPassword = FUZZ_DEFAULT_DB_PASSWORD;

    for (const std::wstring& argument : arguments) {
        const Record before = Snapshot(app);
        app.ParseArgument(argument);
        const Record after = Snapshot(app);
        const std::string context = "argument " + Show(argument) + "\n*** before " + ShowRecord(before) + "\n*** after  " +
                                    ShowRecord(after);

        bool anyKey = false;
        for (const wchar_t* key : KEYS)
            anyKey = anyKey || Contains(argument, key);
        if (!anyKey)
            FUZZ_CHECK(after == before, "an argument without any key changed the record: " + context);
        FUZZ_CHECK(after.installCheck == 0 || after.installCheck == 1, context);
        FUZZ_CHECK(after.consoleCommand.empty() && after.jobs == 0, "parsing touched the run's state: " + context);
        const Record expected = ModelParse(before, argument);
        FUZZ_CHECK(after == expected, context + "\n*** model  " + ShowRecord(expected));
    }
    const Record parsed = Snapshot(app);

    // The whole path: the same arguments behind a program path, as the host splits them.
    {
        testing::FakePlatform two;
        std::vector<std::wstring> all{L"C:\\Setup\\Libs\\Libranto.exe"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        two.host.arguments = all;
        CLibrantoApp whole(two.platform);
        whole.ParseCommandLine();
        FUZZ_CHECK(Snapshot(whole) == parsed, "ParseCommandLine " + ShowRecord(Snapshot(whole)) + " differs from " +
                                                  "ParseArgument one by one " + ShowRecord(parsed) + " for " +
                                                  Show(arguments));
    }

    app.ApplyDefaults();
    const Record defaulted = Snapshot(app);
    const Record expected = ModelDefaults(parsed, StoredLanguage(language));
    FUZZ_CHECK(defaulted == expected, "defaults of " + ShowRecord(parsed) + " with language " + Show(language) +
                                          "\n*** gave  " + ShowRecord(defaulted) + "\n*** model " + ShowRecord(expected));
    FUZZ_CHECK(!defaulted.installOption.empty() && !defaulted.standards.empty() && !defaulted.serverUser.empty() &&
                   !defaulted.dbUser.empty() && !defaulted.dbPassword.empty(),
               "a field stayed empty after the defaults: " + ShowRecord(defaulted));
    // Applying the defaults a second time finds nothing left to fill.
    app.ApplyDefaults();
    FUZZ_CHECK(Snapshot(app) == defaulted, "ApplyDefaults is not idempotent: " + ShowRecord(Snapshot(app)));
    return 0;
}
