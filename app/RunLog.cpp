#include "app/RunLog.h"

#include "common/Text.h"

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

}  // namespace libranto
