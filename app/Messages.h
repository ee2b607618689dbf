// What the run shows: message boxes and texts in the run's language, each logged as shown; in
// quiet and passive runs logged only.
#pragma once

#include <string>

#include "app/Platform.h"
#include "app/RunLog.h"
#include "app/Settings.h"
#include "deployment/ServerLanguages.h"

namespace libranto {

// Reads the server's language code, tells the user interface the language of the texts and
// writes both to the run log; the server's language, for the defaults. Before the first text
// is shown.
ServerLanguage ChooseLanguage(Platform& platform, RunLog& log);

class Messages {
public:
    Messages(Platform& platform, RunLog& log, const RunSettings& settings)
        : m_platform(platform),
          m_log(log),
          m_settings(settings)
    {
    }

    // Shows and logs a message box with no owner window.
    int Show(const std::wstring& text, const std::wstring& caption, unsigned style);
    // The framework's message box: the application's title as caption, a warning icon when an
    // OK box names none.
    int ShowWithTitle(const std::wstring& text, unsigned style);
    // A text of the string table (IDS_*) in the run's language, English where the language has
    // none of its own; empty when the table has none.
    std::wstring Text(int id);

private:
    // The program file's name without its extension.
    std::wstring AppTitle();

    Platform& m_platform;
    RunLog& m_log;
    const RunSettings& m_settings;
};

}  // namespace libranto
