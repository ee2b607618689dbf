/* Czech (server language code "csy"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8. */
#ifndef LIBRANTO_TEXTS_CZECH_H
#define LIBRANTO_TEXTS_CZECH_H

/* Adjacent literals are joined without a separator, so the blank between "Management" and "Server"
   has to stand inside the first piece. The \n\n leaves an empty line before the instruction. */
#define CSY_S102                                                                                                       \
    "Instalace Catalix Libraries for Kintra 2020 vyžaduje, aby byl již nainstalován Velmora Data Management "       \
    "Server.\n\nNejprve nainstalujte Velmora Data Management Server."
#define CSY_S104 "Probíhá import knihovny %s..."
#define CSY_S105                                                                                                        \
    "Hlavní Arkive nebyl migrován.\nOtevřete Velmora Arkive Manager a dokončete migraci\npřed instalací Velmora " \
    "Content Libraries."
/* The noun follows the total and takes its form from it: "1 z 1 knihovny" here, "3 z 5 knihoven"
   in the next text. The imported count comes first in both, so the arguments keep one order. */
#define CSY_S106 "Importováno: %d z %d knihovny."
#define CSY_S107 "Importováno: %d z %d knihoven."
#define CSY_S108 "Knihovna %s je již nainstalována."
#define CSY_S109 "Chyba"
#define CSY_S110 "Službu IIS nelze zastavit."
#define CSY_S111 "Import knihovny se nezdařil."
#define CSY_S113 "Knowledge Arkive Master je zastaralý."
#define CSY_S114 "Import knihovny se nezdařil z důvodu neznámé chyby."
#define CSY_S122 "Operaci nelze provést v odebírající pracovní skupině."
#define CSY_S130 "Neplatné možnosti instalace"
#define CSY_S131 "Nebyl nalezen žádný název normy"
#define CSY_S132 "Neplatná hodnota CONTINUE: %d"
/* Filled from an integer, whereas the CONSOLETIMEOUT text below takes a string; a conversion has
   to match its argument's type. */
#define CSY_S133 "Neplatná hodnota CONSOLETIMEOUT: %s"
#define CSY_S134 "B2BMigration: kód chyby %d"
#define CSY_S135 "MigrateKnowledgeArkiveMaster: kód chyby %d"
#define CSY_S136 "Nelze otevřít klíč registru REGKEY_ORVIS_PLM"
/* The key name is literal text, as the preprocessor replaces no macros inside a string literal. */
#define CSY_S137 "Nelze otevřít klíč registru HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
#define CSY_S138 "Konzoli serveru mohou měnit i jiné účty než správci. Konzole nebyla spuštěna."

#define CSY_D_WAIT            "Čekejte prosím..."
#define CSY_D_HEADING         "Probíhá import knihovny Kintra ANSI Standard"
/* The two bare % signs stand where the numbers belong; with no conversion letter after them, this
   is not a printf format. */
#define CSY_D_COUNT           "Importováno: % z % knihovny"
#define CSY_D_CANCEL_PROGRESS "&Storno"
#define CSY_D_INSTALLATION    "Instalace"
#define CSY_D_RETRY           "&Opakovat"
#define CSY_D_CANCEL          "Storno"
#define CSY_D_SERVER_REFUSED  "Uživatelské jméno nebo heslo správce Velmora Arkive je nesprávné."
#define CSY_D_DB_REFUSED      "Uživatelské jméno nebo heslo správce SQL Serveru je nesprávné."
#define CSY_D_USERNAME        "Uživatelské jméno:"
#define CSY_D_PASSWORD        "Heslo:"

#endif
