// The language of the texts shown: chosen from the server's language code, every translation
// formats as the English text does, names stay names, and an English server sees exactly the
// texts it always saw.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Fakes.h"
#include "app/ConsoleSession.h"
#include "app/LibrantoApp.h"
#include "catalog/ServerAdministrator.h"
#include "deployment/DeploymentData.h"
#include "deployment/ServerLanguages.h"
#include "env/ServerLocation.h"
#include "ui/Language.h"
#include "ui/StringTable.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// The two tests that walk over every language take their ids from this list, so a text added to
// the string table is compared with its English form only once its number is entered here as well.
const int TRANSLATED_IDS[] = {102, 104, 105, 106, 107, 108, 109, 110, 111, 113, 114,
                              122, 130, 131, 132, 133, 134, 135, 136, 137, 138};
// Lies two levels below Software\Velmora\PLM, so the registry test can take away the whole product
// by deleting that key, or just this part by deleting this one.
const std::wstring COMMON_KEY = L"Software\\Velmora\\PLM\\12.0\\Common";

// The printf conversions of a text, in order; "%%" is no conversion.
std::vector<std::wstring> Conversions(const std::wstring& text)
{
    std::vector<std::wstring> found;
    // Turns "%d of %% %s" into {"%d", "%s"}. Each hit also moves i past the character after the
    // percent sign, so that character is not examined a second time.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%')
            continue;
        // Both signs are skipped together. If the second were looked at by itself, "%%d" would be
        // taken for a "%d" that printf does not see.
        if (i + 1 < text.size() && text[i + 1] == L'%') {
            ++i;
            continue;
        }
        // One character after the sign is kept, which is enough for plain %s and %d; "%5d" would
        // come out as "%5". At the end of a text substr returns the lone "%", so a conversion that
        // lost its letter still shows up as a difference.
        found.push_back(text.substr(i, 2));
        ++i;
    }
    return found;
}

std::string Name(UiLanguage language)
{
    return ToUtf8(LanguageName(language));
}

}  // namespace

// One lookup of the code serves both the texts and the administrator name: German has texts of
// its own but the default name, Russian's name is the default's spelling.
TEST(Language, ChosenByTheServersCodeWithoutRegardToCase)
{
    using S = ServerLanguage;
    using U = UiLanguage;
    struct Case {
        std::wstring code;
        S server;
        U language;
        std::wstring administrator;
    };
    // The rows from "fra " on are near misses: the code has to match in full, without trimming and
    // without prefixes. The row built with an explicit length of 4 keeps the null character inside
    // the string; a plain literal would stop at it and be an ordinary "fra".
    const Case cases[] = {
        {L"fra", S::French, U::French, L"Administrateur"},
        {L"FRA", S::French, U::French, L"Administrateur"},
        {L"Fra", S::French, U::French, L"Administrateur"},
        {L"deu", S::German, U::German, L"administrator"},
        {L"DEU", S::German, U::German, L"administrator"},
        {L"ita", S::Italian, U::Italian, L"Amministratore"},
        {L"esp", S::Spanish, U::Spanish, L"Administrador"},
        {L"csy", S::Czech, U::Czech, L"Spr\u00e1vce"},
        {L"rus", S::Russian, U::Russian, L"administrator"},
        {L"RUS", S::Russian, U::Russian, L"administrator"},
        {L"hun", S::Hungarian, U::Hungarian, L"Rendszergazda"},
        {L"HUN", S::Hungarian, U::Hungarian, L"Rendszergazda"},
        {L"enu", S::Other, U::English, L"administrator"},
        {L"", S::Other, U::English, L"administrator"},
        {L"fra ", S::Other, U::English, L"administrator"},
        {std::wstring(L"fra\0", 4), S::Other, U::English, L"administrator"},
        {L"fr", S::Other, U::English, L"administrator"},
        {L"fran", S::Other, U::English, L"administrator"},
        {L"ger", S::Other, U::English, L"administrator"},
        {L"jpn", S::Other, U::English, L"administrator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.code));
        // The code is turned into a ServerLanguage once, and both the text language and the
        // administrator name are derived from that value. For "deu" this gives German texts
        // together with the default name "administrator".
        const ServerLanguage server = ServerLanguageOfCode(c.code);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(LanguageForServer(server), c.language);
        EXPECT_EQ(DefaultAdministratorName(server), c.administrator);
    }
}

TEST(Language, EveryTranslationFormatsWithTheEnglishConversionsInTheirOrder)
{
    // English is among the languages walked over if the list holds it, and is then compared with
    // itself; that costs nothing and still checks that its texts exist and are not empty.
    for (UiLanguage language : ALL_UI_LANGUAGES) {
        for (int id : TRANSLATED_IDS) {
            const auto english = TranslatedNumberedText(UiLanguage::English, id);
            const auto text = TranslatedNumberedText(language, id);
            // Both optionals are dereferenced below, so a missing text has to end the test here;
            // an EXPECT would carry on and read an empty optional.
            ASSERT_TRUE(english && text) << Name(language) << " " << id;
            EXPECT_FALSE(text->empty()) << Name(language) << " " << id;
            // printf takes its arguments by position, so a translation with %s where English has
            // %d would read the wrong argument. Two numbers that change places within "%d ... %d"
            // look equal to this check and need a test with real values.
            EXPECT_EQ(Conversions(*text), Conversions(*english)) << Name(language) << " " << id;
        }
    }
    // The reference holds the conversions that the run fills in, so the lists compared above
    // are the real ones.
    const std::pair<int, std::vector<std::wstring>> numbered[] = {
        {IDS_IMPORTING, {L"%s"}},         {IDS_COUNT_ONE, {L"%d", L"%d"}},        {IDS_COUNT_MANY, {L"%d", L"%d"}},
        {IDS_ALREADY_INSTALLED, {L"%s"}}, {IDS_INVALID_CONTINUE, {L"%d"}},        {IDS_B2B_ERROR, {L"%d"}},
        {IDS_KAM_ERROR, {L"%d"}},         {IDS_INVALID_CONSOLE_TIMEOUT, {L"%s"}},
    };
    for (const auto& [id, conversions] : numbered)
        EXPECT_EQ(Conversions(*TranslatedNumberedText(UiLanguage::English, id)), conversions) << id;
}

TEST(Language, ProductLibraryKeyAndOperationNamesStayAsTheyAre)
{
    // A name is looked for in a translation only where the English text at the same position
    // contains it, so a name that occurs in no text is passed over silently. The search is by
    // exact substring and heeds case.
    const std::wstring names[] = {
        L"Catalix Libraries for Kintra 2020",
        L"Velmora Data Management Server",
        L"Velmora Arkive Manager",
        L"Velmora Content Libraries",
        L"Knowledge Arkive Master",
        L"IIS",
        L"REGKEY_ORVIS_PLM",
        L"HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation",
        L"CONTINUE",
        L"CONSOLETIMEOUT",
        L"B2BMigration",
        L"MigrateKnowledgeArkiveMaster",
    };
    std::vector<std::wstring> english;
    std::vector<std::vector<std::wstring>> translations;
    for (UiLanguage language : ALL_UI_LANGUAGES) {
        // A missing text is stored as an empty string instead of being left out. That keeps
        // position t the same id in every language, which the comparison below depends on.
        std::vector<std::wstring> texts;
        for (int id : TRANSLATED_IDS)
            texts.push_back(TranslatedNumberedText(language, id).value_or(L""));
        translations.push_back(texts);
    }
    // The first entry of ALL_UI_LANGUAGES serves as the reference for all the others, so the order
    // of that list matters here. The t in a failure message is a position in TRANSLATED_IDS, not
    // an id: text 0 is 102.
    for (std::size_t t = 0; t < translations[0].size(); ++t) {
        for (const std::wstring& name : names) {
            if (translations[0][t].find(name) == std::wstring::npos)
                continue;
            for (std::size_t l = 1; l < translations.size(); ++l)
                EXPECT_NE(translations[l][t].find(name), std::wstring::npos)
                    << Name(ALL_UI_LANGUAGES[l]) << " text " << t << " lost " << ToUtf8(name);
        }
    }
}

TEST(Language, EnglishBoxTextsAreTheProgramsOriginalWords)
{
    // The words are compared before anything is filled in, so %d and %s stand in them literally.
    // They are spelled out here and not taken from the table, so that a changed table entry fails.
    const struct {
        int id;
        std::wstring words;
    } cases[] = {
        {IDS_ERROR, L"Error"},
        {IDS_INVALID_OPTIONS, L"Invalid install options"},
        {IDS_NO_STANDARD, L"no standard name found"},
        {IDS_INVALID_CONTINUE, L"Invalid CONTINUE value %d"},
        {IDS_B2B_ERROR, L"B2BMigration:Error code %d"},
        {IDS_KAM_ERROR, L"MigrateKnowledgeArkiveMaster:Error code %d"},
        {IDS_NO_PRODUCT_KEY, L"Unable to open registry REGKEY_ORVIS_PLM"},
        {IDS_NO_COMMON_KEY, L"Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"},
        {IDS_INVALID_CONSOLE_TIMEOUT, L"Invalid CONSOLETIMEOUT value: %s"},
        {IDS_UNSAFE_CONSOLE, L"Accounts other than the administrators can change the server's console. It was "
                             L"not started."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslatedNumberedText(UiLanguage::English, c.id), c.words) << c.id;
}

// A French server: the progress heading and the import warning in French, the log in English,
// and the console receives what an English server's run sends but for the administrator name.
TEST(LanguageRun, AFrenchServerSeesFrenchTextsAndTheConsoleTheSameCommandLines)
{
    // Every import ends with 15 and every other console operation with 0, so the run gets past the
    // migrations without a box and fails at its first library.
    const auto answer = [](const std::wstring& operation) { return operation == L"importlibrary" ? 15 : 0; };
    for (const std::wstring code : {L"fra", L"FRA"}) {
        SCOPED_TRACE(ToUtf8(code));
        AppRun french({L"INSTALLSTANDARD=ANSI;DIN"}, {.language = code});
        french.answerOf = answer;
        french.Go();
        EXPECT_EQ(french.p.ui.languages, std::vector<UiLanguage>{UiLanguage::French});
        // Two libraries are asked for, but three events leave no room for a second heading and a
        // second box: the first failed import ends the importing, and its 15 becomes the stored
        // result.
        ASSERT_EQ(french.p.ui.events.size(), 3u);
        EXPECT_EQ(french.p.ui.events[0].kind, "progress+");
        EXPECT_EQ(french.p.ui.events[0].progress.heading, L"Importation de la biblioth\u00e8que QX2020_Kintra ANSI...");
        EXPECT_EQ(french.p.ui.events[0].progress.count, L"0 sur 2 biblioth\u00e8ques import\u00e9es.");
        EXPECT_EQ(french.p.ui.events[1].kind, "message");
        EXPECT_EQ(french.p.ui.events[1].text, L"L'importation de la biblioth\u00e8que a \u00e9chou\u00e9.");
        EXPECT_EQ(french.p.ui.events[1].caption, L"Erreur");
        EXPECT_EQ(french.p.ui.events[1].style, MSGBOX_ICONWARNING);
        EXPECT_EQ(french.p.StoredResult(), 15);
        // The log is UTF-8, so the accented letters are sought as bytes, C3 A8 and C3 A9. The
        // literal below is split after \xa9 because a hex escape takes in every hex digit that
        // follows, and the c of "chou" is one.
        const std::string log = french.p.Log();
        EXPECT_NE(log.find("Language of the texts shown: French (server language code \"" + ToUtf8(code) + "\")"),
                  std::string::npos)
            << log;
        // A message box is logged as shown.
        EXPECT_NE(log.find("Message box [Erreur] style 0x30: L'importation de la biblioth\xc3\xa8que a \xc3\xa9"
                           "chou\xc3\xa9."),
                  std::string::npos)
            << log;

        // The same arguments and answers on an English server give the reference, so the expected
        // command lines do not have to be written out and follow any change made to both.
        AppRun english({L"INSTALLSTANDARD=ANSI;DIN"}, {.language = L"enu"});
        english.answerOf = answer;
        english.Go();
        std::vector<std::wstring> expected = english.Arguments();
        ASSERT_FALSE(expected.empty());
        // The 17 characters replaced are "-VU" (3), "administrator" (13) and the space. The space
        // makes sure that a whole name was found and not the start of a longer one. A line without
        // the switch stops the test.
        for (std::wstring& line : expected) {
            const std::size_t at = line.find(L"-VUadministrator ");
            ASSERT_NE(at, std::wstring::npos) << ToUtf8(line);
            line.replace(at, 17, L"-VUAdministrateur ");
        }
        EXPECT_EQ(french.Arguments(), expected);
    }
}

// The language is chosen before the first box: the install option's, which comes first.
TEST(LanguageRun, EveryBoxSpeaksTheServersLanguage)
{
    struct Case {
        const char* name;
        std::wstring code;
        std::vector<std::wstring> args;
        std::function<void(FakePlatform&)> prepare;
        std::function<int(const std::wstring&)> answer;
        std::wstring text;
        std::wstring caption;
    };
    // The numbers show where a code gets a text of its own: b2bmigrate's 5 and
    // migratearkivemaster's -1 appear in the box as they are, whereas b2bmigrate's -2 is answered
    // with the sentence about a subscribing workgroup.
    const Case cases[] = {
        {"option", L"fra", {L"INSTALLOPTION=X"}, nullptr, nullptr, L"Options d'installation non valides", L"Erreur"},
        {"option", L"deu", {L"INSTALLOPTION=X"}, nullptr, nullptr, L"Ung\u00fcltige Installationsoptionen", L"Fehler"},
        {"no server",
         L"ita",
         {},
         [](FakePlatform& p) { p.installer.states.clear(); },
         nullptr,
         L"L'installazione di Catalix Libraries for Kintra 2020 richiede che Velmora Data Management Server sia "
         L"gi\u00e0 installato.\n\nInstallare prima Velmora Data Management Server.",
         L"Catalix Libraries for Kintra 2020"},
        {"standard",
         L"csy",
         {L"INSTALLSTANDARD=XYZ"},
         nullptr,
         nullptr,
         L"Nebyl nalezen \u017e\u00e1dn\u00fd n\u00e1zev normy",
         L"Chyba"},
        {"continue",
         L"rus",
         {L"CONTINUE=13"},
         nullptr,
         nullptr,
         L"\u041d\u0435\u0434\u043e\u043f\u0443\u0441\u0442\u0438\u043c\u043e\u0435 "
         L"\u0437\u043d\u0430\u0447\u0435\u043d"
         L"\u0438\u0435 CONTINUE: 13",
         L"\u041e\u0448\u0438\u0431\u043a\u0430"},
        {"first migration",
         L"hun",
         {},
         nullptr,
         [](const std::wstring& op) { return op == L"b2bmigrate" ? 5 : 0; },
         L"B2BMigration \u2013 hibak\u00f3d: 5",
         L"Hiba"},
        {"second migration",
         L"deu",
         {},
         nullptr,
         [](const std::wstring& op) { return op == L"migratearkivemaster" ? -1 : 0; },
         L"MigrateKnowledgeArkiveMaster: Fehlercode -1",
         L"Fehler"},
        {"subscribing workgroup",
         L"fra",
         {},
         nullptr,
         [](const std::wstring& op) { return op == L"b2bmigrate" ? -2 : 0; },
         L"Impossible d'effectuer l'op\u00e9ration sur un groupe de travail abonn\u00e9.",
         L"Erreur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + ToUtf8(c.code));
        AppRun run(c.args, {.language = c.code});
        // Most rows leave prepare empty, and calling an empty std::function throws. The change has
        // to be made before Go, since the run reads the installer's states while it works.
        if (c.prepare)
            c.prepare(run.p);
        run.answerOf = c.answer;
        run.Go();
        const auto messages = run.p.ui.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].caption, c.caption);
        const std::string log = run.p.Log();
        // A missing language line also fails here: find then returns npos, the largest size_t
        // value, which is not less than any position.
        EXPECT_LT(log.find("Language of the texts shown:"), log.find("Message box ["));
    }
}

TEST(LanguageRun, TheRegistryMessagesNameTheirKeysInTheServersLanguage)
{
    // Without the product key there is no language code either: English, as the server says.
    AppRun noProduct({L"INSTALLTAGETGUID=x"}, {.language = L"fra"});
    noProduct.p.registry.DeleteKey(RegRoot::LocalMachine, L"Software\\Velmora\\PLM");
    noProduct.Go();
    ASSERT_EQ(noProduct.p.ui.Messages().size(), 1u);
    EXPECT_EQ(noProduct.p.ui.Messages()[0].text, L"Unable to open registry REGKEY_ORVIS_PLM");

    // A language read, then the version's key gone by the time the console is located.
    AppRun noCommon({}, {.language = L"fra"});
    // The parts of a run are put together by hand because Go would leave no moment for deleting
    // the key between the choice of the language and the search for the console.
    RunLog log(noCommon.p.host);
    const RunSettings settings;
    ChooseLanguage(noCommon.p.platform, log);
    Messages messages(noCommon.p.platform, log, settings);
    Trust trust(noCommon.p.platform, log);
    ConsoleSession session(noCommon.p.platform, log, settings, messages, trust);
    noCommon.p.registry.DeleteKey(RegRoot::LocalMachine, COMMON_KEY);
    // The missing key is reported in a box, yet the call returns true: it is no reason to give up
    // locating the console.
    EXPECT_TRUE(session.LocateServerConsole());
    ASSERT_EQ(noCommon.p.ui.Messages().size(), 1u);
    EXPECT_EQ(
        noCommon.p.ui.Messages()[0].text,
        L"Impossible d'ouvrir la cl\u00e9 de Registre HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation");
    // This box is headed with the program's name, so its caption stays the same in every language,
    // unlike the "Erreur" of other boxes.
    EXPECT_EQ(noCommon.p.ui.Messages()[0].caption, L"Libranto");
}

TEST(LanguageRun, AnAlreadyInstalledLibraryIsHeadedInTheServersLanguage)
{
    AppRun run({L"INSTALLSTANDARD=ROUTSYS;DIN"}, {.language = L"esp"});
    // The 16 to the library query makes both libraries count as installed already.
    run.answerOf = [](const std::wstring& op) { return op == L"doeslibraryexist" ? 16 : 0; };
    run.Go();
    // Events 0 and 2 belong to the two libraries in turn. The second shows "1 de 2" although the
    // first was merely found installed, so a library passed over counts as done.
    ASSERT_EQ(run.p.ui.events.size(), 4u);
    EXPECT_EQ(run.p.ui.events[0].progress.heading,
              L"La biblioteca QX2020_Kintra Routed Systems ya est\u00e1 instalada.");
    EXPECT_EQ(run.p.ui.events[0].progress.count, L"0 de 2 bibliotecas importadas.");
    EXPECT_EQ(run.p.ui.events[2].progress.count, L"1 de 2 bibliotecas importadas.");
}

// With an English server, an unknown code, an empty one or none at all, every text is the
// program's English one and the administrator name is the English default.
TEST(LanguageRun, AnythingButTheSevenCodesKeepsEveryEnglishText)
{
    // An empty code and no code at all are separate rows, since a value that is there but empty
    // and a missing one take different ways through a reader.
    const std::optional<std::wstring> codes[] = {L"enu", L"ENU", L"xyz", L"", std::nullopt};
    const auto answer = [](const std::wstring& operation) {
        // Two operations fail so that one run shows both kinds of box. The migration's 7 is
        // reported and the run goes on to the import, whose 15 ends it.
        return operation == L"importlibrary" ? 15 : operation == L"b2bmigrate" ? 7 : 0;
    };
    for (const auto& code : codes) {
        SCOPED_TRACE(ToUtf8(code.value_or(L"(none)")));
        AppRun run({L"INSTALLSTANDARD=GOST"}, {.language = code});
        run.answerOf = answer;
        run.Go();
        EXPECT_EQ(run.p.ui.languages, std::vector<UiLanguage>{UiLanguage::English});
        const auto& events = run.p.ui.events;
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[3].kind, "progress-");
        EXPECT_EQ(events[0].text, L"B2BMigration:Error code 7");
        EXPECT_EQ(events[0].caption, L"Error");
        EXPECT_EQ(events[1].progress.heading, L"Importing QX2020_Kintra GOST library...");
        // The singular follows the total and not the number done: 0 of 1 takes "library", while 1
        // of 2 in the Spanish test takes the plural.
        EXPECT_EQ(events[1].progress.count, L"0 of 1 library imported.");
        EXPECT_EQ(events[2].text, L"Importing library failed.");
        EXPECT_EQ(events[2].caption, L"Error");
        EXPECT_NE(run.p.console.calls.front().arguments.find(L"-VUadministrator "), std::wstring::npos);
        EXPECT_NE(run.p.Log().find("Language of the texts shown: English"), std::string::npos);
    }
}
