/* French (server language code "fra"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8.
   The blank before each colon is a no-break space (U+00A0), so that a colon never wraps
   onto a line of its own. */
#ifndef LIBRANTO_TEXTS_FRENCH_H
#define LIBRANTO_TEXTS_FRENCH_H

#define FRA_S102                                                                                                       \
    "L'installation de Catalix Libraries for Kintra 2020 nécessite que Velmora Data Management Server soit déjà "   \
    "installé.\n\nInstallez d'abord Velmora Data Management Server."
#define FRA_S104 "Importation de la bibliothèque %s..."
/* The second \n falls inside a sentence and takes the place of the blank between "migration" and
   "avant", so a rewording has to place the break anew. */
#define FRA_S105                                                                                                           \
    "L'Arkive maître n'a pas été migré.\nOuvrez Velmora Arkive Manager pour terminer la migration\navant d'installer " \
    "Velmora Content Libraries."
/* Noun and participle both agree in number: "1 sur 1 bibliothèque importée." here, "3 sur 5
   bibliothèques importées." in the next text. A change of wording has to be made in both. */
#define FRA_S106 "%d sur %d bibliothèque importée."
#define FRA_S107 "%d sur %d bibliothèques importées."
#define FRA_S108 "Bibliothèque %s déjà installée."
#define FRA_S109 "Erreur"
#define FRA_S110 "Impossible d'arrêter IIS."
#define FRA_S111 "L'importation de la bibliothèque a échoué."
#define FRA_S113 "Knowledge Arkive Master n'est pas à jour."
#define FRA_S114 "L'importation de la bibliothèque a échoué en raison d'une erreur inconnue."
#define FRA_S122 "Impossible d'effectuer l'opération sur un groupe de travail abonné."
#define FRA_S130 "Options d'installation non valides"
#define FRA_S131 "Aucun nom de norme trouvé"
#define FRA_S132 "Valeur CONTINUE non valide : %d"
#define FRA_S133 "Valeur CONSOLETIMEOUT non valide : %s"
/* The name before the colon is part of the text, so the error code is the one argument to supply;
   the same holds for FRA_S135. */
#define FRA_S134 "B2BMigration : code d'erreur %d"
#define FRA_S135 "MigrateKnowledgeArkiveMaster : code d'erreur %d"
#define FRA_S136 "Impossible d'ouvrir la clé de Registre REGKEY_ORVIS_PLM"
/* Each doubled backslash gives a single one in the text shown, so the path reads
   HKLM\[REGKEY_ORVIS_PLM]\CurVersion\Common\InstallLocation. */
#define FRA_S137 "Impossible d'ouvrir la clé de Registre HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
/* "Elle" in the second sentence refers back to "la console" in the first, so the two cannot be
   split or reordered. */
#define FRA_S138                                                                                                       \
    "D'autres comptes que les administrateurs peuvent modifier la console du serveur. Elle n'a pas été démarrée."

#define FRA_D_WAIT            "Veuillez patienter..."
#define FRA_D_HEADING         "Importation de la bibliothèque Kintra ANSI Standard"
/* Worded like the singular FRA_S106 but with bare % signs instead of %d, so the two cannot stand
   in for each other. */
#define FRA_D_COUNT           "% sur % bibliothèque importée"
/* In a button caption the & makes the next letter the access key: Alt+A here, Alt+R for
   FRA_D_RETRY. */
#define FRA_D_CANCEL_PROGRESS "&Annuler"
#define FRA_D_INSTALLATION    "Installation"
#define FRA_D_RETRY           "&Réessayer"
#define FRA_D_CANCEL          "Annuler"
#define FRA_D_SERVER_REFUSED  "Le nom d'utilisateur ou le mot de passe de l'administrateur Velmora Arkive est incorrect."
#define FRA_D_DB_REFUSED      "Le nom d'utilisateur ou le mot de passe de l'administrateur SQL Server est incorrect."
#define FRA_D_USERNAME        "Nom d'utilisateur :"
#define FRA_D_PASSWORD        "Mot de passe :"

#endif
