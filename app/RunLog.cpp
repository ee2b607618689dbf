#include "app/RunLog.h"

#include "app/Text.h"

namespace libranto {

bool RunLog::Open(const std::wstring& path)
{
    if (path.empty())
        return false;
    if (!m_host.AppendToFile(path, m_pending))
        return false;
    m_path = path;
    m_open = true;
    m_pending.clear();
    return true;
}

void RunLog::Write(const std::wstring& text)
{
    std::wstring flat;
    flat.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            flat += L"\\n";
        } else {
            flat += text[i];
        }
    }
    std::string line = m_host.Timestamp() + " " + ToUtf8(flat) + "\n";
    if (m_open)
        Append(line);
    else
        m_pending += line;
}

bool RunLog::Append(const std::string& lines)
{
    return m_host.AppendToFile(m_path, lines);
}

std::wstring RunLog::MaskArgument(const std::wstring& argument)
{
    std::size_t cut = std::wstring::npos;
    std::size_t switchLength = 0;
    for (const wchar_t* sw : {L"-VP", L"-DBP"}) {
        const std::size_t at = argument.find(sw);
        if (at != std::wstring::npos && (cut == std::wstring::npos || at < cut)) {
            cut = at;
            switchLength = std::wstring(sw).size();
        }
    }
    if (cut == std::wstring::npos)
        return argument;
    return argument.substr(0, cut + switchLength) + PASSWORD_MASK;
}

}  // namespace libranto
