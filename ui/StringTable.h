/* The program's numbered strings: one definition shared by the resource script and the
   portable code, so the texts cannot drift apart. Plain C preprocessor only: windres
   includes this file. UTF-8. \n is a line break. */
#ifndef LIBRANTO_STRING_TABLE_H
#define LIBRANTO_STRING_TABLE_H

#include "deployment/AdministratorNames.h"

#define IDS_NO_SERVER             102
#define IDS_PRODUCT_NAME          103
#define IDS_IMPORTING             104
#define IDS_MASTER_NOT_MIGRATED   105
#define IDS_COUNT_ONE             106
#define IDS_COUNT_MANY            107
#define IDS_ALREADY_INSTALLED     108
#define IDS_ERROR                 109
#define IDS_CANNOT_STOP_IIS       110
#define IDS_IMPORT_FAILED         111
#define IDS_MASTER_OUT_OF_DATE    113
#define IDS_IMPORT_UNKNOWN_ERROR  114
#define IDS_ADMIN_DEFAULT         115
#define IDS_ADMIN_FRA             116
#define IDS_ADMIN_ITA             117
#define IDS_ADMIN_ESP             118
#define IDS_ADMIN_CSY             119
#define IDS_ADMIN_RUS             120
#define IDS_ADMIN_HUN             121
#define IDS_SUBSCRIBING_WORKGROUP 122
/* 102-122 are the numbers known outside the program; the texts the program adds follow from 130. */
#define IDS_INVALID_OPTIONS         130
#define IDS_NO_STANDARD             131
#define IDS_INVALID_CONTINUE        132 /* %d: the CONTINUE= value */
#define IDS_INVALID_CONSOLE_TIMEOUT 133 /* %s: the CONSOLETIMEOUT= value as given */
#define IDS_B2B_ERROR               134 /* %d: the migration's answer */
#define IDS_KAM_ERROR               135 /* %d: the migration's answer */
#define IDS_NO_PRODUCT_KEY          136 /* the server's product key cannot be opened */
#define IDS_NO_COMMON_KEY           137 /* the installed version's key cannot be opened */
#define IDS_UNSAFE_CONSOLE          138 /* other accounts can change the console: not started */

#define IDS_TEXT_102                                                                                                   \
    "Catalix Libraries for Kintra 2020 installation requires you to already have Velmora Data Management Server "      \
    "installed.\n\nPlease first install Velmora Data Management Server."
#define IDS_TEXT_103 "Catalix Libraries for Kintra 2020"
#define IDS_TEXT_104 "Importing %s library..."
#define IDS_TEXT_105                                                                                                   \
    "The Master Arkive has not been migrated.\nPlease open Velmora Arkive Manager to complete the migration\nbefore "  \
    "installing Velmora Content Libraries."
#define IDS_TEXT_106 "%d of %d library imported."
#define IDS_TEXT_107 "%d of %d libraries imported."
#define IDS_TEXT_108 "%s library already installed."
#define IDS_TEXT_109 "Error"
#define IDS_TEXT_110 "Unable to stop IIS."
#define IDS_TEXT_111 "Importing library failed."
#define IDS_TEXT_113 "Knowledge Arkive Master is out of date."
#define IDS_TEXT_114 "Importing library failed due to the unknown error."
#define IDS_TEXT_115 ADMINISTRATOR_NAME_DEFAULT
#define IDS_TEXT_116 ADMINISTRATOR_NAME_FRA
#define IDS_TEXT_117 ADMINISTRATOR_NAME_ITA
#define IDS_TEXT_118 ADMINISTRATOR_NAME_ESP
#define IDS_TEXT_119 ADMINISTRATOR_NAME_CSY
#define IDS_TEXT_120 ADMINISTRATOR_NAME_RUS
#define IDS_TEXT_121 ADMINISTRATOR_NAME_HUN
#define IDS_TEXT_122 "The operation  cannot be performed on a subscribing workgroup"
#define IDS_TEXT_130 "Invalid install options"
#define IDS_TEXT_131 "no standard name found"
#define IDS_TEXT_132 "Invalid CONTINUE value %d"
#define IDS_TEXT_133 "Invalid CONSOLETIMEOUT value: %s"
#define IDS_TEXT_134 "B2BMigration:Error code %d"
#define IDS_TEXT_135 "MigrateKnowledgeArkiveMaster:Error code %d"
#define IDS_TEXT_136 "Unable to open registry REGKEY_ORVIS_PLM"
#define IDS_TEXT_137 "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
#define IDS_TEXT_138 "Accounts other than the administrators can change the server's console. It was not started."

/* Resource ids of the dialogs, their controls and the icon. */
#define IDD_PROGRESS           102
#define IDD_SERVER_CREDENTIALS 220
#define IDD_DB_CREDENTIALS     6029
#define IDI_LIBRANTO           158

#define IDC_PROGRESS_HEADING 1000
#define IDC_PROGRESS_BAR     1001
#define IDC_PROGRESS_ARCHIVE 1002
#define IDC_PROGRESS_COUNT   1003
#define IDC_PROGRESS_CANCEL  1004

#define IDC_SERVER_USER      1122
#define IDC_SERVER_PASSWORD  1123
#define IDC_DB_USER          1124
#define IDC_DB_PASSWORD      1125
#define IDC_CREDENTIALS_TEXT 6000

#endif
