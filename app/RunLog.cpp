#include "app/RunLog.h"

#include "common/Text.h"

namespace libranto {

std::uint32_t RunLog::Open(const std::wstring& path)
{
    if (path.empty())
        return SYSTEM_ERROR_PATH_NOT_FOUND;
    if (const std::uint32_t error = m_host.AppendToFile(path, m_pending); error != SYSTEM_ERROR_NONE)
        return error;
    m_path = path;
    m_open = true;
    m_pending.clear();
    return SYSTEM_ERROR_NONE;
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
    // A line that cannot be written is lost; the run goes on.
    if (m_open)
        static_cast<void>(m_host.AppendToFile(m_path, line));
    else
        m_pending += line;
}

}  // namespace libranto
