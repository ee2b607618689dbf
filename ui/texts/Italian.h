/* Italian (server language code "ita"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8. */
#ifndef LIBRANTO_TEXTS_ITALIAN_H
#define LIBRANTO_TEXTS_ITALIAN_H

/* The joined literals form a two-paragraph message: the requirement, an empty line from \n\n, then
   what to install first. */
#define ITA_S102                                                                                                       \
    "L'installazione di Catalix Libraries for Kintra 2020 richiede che Velmora Data Management Server sia già "       \
    "installato.\n\nInstallare prima Velmora Data Management Server."
#define ITA_S104 "Importazione della libreria %s..."
/* "prima di" and "installare" meet where two literals join, so the blank at the end of the first
   piece has to stay. */
#define ITA_S105                                                                                                       \
    "L'Arkive master non è stato migrato.\nAprire Velmora Arkive Manager per completare la migrazione\nprima di "     \
    "installare Velmora Content Libraries."
/* Noun and participle change together with the total: "1 di 1 libreria importata." here, "3 di 5
   librerie importate." in the next text. Both take the imported count first and the total second. */
#define ITA_S106 "%d di %d libreria importata."
#define ITA_S107 "%d di %d librerie importate."
#define ITA_S108 "Libreria %s già installata."
#define ITA_S109 "Errore"
#define ITA_S110 "Impossibile arrestare IIS."
#define ITA_S111 "Importazione della libreria non riuscita."
#define ITA_S113 "Knowledge Arkive Master non è aggiornato."
#define ITA_S114 "Importazione della libreria non riuscita a causa di un errore sconosciuto."
#define ITA_S122 "Impossibile eseguire l'operazione su un gruppo di lavoro sottoscrittore."
#define ITA_S130 "Opzioni di installazione non valide"
#define ITA_S131 "Nessun nome di standard trovato"
#define ITA_S132 "Valore CONTINUE non valido: %d"
#define ITA_S133 "Valore CONSOLETIMEOUT non valido: %s"
/* Takes one integer, the error code; the operation's name is already in the text, and ITA_S135 is
   the counterpart for the other operation. */
#define ITA_S134 "B2BMigration: codice di errore %d"
#define ITA_S135 "MigrateKnowledgeArkiveMaster: codice di errore %d"
#define ITA_S136 "Impossibile aprire la chiave del Registro di sistema REGKEY_ORVIS_PLM"
/* The text has no line break: the first piece ends in a blank and the path follows on the same
   line, with its doubled backslashes reduced to single ones. */
#define ITA_S137                                                                                                       \
    "Impossibile aprire la chiave del Registro di sistema "                                                            \
    "HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
#define ITA_S138                                                                                                       \
    "Account diversi dagli amministratori possono modificare la console del server. La console non è stata avviata."

#define ITA_D_WAIT            "Attendere..."
#define ITA_D_HEADING         "Importazione della libreria Kintra ANSI Standard"
/* Singular like ITA_S106, with % alone where that text has %d, so it must not be given to a
   printf-style function. */
#define ITA_D_COUNT           "% di % libreria importata"
/* The letter after & is the access key, A here and R in ITA_D_RETRY, so the two captions do not
   compete for one key. */
#define ITA_D_CANCEL_PROGRESS "&Annulla"
#define ITA_D_INSTALLATION    "Installazione"
#define ITA_D_RETRY           "&Riprova"
#define ITA_D_CANCEL          "Annulla"
/* The plural "non corretti" covers name and password together; the text does not tell which of
   them was wrong. */
#define ITA_D_SERVER_REFUSED  "Nome utente o password dell'amministratore di Velmora Arkive non corretti."
#define ITA_D_DB_REFUSED      "Nome utente o password dell'amministratore di SQL Server non corretti."
#define ITA_D_USERNAME        "Nome utente:"
#define ITA_D_PASSWORD        "Password:"

#endif
