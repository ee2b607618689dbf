/*
 * Checks how command line arguments become a settings record, how gaps in it are filled and how
 * the install option is judged. ApplyArgument changes a record by one argument, and SettingsReader
 * applies it to the arguments after the program name. ApplyDefaults has to come after parsing,
 * because it fills the texts that are still empty and leaves given ones alone. The reader's Draft
 * is the writable view of the record that Settings shows, which lets a test put values in
 * beforehand. ValidateInstallOption then works on a finished record and reports a bad option
 * through Messages.
 */
#include <gtest/gtest.h>

#include "Fakes.h"
#include "app/Messages.h"
#include "app/Settings.h"
#include "catalog/Catalog.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// Starts out equal to an untouched RunSettings, so a row names only the fields its arguments
// change. Designated initializers must follow the order of declaration, so a new field has to be
// placed with the existing rows in mind.
struct Expected {
    std::wstring option = L"";
    std::wstring target = L"";
    std::wstring standards = L"";
    std::wstring serverUser = L"";
    std::wstring serverPassword = L"";
    std::wstring dbUser = L"";
    std::wstring dbPassword = L"";
    bool windowsAuth = false;
    // Nothing means that CONTINUE was not given, which differs from 0: CONTINUE=abc gives 0.
    std::optional<std::int32_t> continueJob;
    bool installCheck = true;
    bool quiet = false;
    std::wstring logFile = L"";
};

struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> arguments;
    // The state after all arguments of the case, not after each one.
    Expected expected;
};

}  // namespace

// ParseArgument alone: each case applies its arguments to a fresh record.
TEST(ParseArgument, AppliesTheRowsInOrder)
{
    const std::wstring q = L"\"";
    // One argument can match several rules, and some rules rewrite it for those that follow. For
    // -VPx-VUy, removing -VU leaves -VPxy, which becomes the server user; that text now starts
    // with -VP, so the password becomes xy. INSTALLSTANDARD is read before this rewrite and keeps
    // -VUx, while LOGFILE is read after it and loses the -VU in its path. Letters read as the
    // number 0, so INSTALLCHECK=yes turns the check off, whereas QUIET=yes turns quiet on.
    const ArgumentCase cases[] = {
        {"option D", {L"INSTALLOPTION=D"}, {.option = L"D"}},
        {"option keeps text after first =", {L"INSTALLOPTION=a=b"}, {.option = L"a=b"}},
        {"lower-case key ignored", {L"installoption=D"}, {}},
        {"target guid", {L"INSTALLTAGETGUID={X}"}, {.target = L"{X}"}},
        {"standards", {L"INSTALLSTANDARD=DIN;ISO"}, {.standards = L"DIN;ISO"}},
        {"last one wins", {L"INSTALLSTANDARD=DIN", L"INSTALLSTANDARD=ISO"}, {.standards = L"ISO"}},
        {"leading blank ignored", {L" INSTALLOPTION=D"}, {}},
        {"-VU at the start", {L"-VUadmin"}, {.serverUser = L"admin"}},
        {"-VU after a blank", {L" -VUadmin"}, {.serverUser = L"admin"}},
        {"text before -VU stays", {L"x-VUadmin"}, {.serverUser = L"xadmin"}},
        {"-VU two words joined", {L"-VUjohn doe"}, {.serverUser = L"johndoe"}},
        {"-VU tabs stay", {L"-VUa\tb"}, {.serverUser = L"a\tb"}},
        {"-VU every occurrence removed", {L"-VUa-VUb"}, {.serverUser = L"ab"}},
        {"-VP", {L"-VPsecret"}, {.serverPassword = L"secret"}},
        {"-VP blanks removed", {L"-VPs e c"}, {.serverPassword = L"sec"}},
        {"-VP after a blank sets nothing", {L" -VPsecret"}, {}},
        {"-VU rewrites, then -VP matches the rewritten text",
         {L"-VPx-VUy"},
         {.serverUser = L"-VPxy", .serverPassword = L"xy"}},
        {"-DBU", {L"-DBUdbo"}, {.dbUser = L"dbo"}},
        {"-DBP keeps inner blank", {L"-DBPtwo words"}, {.dbPassword = L"two words"}},
        {"-DBP trims white space then quotes", {L"-DBP \t" + q + L"pw d" + q + L" "}, {.dbPassword = L"pw d"}},
        {"-DBP trims all quotes at both ends",
         {L"-DBP" + q + q + L"a" + q + L"b" + q + q},
         {.dbPassword = L"a" + q + L"b"}},
        {"-DBP then -WA", {L"-DBP-WAxyz"}, {.dbPassword = L"-WAxyz", .windowsAuth = true}},
        {"-DBP trims no-break spaces like blanks", {L"-DBP\u00a0\u202fpw d\u00a0"}, {.dbPassword = L"pw d"}},
        {"--VU: what follows -VU, the first dash kept", {L"--VUadmin"}, {.serverUser = L"-admin"}},
        {"-WA", {L"-WA"}, {.windowsAuth = true}},
        {"-WA after a blank ignored", {L" -WA"}, {}},
        {"CONTINUE", {L"CONTINUE=2"}, {.continueJob = 2}},
        {"CONTINUE letters give 0", {L"CONTINUE=abc"}, {.continueJob = 0}},
        {"CONTINUE huge saturates", {L"CONTINUE=99999999999"}, {.continueJob = 2147483647}},
        {"CONTINUE huge negative saturates", {L"CONTINUE=-99999999999"}, {.continueJob = INT32_MIN}},
        {"INSTALLCHECK=0", {L"INSTALLCHECK=0"}, {.installCheck = false}},
        {"INSTALLCHECK=no", {L"INSTALLCHECK=no"}, {.installCheck = false}},
        {"INSTALLCHECK=yes", {L"INSTALLCHECK=yes"}, {.installCheck = false}},
        {"INSTALLCHECK=7", {L"INSTALLCHECK=7"}, {.installCheck = true}},
        {"INSTALLCHECK=-1", {L"INSTALLCHECK=-1"}, {.installCheck = true}},
        {"unknown ignored", {L"FOO=1", L"", L"-X"}, {}},
        {"switch in a key's value also applies",
         {L"INSTALLSTANDARD=-VUx"},
         {.standards = L"-VUx", .serverUser = L"INSTALLSTANDARD=x"}},
        {"CONTINUE blanks, sign and leading zeros", {L"CONTINUE= \t+007x"}, {.continueJob = 7}},
        {"INSTALLCHECK blank and zero", {L"INSTALLCHECK= 0"}, {.installCheck = false}},
        {"-DBU blanks removed", {L"-DBUd b o"}, {.dbUser = L"dbo"}},
        {"-DBU keeps a later -DBP as text", {L"-DBUx-DBPy"}, {.dbUser = L"x-DBPy"}},
        {"-VU rewrite exposes -DBU at the start", {L"-VU-DBUx y"}, {.serverUser = L"-DBUxy", .dbUser = L"xy"}},
        {"-WA rewrite exposes CONTINUE= at the start", {L"-WA CONTINUE=3"}, {.windowsAuth = true, .continueJob = 3}},
        {"QUIET=1", {L"QUIET=1"}, {.quiet = true}},
        {"QUIET=7", {L"QUIET=7"}, {.quiet = true}},
        {"QUIET=0", {L"QUIET=0"}, {}},
        {"QUIET=yes", {L"QUIET=yes"}, {.quiet = true}},
        {"QUIET empty errs toward never waiting", {L"QUIET="}, {.quiet = true}},
        {"quiet in lower case counts", {L"quiet=1"}, {.quiet = true}},
        {"QUIET=off", {L"QUIET=off"}, {}},
        {"QUIET after a blank ignored", {L" QUIET=1"}, {}},
        {"LOGFILE", {L"LOGFILE=D:\\Logs\\run.log"}, {.logFile = L"D:\\Logs\\run.log"}},
        {"logfile in lower case counts", {L"logfile=D:\\Logs\\run.log"}, {.logFile = L"D:\\Logs\\run.log"}},
        {"LOGFILE holding -VU also sets the server user",
         {L"LOGFILE=C:\\a-VUb\\x.log"},
         {.serverUser = L"LOGFILE=C:\\ab\\x.log", .logFile = L"C:\\ab\\x.log"}},
    };
    for (const ArgumentCase& c : cases) {
        // A new record for each case, shared by the arguments within it: DIN followed by ISO ends
        // as ISO.
        RunSettings settings;
        for (const auto& a : c.arguments)
            ApplyArgument(settings, a);
        const Expected& e = c.expected;
        // Puts the case name on every failure below, as the checks themselves are the same for all
        // rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings.installOption, e.option);
        EXPECT_EQ(settings.targetProduct, e.target);
        EXPECT_EQ(settings.standards, e.standards);
        EXPECT_EQ(settings.credentials.serverUser, e.serverUser);
        EXPECT_EQ(settings.credentials.serverPassword, e.serverPassword);
        EXPECT_EQ(settings.credentials.dbUser, e.dbUser);
        EXPECT_EQ(settings.credentials.dbPassword, e.dbPassword);
        EXPECT_EQ(settings.credentials.windowsAuth, e.windowsAuth);
        // Compares the optionals themselves, so a 0 where nothing was expected fails too.
        EXPECT_EQ(settings.continueJob, e.continueJob);
        EXPECT_EQ(settings.installCheck, e.installCheck);
        EXPECT_EQ(settings.quiet, e.quiet);
        EXPECT_EQ(settings.logFile, e.logFile);
    }
}

TEST(ParseCommandLine, SkipsTheProgramAndAppliesEachArgument)
{
    FakePlatform p;
    // -VU counts anywhere in an argument, so a program folder holding it would set the user.
    p.host.arguments =
        std::vector<std::wstring>{L"C:\\Kits-VUx\\Libranto.exe", L"INSTALLOPTION=X", L"INSTALLOPTION=D", L"-DBUme"};
    RunLog log(p.host);
    SettingsReader reader(p.platform, log);
    reader.ParseCommandLine();
    // The later INSTALLOPTION replaces the earlier X, which shows that the arguments are applied
    // one by one in their order.
    EXPECT_EQ(reader.Settings().installOption, L"D");
    EXPECT_EQ(reader.Settings().credentials.dbUser, L"me");
    EXPECT_EQ(reader.Settings().credentials.serverUser, L"");
}

TEST(ParseCommandLine, UnsplittableCommandLineLeavesTheDefaults)
{
    FakePlatform p;
    // An empty optional is how the fake host says that the command line could not be split; an
    // empty list would be another case.
    p.host.arguments.reset();
    RunLog log(p.host);
    SettingsReader reader(p.platform, log);
    reader.ParseCommandLine();
    // The warning was raised before the log had a file, so one is set up before looking for it.
    // The folder is held first because the file is then opened by its bare name; each step is
    // asserted, since the search below means nothing if one fails.
    ASSERT_EQ(p.host.HoldLogFolder(L"C:\\Temp", L"").error, 0u);
    ASSERT_EQ(p.host.OpenLogFile(L"Libranto.log", false).opened, LogFileFacts::Opened::Created);
    ASSERT_EQ(log.Attach(L"C:\\Temp\\Libranto.log", {}), 0u);
    EXPECT_NE(p.Log().find("The command line could not be split; the defaults stand."), std::string::npos) << p.Log();
    EXPECT_EQ(reader.Settings().installOption, L"");
    EXPECT_EQ(reader.Settings().targetProduct, L"");
    EXPECT_EQ(reader.Settings().standards, L"");
    EXPECT_EQ(reader.Settings().credentials.serverUser, L"");
    EXPECT_EQ(reader.Settings().credentials.dbPassword, L"");
    // Still nothing and not 0, so no job number is made up for a command line that could not be
    // read.
    EXPECT_FALSE(reader.Settings().continueJob);
    EXPECT_TRUE(reader.Settings().installCheck);
    // The default password comes from the record itself, so it must be there before ApplyDefaults
    // copies it into the empty database password.
    reader.Draft().defaultDbPassword = L"dflt";
    reader.ApplyDefaults(std::nullopt);
    EXPECT_EQ(reader.Settings().installOption, L"I");
    EXPECT_EQ(reader.Settings().credentials.dbPassword, L"dflt");
}

TEST(ApplyDefaults, NoArgumentsGiveTheDocumentedRecord)
{
    FakePlatform p;
    RunLog log(p.host);
    SettingsReader reader(p.platform, log);
    // Set before parsing to show that reading a command line does not wipe what the draft already
    // holds.
    reader.Draft().defaultDbPassword = L"HarborLightsX@73914";
    reader.ParseCommandLine();
    reader.ApplyDefaults(std::nullopt);
    EXPECT_EQ(reader.Settings().installOption, L"I");
    // The list is spelled out and not taken from DEFAULT_STANDARDS, so that a change to the
    // constant fails here.
    EXPECT_EQ(reader.Settings().standards,
              L"ANSI;DIN;ISO;JISGB;FEATURE;OTHER;PARKER;GOST;ROUTSYS;SHEET;MOLD_MM;IDF;CUSTOM");
    EXPECT_EQ(reader.Settings().credentials.serverUser, L"administrator");
    // The server password has no default and stays empty, unlike the database password below.
    EXPECT_EQ(reader.Settings().credentials.serverPassword, L"");
    EXPECT_EQ(reader.Settings().credentials.dbUser, L"sa");
    EXPECT_EQ(reader.Settings().credentials.dbPassword, L"HarborLightsX@73914");
    EXPECT_FALSE(reader.Settings().continueJob);
    EXPECT_TRUE(reader.Settings().installCheck);
    EXPECT_FALSE(reader.Settings().credentials.windowsAuth);
}

TEST(ApplyDefaults, EmptyValuesCountAsNotGiven)
{
    FakePlatform p;
    // Every key or switch is present with nothing after it. The record then holds empty texts, the
    // same as if the argument had not been given, so each one gets its default.
    p.host.arguments =
        std::vector<std::wstring>{L"prog", L"INSTALLOPTION=", L"INSTALLSTANDARD=", L"-VU", L"-DBU", L"-DBP"};
    RunLog log(p.host);
    SettingsReader reader(p.platform, log);
    reader.Draft().defaultDbPassword = L"d";
    reader.ParseCommandLine();
    reader.ApplyDefaults(std::nullopt);
    EXPECT_EQ(reader.Settings().installOption, L"I");
    EXPECT_EQ(reader.Settings().standards, DEFAULT_STANDARDS);
    EXPECT_EQ(reader.Settings().credentials.serverUser, L"administrator");
    EXPECT_EQ(reader.Settings().credentials.dbUser, L"sa");
    EXPECT_EQ(reader.Settings().credentials.dbPassword, L"d");
}

TEST(ApplyDefaults, AdministratorNameFollowsTheServerLanguage)
{
    struct Case {
        // Without a value the test stores a number under Language, to cover a value of the wrong
        // type.
        std::optional<std::wstring> language;
        // When false, the product key is deleted after the language is stored, so even fra cannot
        // be reached.
        bool productKey;
        std::wstring user;
    };
    // Case is ignored, so FRA and Hun match, but the whole text must fit: "fra " with its trailing
    // blank falls back to administrator. So do deu, rus, an empty text and a value that is no
    // text.
    const Case cases[] = {
        {L"fra", true, L"Administrateur"}, {L"FRA", true, L"Administrateur"}, {L"ita", true, L"Amministratore"},
        {L"esp", true, L"Administrador"},  {L"csy", true, L"Spr\u00e1vce"},   {L"rus", true, L"administrator"},
        {L"hun", true, L"Rendszergazda"},  {L"Hun", true, L"Rendszergazda"},  {L"deu", true, L"administrator"},
        {L"", true, L"administrator"},     {L"fra ", true, L"administrator"}, {std::nullopt, true, L"administrator"},
        {L"fra", false, L"administrator"},
    };
    for (const Case& c : cases) {
        FakePlatform p;
        // No CurVersion is stored here, so this path must agree with the version that the fake
        // platform's registry starts with.
        const std::wstring common = L"Software\\Velmora\\PLM\\12.0\\Common";
        if (c.language)
            p.registry.SetString(RegRoot::LocalMachine, common, L"Language", *c.language);
        else
            p.registry.SetRaw(RegRoot::LocalMachine, common, L"Language", REGTYPE_DWORD, {1, 0, 0, 0});
        if (!c.productKey)
            p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM");
        RunLog log(p.host);
        SettingsReader reader(p.platform, log);
        reader.ApplyDefaults(std::nullopt);
        EXPECT_EQ(reader.Settings().credentials.serverUser, c.user) << ToUtf8(c.language.value_or(L"(dword)"));
    }
}

TEST(ApplyDefaults, GivenServerUserIsKeptAndTheLanguageIsNotAsked)
{
    FakePlatform p;
    RunLog log(p.host);
    SettingsReader reader(p.platform, log);
    // Goes straight into the draft, so the user is already set when the defaults are applied.
    ApplyArgument(reader.Draft(), L"-VUroot");
    // Taken after the reader is built, so that only the key openings of ApplyDefaults are counted.
    const int before = p.registry.openCalls;
    reader.ApplyDefaults(std::nullopt);
    EXPECT_EQ(reader.Settings().credentials.serverUser, L"root");
    // An unchanged count shows that the registry was not even opened: the language matters only
    // for choosing a default user name.
    EXPECT_EQ(p.registry.openCalls, before);
}

TEST(ValidateInstallOption, OnlyASingleCapitalIOrD)
{
    struct Case {
        std::wstring option;
        bool valid;
    };
    // The option must match exactly. Nothing is trimmed or folded, so " I" and i fail, and DI
    // fails although both of its letters are valid alone.
    const Case cases[] = {{L"I", true},  {L"D", true},   {L"DI", false}, {L"i", false},
                          {L"d", false}, {L" I", false}, {L"X", false}};
    for (const Case& c : cases) {
        FakePlatform p;
        RunLog log(p.host);
        RunSettings settings;
        settings.installOption = c.option;
        Messages shown(p.platform, log, settings);
        const PhaseOutcome end = ValidateInstallOption(settings, shown);
        // An empty outcome lets the run go on; one with content ends it.
        EXPECT_EQ(!end, c.valid) << ToUtf8(c.option);
        if (end) {
            // The outcome carries a cause but no result code, so a caller must not count on
            // finding a code there.
            EXPECT_FALSE(end->resultCode) << "nothing stored";
            EXPECT_EQ(end->cause, EndCause::InvalidArgument);
        }
        const auto messages = p.ui.Messages();
        if (c.valid) {
            EXPECT_TRUE(messages.empty());
        } else {
            // Asserted and not just expected, because the lines below read the first message and
            // would go past the end of an empty list.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, L"Invalid install options");
            EXPECT_EQ(messages[0].caption, L"Error");
            EXPECT_EQ(messages[0].style, MSGBOX_OK);
        }
    }
}
