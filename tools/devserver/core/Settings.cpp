/*
 * Turns INI text, an answers script and environment values into plain structs; reading the files
 * is left to the caller. Server values start from the struct's defaults and are overwritten key by
 * key. Forced answers are parsed into a map keyed by lower-case operation and call number, which
 * the lookup then probes from the specific to the general. Test settings come from an environment
 * callback first and the INI text second, and unusable numbers are collected for the caller while
 * the rest is still resolved.
 */
#include "tools/devserver/core/Settings.h"

#include "tools/devserver/core/Text.h"

namespace devserver {

ServerConfig ParseServerConfig(const std::string& iniUtf8)
{
    const IniFile ini = IniFile::Parse(iniUtf8);
    ServerConfig config;
    // An empty name counts as missing, so "AdministratorUser=" keeps the default.
    if (auto v = ini.Get(L"Server", L"AdministratorUser"); v && !v->empty())
        config.adminUser = *v;
    if (auto v = ini.Get(L"Server", L"AdministratorPassword"))
        config.adminPassword = *v;
    // Only the exact text "0" turns this off; any other value, an empty one included, sets it to
    // true.
    if (auto v = ini.Get(L"Server", L"AllowWindowsSignOn"))
        config.allowWindowsSignOn = *v != L"0";
    if (auto v = ini.Get(L"Database", L"User"); v && !v->empty())
        config.dbUser = *v;
    if (auto v = ini.Get(L"Database", L"Password"))
        config.dbPassword = *v;
    if (auto v = ini.Get(L"Store", L"DataFolder"))
        config.dataFolder = *v;
    return config;
}

std::wstring ForcedAnswers::Parse(const std::string& utf8)
{
    // Clearing first and filling a separate map means that a bad line leaves no answers at all,
    // neither the previous ones nor those read above it.
    m_answers.clear();
    std::wstring text = FromUtf8(utf8);
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    std::map<std::pair<std::wstring, long long>, ForcedAnswer> read;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the message gives the line's real
        // place in the file.
        ++number;
        if (line.empty() || line[0] == L';' || line[0] == L'#')
            continue;
        const std::wstring bad = L"answers line " + std::to_wstring(number) + L": " + line;
        const std::size_t eq = line.find(L'=');
        if (eq == std::wstring::npos)
            return bad;
        std::wstring key = Trim(line.substr(0, eq));
        const std::wstring value = Trim(line.substr(eq + 1));
        long long call = 0;
        // "Import#3=5" is stored under ("import", 3) with code 5. Numbers below 1 are refused
        // because 0 is the key for every call.
        if (const std::size_t hash = key.find(L'#'); hash != std::wstring::npos) {
            const auto n = ParseInteger(key.substr(hash + 1));
            if (!n || *n < 1)
                return bad;
            call = *n;
            key = Trim(key.substr(0, hash));
        }
        if (key.empty())
            return bad;
        ForcedAnswer answer;
        if (EqualsNoCase(value, L"crash")) {
            answer.crash = true;
        } else {
            const auto code = ParseInteger(value);
            // ParseInteger lets larger numbers through, so the range is checked here before the
            // cast to int.
            if (!code || *code < -2147483648LL || *code > 2147483647LL)
                return bad;
            answer.code = static_cast<int>(*code);
        }
        read[{ToLowerAscii(key), call}] = answer;
    }
    m_answers = std::move(read);
    return {};
}

std::optional<ForcedAnswer> ForcedAnswers::Find(const std::wstring& operation, long long operationCall,
                                                long long call) const
{
    const std::wstring op = ToLowerAscii(operation);
    // For the second "import" that is also the fifth call overall, the keys tried are import#2,
    // import, *#5 and *.
    for (const auto& key : {std::pair{op, operationCall}, std::pair{op, 0LL}, std::pair{std::wstring(L"*"), call},
                            std::pair{std::wstring(L"*"), 0LL}}) {
        if (auto it = m_answers.find(key); it != m_answers.end())
            return it->second;
    }
    return std::nullopt;
}

TestSettings ResolveTestSettings(const std::function<std::optional<std::wstring>(const std::wstring&)>& environment,
                                 const std::string& testIniUtf8, std::vector<std::wstring>& problems)
{
    const IniFile ini = IniFile::Parse(testIniUtf8);
    // A variable that is set but empty falls through to the INI, so it cannot be used to blank out
    // a value there.
    auto get = [&](const wchar_t* variable, const wchar_t* key) -> std::wstring {
        if (auto v = environment(variable); v && !v->empty())
            return *v;
        return ini.Get(L"Test", key).value_or(L"");
    };
    auto number = [&](const wchar_t* variable, const wchar_t* key, long long& target) {
        const std::wstring text = get(variable, key);
        if (text.empty())
            return;
        const auto n = ParseInteger(text);
        // Zero is accepted. The message names the variable even when the text came from the INI
        // key.
        if (!n || *n < 0) {
            problems.push_back(std::wstring(variable) + L" is not a number of milliseconds: " + text);
            return;
        }
        target = *n;
    };
    TestSettings settings;
    settings.answersPath = get(L"DEVSERVER_ANSWERS", L"Answers");
    settings.gatePath = get(L"DEVSERVER_GATE", L"Gate");
    settings.gateOperations = SplitList(get(L"DEVSERVER_GATE_OPS", L"GateOps"), L',');
    settings.childOperations = SplitList(get(L"DEVSERVER_CHILD_OPS", L"ChildOps"), L',');
    settings.journalPath = get(L"DEVSERVER_JOURNAL", L"Journal");
    // INI values arrive trimmed but environment values do not, so "1 " from a variable matches
    // only after Trim.
    settings.journalPasswords = Trim(get(L"DEVSERVER_JOURNAL_PASSWORDS", L"JournalPasswords")) == L"1";
    settings.setEventHandle = Trim(get(L"DEVSERVER_SET_EVENT", L"SetEvent"));
    number(L"DEVSERVER_GATE_TIMEOUT_MS", L"GateTimeoutMs", settings.gateTimeoutMs);
    number(L"DEVSERVER_DELAY_MS", L"DelayMs", settings.delayMs);
    return settings;
}

}  // namespace devserver
