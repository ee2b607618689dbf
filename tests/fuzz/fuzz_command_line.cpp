// The command line: arbitrary arguments through ApplyArgument one at a time and through
// ParseCommandLine as a whole, then the defaults. Input: lines; the first is the server's
// language code as the registry holds it, every further line is one program argument.
//
// What each argument must give is stated by the fixed table of arguments and records in
// tests/unit/SettingsTest.cpp; here only what holds for any input: an argument with no key
// changes nothing, the whole line equals the arguments one by one, the defaults fill every
// empty field, keep every given one, and applied twice change nothing.
#include <cstring>

#include "FuzzSupport.h"
#include "app/Settings.h"
#include "common/Text.h"
#include "tests/unit/Fakes.h"

using namespace libranto;
using libranto::fuzz::Show;

namespace {

constexpr const wchar_t* FUZZ_DEFAULT_DB_PASSWORD = L"fuzz-default-db-password";

struct Record {
    std::wstring installOption, targetGuid, standards;
    std::int32_t continueJob = -1;
    bool installCheck = true;
    std::wstring serverUser, serverPassword, dbUser, dbPassword;
    bool windowsAuth = false;

    bool operator==(const Record&) const = default;
};

Record Snapshot(const SettingsReader& reader)
{
    const RunSettings& settings = reader.Settings();
    Record r;
    r.installOption = settings.installOption;
    r.targetGuid = settings.targetProduct;
    r.standards = settings.standards;
    r.continueJob = settings.continueJob.value_or(-1);
    r.installCheck = settings.installCheck;
    r.serverUser = settings.credentials.serverUser;
    r.serverPassword = settings.credentials.serverPassword;
    r.dbUser = settings.credentials.dbUser;
    r.dbPassword = settings.credentials.dbPassword;
    r.windowsAuth = settings.credentials.windowsAuth;
    return r;
}

std::string ShowRecord(const Record& r)
{
    return "{option " + Show(r.installOption) + ", guid " + Show(r.targetGuid) + ", standards " + Show(r.standards) +
           ", continue " + std::to_string(r.continueJob) + ", check " + std::to_string(r.installCheck) + ", VU " +
           Show(r.serverUser) + ", VP " + Show(r.serverPassword) + ", DBU " + Show(r.dbUser) + ", DBP " +
           Show(r.dbPassword) + ", WA " + std::to_string(r.windowsAuth) + "}";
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
    RunLog oneLog(one.host);
    SettingsReader app(one.platform, oneLog);
    app.Draft().defaultDbPassword = FUZZ_DEFAULT_DB_PASSWORD;

    for (const std::wstring& argument : arguments) {
        const Record before = Snapshot(app);
        ApplyArgument(app.Draft(), argument);
        const Record after = Snapshot(app);
        const std::string context =
            "argument " + Show(argument) + "\n*** before " + ShowRecord(before) + "\n*** after  " + ShowRecord(after);

        bool anyKey = false;
        for (const wchar_t* key : KEYS)
            anyKey = anyKey || Contains(argument, key);
        if (!anyKey)
            FUZZ_CHECK(after == before, "an argument without any key changed the record: " + context);
    }
    const Record parsed = Snapshot(app);

    // The whole path: the same arguments behind a program path, as the host splits them.
    {
        testing::FakePlatform two;
        std::vector<std::wstring> all{L"C:\\Setup\\Libs\\Libranto.exe"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        two.host.arguments = all;
        RunLog twoLog(two.host);
        SettingsReader whole(two.platform, twoLog);
        whole.ParseCommandLine();
        FUZZ_CHECK(Snapshot(whole) == parsed, "ParseCommandLine " + ShowRecord(Snapshot(whole)) + " differs from " +
                                                  "ParseArgument one by one " + ShowRecord(parsed) + " for " +
                                                  Show(arguments));
    }

    app.ApplyDefaults(std::nullopt);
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
    app.ApplyDefaults(std::nullopt);
    FUZZ_CHECK(Snapshot(app) == defaulted, "ApplyDefaults is not idempotent: " + ShowRecord(Snapshot(app)));
    return 0;
}
