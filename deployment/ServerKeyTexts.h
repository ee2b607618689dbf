/* The English words for a server registry key that cannot be opened: the run log's and the
   English message box's. Plain C preprocessor only (the resource script reads ui/texts/English.h,
   which takes them from here). */
#ifndef LIBRANTO_DEPLOYMENT_SERVER_KEY_TEXTS_H
#define LIBRANTO_DEPLOYMENT_SERVER_KEY_TEXTS_H

#define SERVER_TEXT_NO_PRODUCT_KEY "Unable to open registry REGKEY_ORVIS_PLM"
#define SERVER_TEXT_NO_COMMON_KEY                                                                                      \
    "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"

#endif
