/* German (server language code "deu"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8. */
#ifndef LIBRANTO_TEXTS_GERMAN_H
#define LIBRANTO_TEXTS_GERMAN_H

/* The first piece ends in a blank that keeps "bereits" and "installiert" apart once the compiler
   has joined the literals. */
#define DEU_S102                                                                                                       \
    "Für die Installation von Catalix Libraries for Kintra 2020 muss Velmora Data Management Server bereits "         \
    "installiert sein.\n\nInstallieren Sie zuerst Velmora Data Management Server."
#define DEU_S104 "Bibliothek %s wird importiert..."
#define DEU_S105                                                                                                       \
    "Das Master-Arkive wurde nicht migriert.\nÖffnen Sie Velmora Arkive Manager, um die Migration "                   \
    "abzuschließen,\nbevor Sie Velmora Content Libraries installieren."
/* Only the noun changes with the total, "importiert" stays: "1 von 1 Bibliothek importiert." here
   and "3 von 5 Bibliotheken importiert." in the next text. */
#define DEU_S106 "%d von %d Bibliothek importiert."
#define DEU_S107 "%d von %d Bibliotheken importiert."
#define DEU_S108 "Bibliothek %s ist bereits installiert."
#define DEU_S109 "Fehler"
#define DEU_S110 "IIS kann nicht beendet werden."
#define DEU_S111 "Fehler beim Importieren der Bibliothek."
#define DEU_S113 "Knowledge Arkive Master ist veraltet."
#define DEU_S114 "Die Bibliothek konnte aufgrund eines unbekannten Fehlers nicht importiert werden."
#define DEU_S122 "Der Vorgang kann für eine abonnierende Arbeitsgruppe nicht ausgeführt werden."
#define DEU_S130 "Ungültige Installationsoptionen"
#define DEU_S131 "Kein Normname gefunden"
/* The integer goes straight into %d; the value in DEU_S133 is printed with %s and has to be passed
   as a string. */
#define DEU_S132 "Ungültiger CONTINUE-Wert: %d"
#define DEU_S133 "Ungültiger CONSOLETIMEOUT-Wert: %s"
#define DEU_S134 "B2BMigration: Fehlercode %d"
#define DEU_S135 "MigrateKnowledgeArkiveMaster: Fehlercode %d"
/* German puts the verb last, so the key name sits inside the sentence and cannot simply be
   appended to a fixed beginning. For the same reason DEU_S137 goes on with "werden." after its
   path. */
#define DEU_S136 "Der Registrierungsschlüssel REGKEY_ORVIS_PLM kann nicht geöffnet werden."
#define DEU_S137                                                                                                       \
    "Der Registrierungsschlüssel HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation kann nicht geöffnet " \
    "werden."
/* "Sie" in the second sentence stands for "die Konsole" in the first, so the sentences belong
   together in this order. */
#define DEU_S138                                                                                                       \
    "Andere Konten als die Administratoren können die Konsole des Servers ändern. Sie wurde nicht gestartet."

#define DEU_D_WAIT            "Bitte warten..."
#define DEU_D_HEADING         "Bibliothek Kintra ANSI Standard wird importiert"
/* The first % is the imported count and the second the total, the same order as in DEU_S106, but
   without the letter that would make them printf conversions. */
#define DEU_D_COUNT           "% von % Bibliothek importiert"
/* Access keys come from the letter after &: A here and W in DEU_D_RETRY. DEU_D_CANCEL has the same
   word but marks no key. */
#define DEU_D_CANCEL_PROGRESS "&Abbrechen"
#define DEU_D_INSTALLATION    "Installation"
#define DEU_D_RETRY           "&Wiederholen"
#define DEU_D_CANCEL          "Abbrechen"
#define DEU_D_SERVER_REFUSED  "Der Benutzername oder das Kennwort des Velmora Arkive-Administrators ist falsch."
#define DEU_D_DB_REFUSED      "Der Benutzername oder das Kennwort des SQL Server-Administrators ist falsch."
#define DEU_D_USERNAME        "Benutzername:"
#define DEU_D_PASSWORD        "Kennwort:"

#endif
