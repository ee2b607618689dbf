// Message boxes and the texts they show: what the run shows, logged as shown.
#include "app/Messages.h"

#include "common/Paths.h"
#include "common/Text.h"
#include "env/ServerLocation.h"
#include "ui/Language.h"

namespace libranto {

// Sets the language of the run's texts and passes its messages to the log and the screen.
// ChooseLanguage maps the server's code to an interface language and sets it on the platform from
// which Text loads, so it must run before the first text is fetched. ShowWithTitle settles icon
// and caption, then relies on Show for logging and display.
ServerLanguage ChooseLanguage(Platform& platform, RunLog& log)
{
    const std::wstring code = ReadServerLanguage(platform.registry);
    const ServerLanguage server = ServerLanguageOfCode(code);
    const UiLanguage language = LanguageForServer(server);
    platform.ui.SetLanguage(language);
    log.Write(FormatText(L"Language of the texts shown: %s (server language code \"%s\")",
                         {std::wstring(LanguageName(language)), code}));
    return server;
}

std::wstring Messages::AppTitle()
{
    std::wstring name = FileNameOf(m_platform.host.ModulePath().c_str());
    // Cuts at the last dot only, so "Tool.v2.exe" gives "Tool.v2".
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

int Messages::ShowWithTitle(const std::wstring& text, unsigned style)
{
    // An OK box that names no icon gets the warning icon, as the framework's own box does.
    if ((style & MSGBOX_TYPEMASK) == MSGBOX_OK && (style & MSGBOX_ICONMASK) == 0)
        style |= MSGBOX_ICONWARNING;
    return Show(text, AppTitle(), style);
}

int Messages::Show(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    m_log.Write(FormatText(L"Message box [%s] style 0x%s: %s", {caption, HexText(style, 2), text}));
    // An unattended run answers DIALOG_OK even where the style offers other buttons, so callers
    // must handle that value.
    if (m_settings.Unattended()) {
        m_log.Write(FormatText(L"Message box [%s] not shown (%s); counts as dismissed",
                               {caption, std::wstring(m_settings.UnattendedName())}));
        return DIALOG_OK;
    }
    const int answer = m_platform.ui.ShowMessage(text, caption, style);
    m_log.Write(FormatText(L"Message box [%s] closed", {caption}));
    return answer;
}

std::wstring Messages::Text(int id)
{
    return m_platform.ui.LoadNumberedText(id).value_or(std::wstring());
}

}  // namespace libranto
