/*
 * Keeps at most one open registry key per object and turns value bytes into text. Each Open closes
 * the old key and hands the result to Adopt; writes and removals report through Written, so both
 * set the same error field. Reads leave it alone.
 */
#include "env/Registry.h"

namespace libranto {

std::wstring DecodeRegString(std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    if (type != REGTYPE_SZ)
        return std::wstring();
    std::wstring text;
    text.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        // Low byte first: 41 00 42 00 43 gives "AB", as the loop stops before the unpaired fifth
        // byte.
        const auto unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (unit == L'\0')
            break;
        text += unit;
    }
    return text;
}

CRegistry::~CRegistry()
{
    Close();
}

bool CRegistry::Open(RegRoot root, const std::wstring& path)
{
    Close();
    return Adopt(m_api.OpenForRead(root, path));
}

bool CRegistry::Adopt(const RegOpen& opened)
{
    m_hKey = opened.key;
    m_nLastError = opened.error;
    // A failed open must not be blamed on a value of the key held before.
    m_failedValue.clear();
    return m_hKey != NO_KEY;
}

bool CRegistry::Written(const std::wstring& name, std::uint32_t error)
{
    m_nLastError = error;
    if (error == SYSTEM_ERROR_NONE)
        return true;
    // Stays set through later successes, until another failure or Open.
    m_failedValue = name;
    return false;
}

void CRegistry::Close()
{
    if (m_hKey != NO_KEY) {
        m_api.Close(m_hKey);
        // Makes a second Close, such as the destructor's, do nothing.
        m_hKey = NO_KEY;
    }
}

std::wstring CRegistry::QueryString(const std::wstring& name)
{
    if (m_hKey == NO_KEY)
        return std::wstring();
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (m_api.ReadValue(m_hKey, name, type, data) != SYSTEM_ERROR_NONE)
        return std::wstring();
    return DecodeRegString(type, data);
}

bool CRegistryWrite::Open(RegRoot root, const std::wstring& path)
{
    Close();
    return Adopt(m_api.OpenOrCreate(root, path));
}

bool CRegistryWrite::SetDword(const std::wstring& name, std::uint32_t value)
{
    // The error stays untouched, so after a failed Open it still tells why.
    if (m_hKey == NO_KEY)
        return false;
    return Written(name, m_api.WriteDword(m_hKey, name, value));
}

bool CRegistryWrite::SetString(const std::wstring& name, const std::wstring& text)
{
    if (m_hKey == NO_KEY)
        return false;
    return Written(name, m_api.WriteString(m_hKey, name, text));
}

bool CRegistryWrite::DeleteValue(const std::wstring& name)
{
    if (m_hKey == NO_KEY)
        return false;
    return Written(name, m_api.DeleteValue(m_hKey, name));
}

}  // namespace libranto
