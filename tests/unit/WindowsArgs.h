// Splits argument text by the Windows rules (those of CommandLineToArgvW for the arguments
// after the program name): blanks and tabs separate; double quotes group; 2n backslashes before
// a quote give n backslashes and the quote groups, 2n+1 give n backslashes and a literal quote;
// other backslashes are literal; inside quotes, "" gives a literal quote.
#pragma once

#include <string>
#include <vector>

namespace libranto::testing {

inline std::vector<std::wstring> SplitWindowsArguments(const std::wstring& text)
{
    std::vector<std::wstring> args;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == L' ' || text[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || (text[i] != L' ' && text[i] != L'\t'))) {
            if (text[i] == L'\\') {
                std::size_t backslashes = 0;
                while (i < n && text[i] == L'\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && text[i] == L'"') {
                    arg.append(backslashes / 2, L'\\');
                    if (backslashes % 2 == 1) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, L'\\');
                }
            } else if (text[i] == L'"') {
                if (quoted && i + 1 < n && text[i + 1] == L'"') {
                    arg += L'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += text[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace libranto::testing
