#include "env/Registry.h"

namespace libranto {

std::wstring DecodeRegString(std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    if (type != REGTYPE_SZ)
        return std::wstring();
    std::wstring text;
    text.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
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
    return m_hKey != NO_KEY;
}

void CRegistry::Close()
{
    if (m_hKey != NO_KEY) {
        m_api.Close(m_hKey);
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
    if (m_hKey == NO_KEY)
        return false;
    m_nLastError = m_api.WriteDword(m_hKey, name, value);
    return m_nLastError == SYSTEM_ERROR_NONE;
}

bool CRegistryWrite::SetString(const std::wstring& name, const std::wstring& text)
{
    if (m_hKey == NO_KEY)
        return false;
    m_nLastError = m_api.WriteString(m_hKey, name, text);
    return m_nLastError == SYSTEM_ERROR_NONE;
}

bool CRegistryWrite::DeleteValue(const std::wstring& name)
{
    if (m_hKey == NO_KEY)
        return false;
    m_nLastError = m_api.DeleteValue(m_hKey, name);
    return m_nLastError == SYSTEM_ERROR_NONE;
}

}  // namespace libranto
