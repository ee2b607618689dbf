/*
 * Turns each text into one timestamped UTF-8 line and gathers the lines in memory until Attach
 * succeeds. Attach writes its first lines and the gathered ones in a single call, and from then on
 * Write goes straight to the file.
 */
#include "app/RunLog.h"

#include "common/Text.h"

namespace libranto {

std::uint32_t RunLog::Attach(const std::wstring& path, const std::vector<std::wstring>& firstLines)
{
    if (path.empty())
        return SYSTEM_ERROR_PATH_NOT_FOUND;
    std::string bytes;
    // These lines get their timestamp now, so they can show a later time than the kept lines
    // written after them.
    for (const std::wstring& line : firstLines)
        bytes += Line(line);
    bytes += m_pending;
    if (const std::uint32_t error = m_host.WriteLogFile(bytes); error != SYSTEM_ERROR_NONE)
        return error;
    m_path = path;
    m_open = true;
    m_pending.clear();
    return SYSTEM_ERROR_NONE;
}

std::string RunLog::Line(const std::wstring& text)
{
    std::wstring flat;
    flat.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            // A CR LF pair counts as one break and becomes one visible \n.
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            flat += L"\\n";
        } else {
            flat += text[i];
        }
    }
    return m_host.Timestamp() + " " + ToUtf8(flat) + "\n";
}

void RunLog::Write(const std::wstring& text)
{
    std::string line = Line(text);
    // A line that cannot be written is lost; the run goes on.
    if (m_open)
        static_cast<void>(m_host.WriteLogFile(line));
    else
        m_pending += line;
}

}  // namespace libranto
