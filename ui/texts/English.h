/* English, the program's own language: the dialog templates' texts. The string table's
   English texts are IDS_TEXT_* in ui/StringTable.h. Plain C preprocessor only (the resource
   script includes this file). UTF-8. */
#ifndef LIBRANTO_TEXTS_ENGLISH_H
#define LIBRANTO_TEXTS_ENGLISH_H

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
