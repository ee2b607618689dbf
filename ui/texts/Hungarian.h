/* Hungarian (server language code "hun"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8. */
#ifndef LIBRANTO_TEXTS_HUNGARIAN_H
#define LIBRANTO_TEXTS_HUNGARIAN_H

#define HUN_S102                                                                                                         \
    "A Catalix Libraries for Kintra 2020 telepítéséhez már telepítve kell lennie a Velmora Data Management Server " \
    "programnak.\n\nElőször telepítse a Velmora Data Management Server programot."
/* The article is "a" before a consonant and "az" before a vowel. The library's name is known only
   when %s is filled in, so "A(z)" covers both. */
#define HUN_S104 "A(z) %s könyvtár importálása..."
/* The break after "meg" replaces the blank between two words of one sentence; adding a blank
   beside it would indent the next line or trail the previous one. */
#define HUN_S105                                                                                                           \
    "A fő Arkive nincs migrálva.\nA Velmora Content Libraries telepítése előtt nyissa meg\na Velmora Arkive Manager " \
    "programot, és fejezze be a migrálást."
/* Hungarian keeps the noun singular after a number, so this text and HUN_S107 are the same: "1/1
   könyvtár" and "3/5 könyvtár". The slash is plain text between two conversions. */
#define HUN_S106 "%d/%d könyvtár importálva."
#define HUN_S107 "%d/%d könyvtár importálva."
#define HUN_S108 "A(z) %s könyvtár már telepítve van."
#define HUN_S109 "Hiba"
#define HUN_S110 "Az IIS nem állítható le."
#define HUN_S111 "A könyvtár importálása nem sikerült."
#define HUN_S113 "A Knowledge Arkive Master elavult."
#define HUN_S114 "A könyvtár importálása ismeretlen hiba miatt nem sikerült."
#define HUN_S122 "A művelet nem hajtható végre előfizető munkacsoportban."
#define HUN_S130 "Érvénytelen telepítési beállítások"
#define HUN_S131 "Nem található szabványnév"
#define HUN_S132 "Érvénytelen CONTINUE-érték: %d"
#define HUN_S133 "Érvénytelen CONSOLETIMEOUT-érték: %s"
#define HUN_S134 "B2BMigration – hibakód: %d"
#define HUN_S135 "MigrateKnowledgeArkiveMaster – hibakód: %d"
/* With the key name set after a colon, it needs no Hungarian case ending and can stay as it is. */
#define HUN_S136 "Nem nyitható meg a beállításkulcs: REGKEY_ORVIS_PLM"
#define HUN_S137 "Nem nyitható meg a beállításkulcs: HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
/* The verb and its separated prefix "el" fall into different pieces; the blank after "indította"
   keeps them two words. */
#define HUN_S138                                                                                                                  \
    "A kiszolgáló konzolját a rendszergazdákon kívül más fiókok is módosíthatják. A konzolt a program nem indította " \
    "el."

#define HUN_D_WAIT            "Kérem, várjon..."
#define HUN_D_HEADING         "A(z) Kintra ANSI Standard könyvtár importálása"
/* Two bare % signs around a slash: the places for the count and the total, not a printf
   conversion. */
#define HUN_D_COUNT           "%/% könyvtár importálva"
#define HUN_D_CANCEL_PROGRESS "&Mégse"
/* The access keys are M here and Ú in HUN_D_RETRY. */
#define HUN_D_INSTALLATION    "Telepítés"
#define HUN_D_RETRY           "&Újra"
#define HUN_D_CANCEL          "Mégse"
#define HUN_D_SERVER_REFUSED  "A Velmora Arkive rendszergazdai felhasználóneve vagy jelszava helytelen."
#define HUN_D_DB_REFUSED      "Az SQL Server rendszergazdai felhasználóneve vagy jelszava helytelen."
#define HUN_D_USERNAME        "Felhasználónév:"
#define HUN_D_PASSWORD        "Jelszó:"

#endif
