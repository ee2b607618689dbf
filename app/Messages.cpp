// Message boxes and numbered texts: what the run shows, logged as shown.
#include "app/LibrantoApp.h"

#include "common/Paths.h"
#include "common/Text.h"

namespace libranto {

std::wstring CLibrantoApp::AppTitle()
{
    std::wstring name = FileNameOf(m_platform.host.ModulePath().c_str());
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

int CLibrantoApp::AppMessageBox(const std::wstring& text, unsigned style)
{
    // An OK box that names no icon gets the warning icon, as the framework's own box does.
    if ((style & MSGBOX_TYPEMASK) == MSGBOX_OK && (style & MSGBOX_ICONMASK) == 0)
        style |= MSGBOX_ICONWARNING;
    return ShowMessage(text, AppTitle(), style);
}

int CLibrantoApp::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    m_log.Write(FormatText(L"Message box [%s] style 0x%s: %s", {caption, HexText(style, 2), text}));
    if (Unattended()) {
        m_log.Write(FormatText(L"Message box [%s] not shown (%s); counts as dismissed",
                               {caption, std::wstring(UnattendedName())}));
        return DIALOG_OK;
    }
    const int answer = m_platform.ui.ShowMessage(text, caption, style);
    m_log.Write(FormatText(L"Message box [%s] closed", {caption}));
    return answer;
}

std::wstring CLibrantoApp::FixedTextShown(FixedText text) const
{
    return LocalizedFixedText(m_language, text);
}

std::wstring CLibrantoApp::LoadText(int id)
{
    return m_platform.ui.LoadNumberedText(id).value_or(std::wstring());
}

}  // namespace libranto
