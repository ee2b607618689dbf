// The command line: arbitrary arguments through ParseArgument one at a time and through
// ParseCommandLine as a whole, then the defaults. Input: lines; the first is the server's
// language code as the registry holds it, every further line is one program argument.
//
// What each argument must give is stated by the fixed table of arguments and records in
// tests/unit/SettingsTest.cpp; here only what holds for any input: an argument with no key
// changes nothing, the whole line equals the arguments one by one, the defaults fill every
// empty field, keep every given one, and applied twice change nothing.
#include <cstring>

#include "FuzzSupport.h"
#include "app/LibrantoApp.h"
#include "common/Text.h"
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
    return "{option " + Show(r.installOption) + ", guid " + Show(r.targetGuid) + ", standards " + Show(r.standards) +
           ", continue " + std::to_string(r.nContinue) + ", check " + std::to_string(r.installCheck) + ", VU " +
           Show(r.serverUser) + ", VP " + Show(r.serverPassword) + ", DBU " + Show(r.dbUser) + ", DBP " +
           Show(r.dbPassword) + ", WA " + std::to_string(r.windowsAuth) + ", console " + Show(r.consoleCommand) +
           ", jobs " + std::to_string(r.jobs) + "}";
}

const wchar_t* const KEYS[] = {
    L"INSTALLOPTION=", L"INSTALLTAGETGUID=", L"INSTALLSTANDARD=", L"-VU", L"-VP", L"-DBU", L"-DBP", L"-WA",
    L"CONTINUE=",      L"INSTALLCHECK="};

bool Contains(const std::wstring& text, const wchar_t* key)
{
    const std::size_t n = std::wcslen(key);
    for (std::size_t i = 0; i + n <= text.size(); ++i)
        if (std::wmemcmp(text.data() + i, key, n) == 0)
            return true;
    return false;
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
        const std::string context =
            "argument " + Show(argument) + "\n*** before " + ShowRecord(before) + "\n*** after  " + ShowRecord(after);

        bool anyKey = false;
        for (const wchar_t* key : KEYS)
            anyKey = anyKey || Contains(argument, key);
        if (!anyKey)
            FUZZ_CHECK(after == before, "an argument without any key changed the record: " + context);
        FUZZ_CHECK(after.installCheck == 0 || after.installCheck == 1, context);
        FUZZ_CHECK(after.consoleCommand.empty() && after.jobs == 0, "parsing touched the run's state: " + context);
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
    // A value given on the command line is never replaced by a default.
    const auto keeps = [](const std::wstring& given, const std::wstring& now) { return given.empty() || given == now; };
    FUZZ_CHECK(keeps(parsed.installOption, defaulted.installOption) && keeps(parsed.standards, defaulted.standards) &&
                   keeps(parsed.serverUser, defaulted.serverUser) && keeps(parsed.dbUser, defaulted.dbUser) &&
                   keeps(parsed.dbPassword, defaulted.dbPassword),
               "the defaults replaced a given value: " + ShowRecord(parsed) + " became " + ShowRecord(defaulted));
    Record untouched = defaulted;
    untouched.installOption = parsed.installOption;
    untouched.standards = parsed.standards;
    untouched.serverUser = parsed.serverUser;
    untouched.dbUser = parsed.dbUser;
    untouched.dbPassword = parsed.dbPassword;
    FUZZ_CHECK(untouched == parsed, "the defaults changed a field they do not fill: " + ShowRecord(defaulted));
    FUZZ_CHECK(!defaulted.installOption.empty() && !defaulted.standards.empty() && !defaulted.serverUser.empty() &&
                   !defaulted.dbUser.empty() && !defaulted.dbPassword.empty(),
               "a field stayed empty after the defaults: " + ShowRecord(defaulted));
    // Applying the defaults a second time finds nothing left to fill.
    app.ApplyDefaults();
    FUZZ_CHECK(Snapshot(app) == defaulted, "ApplyDefaults is not idempotent: " + ShowRecord(Snapshot(app)));
    return 0;
}
