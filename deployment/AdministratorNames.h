/* The server's default administrator account, named by the server's language. Never translated:
   they are names of accounts on the server. Plain C preprocessor only (the resource script's
   string table takes them through ui/StringTable.h). UTF-8. */
#ifndef LIBRANTO_DEPLOYMENT_ADMINISTRATOR_NAMES_H
#define LIBRANTO_DEPLOYMENT_ADMINISTRATOR_NAMES_H

/* Any other language's server, German's included. */
#define ADMINISTRATOR_NAME_DEFAULT "administrator"
#define ADMINISTRATOR_NAME_FRA     "Administrateur"
#define ADMINISTRATOR_NAME_ITA     "Amministratore"
#define ADMINISTRATOR_NAME_ESP     "Administrador"
#define ADMINISTRATOR_NAME_CSY     "Správce"
#define ADMINISTRATOR_NAME_RUS     "administrator"
#define ADMINISTRATOR_NAME_HUN     "Rendszergazda"

#endif
