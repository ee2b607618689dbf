/* Spanish (server language code "esp"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8. */
#ifndef LIBRANTO_TEXTS_SPANISH_H
#define LIBRANTO_TEXTS_SPANISH_H

/* The blank after "esté" belongs to the first literal; without it the joined text would read
   "estéinstalado". */
#define ESP_S102                                                                                                       \
    "La instalación de Catalix Libraries for Kintra 2020 requiere que Velmora Data Management Server ya esté "       \
    "instalado.\n\nInstale primero Velmora Data Management Server."
#define ESP_S104 "Importando la biblioteca %s..."
/* Three lines of text: the first \n ends a sentence, the second breaks one between "migración" and
   "antes", where it serves as the blank. */
#define ESP_S105                                                                                                        \
    "El Arkive maestro no se ha migrado.\nAbra Velmora Arkive Manager para completar la migración\nantes de instalar " \
    "Velmora Content Libraries."
/* Noun and participle follow the total: "1 de 1 biblioteca importada." here, "3 de 5 bibliotecas
   importadas." in the next text. The argument order is the same, so only the choice of text
   depends on the number. */
#define ESP_S106 "%d de %d biblioteca importada."
#define ESP_S107 "%d de %d bibliotecas importadas."
#define ESP_S108 "La biblioteca %s ya está instalada."
#define ESP_S109 "Error"
#define ESP_S110 "No se puede detener IIS."
#define ESP_S111 "Error al importar la biblioteca."
#define ESP_S113 "Knowledge Arkive Master no está actualizado."
#define ESP_S114 "No se pudo importar la biblioteca debido a un error desconocido."
#define ESP_S122 "No se puede realizar la operación en un grupo de trabajo suscriptor."
#define ESP_S130 "Opciones de instalación no válidas"
#define ESP_S131 "No se encontró ningún nombre de estándar"
#define ESP_S132 "Valor de CONTINUE no válido: %d"
/* The value is printed as text through %s, unlike the CONTINUE value above, which is an integer. */
#define ESP_S133 "Valor de CONSOLETIMEOUT no válido: %s"
#define ESP_S134 "B2BMigration: código de error %d"
#define ESP_S135 "MigrateKnowledgeArkiveMaster: código de error %d"
#define ESP_S136 "No se puede abrir la clave del Registro REGKEY_ORVIS_PLM"
/* A backslash starts an escape in a literal, so the path's separators are doubled here and come
   out single. */
#define ESP_S137 "No se puede abrir la clave del Registro HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
#define ESP_S138                                                                                                       \
    "Otras cuentas, además de los administradores, pueden modificar la consola del servidor. No se ha iniciado."

#define ESP_D_WAIT            "Espere, por favor..."
#define ESP_D_HEADING         "Importando la biblioteca Kintra ANSI Standard"
/* The first % belongs to the imported count and the second to the total; neither is a complete
   printf conversion. */
#define ESP_D_COUNT           "% de % biblioteca importada"
/* The & marks C as the access key here and R in ESP_D_RETRY. */
#define ESP_D_CANCEL_PROGRESS "&Cancelar"
#define ESP_D_INSTALLATION    "Instalación"
#define ESP_D_RETRY           "&Reintentar"
#define ESP_D_CANCEL          "Cancelar"
/* The backslash has to be the last character on its line: it carries the definition over to the
   string below, without which the macro would be empty. */
#define ESP_D_SERVER_REFUSED                                                                                           \
    "El nombre de usuario o la contraseña del administrador de Velmora Arkive no son correctos."
#define ESP_D_DB_REFUSED "El nombre de usuario o la contraseña del administrador de SQL Server no son correctos."
#define ESP_D_USERNAME   "Nombre de usuario:"
#define ESP_D_PASSWORD   "Contraseña:"

#endif
