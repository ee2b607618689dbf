/* English, the program's own language: the fixed texts and the dialog templates' texts.
   The string table's English texts are IDS_TEXT_* in ui/StringTable.h. Plain C
   preprocessor only (the resource script includes this file). UTF-8. */
#ifndef LIBRANTO_TEXTS_ENGLISH_H
#define LIBRANTO_TEXTS_ENGLISH_H

#define ENU_F_ERROR                   "Error"
#define ENU_F_INVALID_OPTIONS         "Invalid install options"
#define ENU_F_NO_STANDARD             "no standard name found"
#define ENU_F_INVALID_CONTINUE        "Invalid CONTINUE value %d"
#define ENU_F_INVALID_CONSOLE_TIMEOUT "Invalid CONSOLETIMEOUT value: %s"
#define ENU_F_B2B_ERROR               "B2BMigration:Error code %d"
#define ENU_F_KAM_ERROR               "MigrateKnowledgeArkiveMaster:Error code %d"
#define ENU_F_NO_PRODUCT_KEY          "Unable to open registry REGKEY_ORVIS_PLM"
#define ENU_F_NO_COMMON_KEY           "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"

#define ENU_F_UNSAFE_CONSOLE                                                                                           \
    "Accounts other than the administrators can change the server's console. It was not started."

#define ENU_D_WAIT            "Please wait..."
#define ENU_D_HEADING         "Importing Kintra ANSI Standard library"
#define ENU_D_COUNT           "% of % library imported"
#define ENU_D_CANCEL_PROGRESS "&Cancel"
#define ENU_D_INSTALLATION    "Installation"
#define ENU_D_RETRY           "&Retry"
#define ENU_D_CANCEL          "Cancel"
#define ENU_D_SERVER_REFUSED  "Velmora Arkive Administrative username or password is incorrect."
#define ENU_D_DB_REFUSED      "SQL Server Administrative username or password is incorrect."
#define ENU_D_USERNAME        "Username:"
#define ENU_D_PASSWORD        "Password :"

#endif
