/* Russian (server language code "rus"). Product, library and key names stay as they are;
   the default administrator names (115-121) are not here. Plain C preprocessor; UTF-8. */
#ifndef LIBRANTO_TEXTS_RUSSIAN_H
#define LIBRANTO_TEXTS_RUSSIAN_H

/* The blank after "Management" at the end of the first piece keeps the product name intact when
   the literals are joined. */
#define RUS_S102                                                                                                                                               \
    "Для установки Catalix Libraries for Kintra 2020 необходимо, чтобы уже был установлен Velmora Data Management " \
    "Server.\n\nСначала установите Velmora Data Management Server."
#define RUS_S104 "Импорт библиотеки %s..."
#define RUS_S105                                                                                                                                                     \
    "Миграция главного Arkive не выполнена.\nОткройте Velmora Arkive Manager и завершите миграцию\nперед " \
    "установкой Velmora Content Libraries."
/* The noun stands before the numbers in the genitive plural and does not depend on them, so this
   text and RUS_S107 are the same: "библиотек: 1 из 1" and "библиотек: 3 из 5". */
#define RUS_S106 "Импортировано библиотек: %d из %d."
#define RUS_S107 "Импортировано библиотек: %d из %d."
#define RUS_S108 "Библиотека %s уже установлена."
/* A Cyrillic letter takes two bytes in UTF-8: this word has six letters but twelve bytes, so a
   byte count is not a character count. */
#define RUS_S109 "Ошибка"
#define RUS_S110 "Не удается остановить IIS."
#define RUS_S111 "Не удалось импортировать библиотеку."
#define RUS_S113 "Knowledge Arkive Master устарел."
#define RUS_S114 "Не удалось импортировать библиотеку из-за неизвестной ошибки."
#define RUS_S122 "Операцию невозможно выполнить в рабочей группе-подписчике."
#define RUS_S130 "Недопустимые параметры установки"
#define RUS_S131 "Не найдено имя стандарта"
/* %d needs an integer argument; the CONSOLETIMEOUT text that follows needs a string for its %s. */
#define RUS_S132 "Недопустимое значение CONTINUE: %d"
#define RUS_S133 "Недопустимое значение CONSOLETIMEOUT: %s"
#define RUS_S134 "B2BMigration: код ошибки %d"
#define RUS_S135 "MigrateKnowledgeArkiveMaster: код ошибки %d"
#define RUS_S136 "Не удается открыть раздел реестра REGKEY_ORVIS_PLM"
/* The square brackets and the name between them appear as written, because no macro is expanded
   within quotes. */
#define RUS_S137 "Не удается открыть раздел реестра HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
#define RUS_S138                                                                                                       \
    "Консоль сервера могут изменять не только администраторы, но и другие учётные записи. Консоль не запущена."

#define RUS_D_WAIT            "Подождите..."
#define RUS_D_HEADING         "Импорт библиотеки Kintra ANSI Standard"
/* Follows the wording of RUS_S106, which suits any total, but leaves bare % signs where the two
   numbers go. */
#define RUS_D_COUNT           "Импортировано библиотек: % из %"
/* The access keys are Cyrillic letters, О here and П in RUS_D_RETRY. */
#define RUS_D_CANCEL_PROGRESS "&Отмена"
#define RUS_D_INSTALLATION    "Установка"
#define RUS_D_RETRY           "&Повторить"
#define RUS_D_CANCEL          "Отмена"
#define RUS_D_SERVER_REFUSED  "Неверное имя пользователя или пароль администратора Velmora Arkive."
#define RUS_D_DB_REFUSED      "Неверное имя пользователя или пароль администратора SQL Server."
#define RUS_D_USERNAME        "Имя пользователя:"
#define RUS_D_PASSWORD        "Пароль:"

#endif
