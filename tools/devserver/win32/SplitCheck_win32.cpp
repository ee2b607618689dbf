// devserver-splitcheck.exe: compares the console's own argument splitter with the system's
// CommandLineToArgvW on a table of awkward command lines. Prints each difference; exit code 0
// when there is none.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/devserver/core/CommandLine.h"

// Each line goes through both splitters and the two argument lists are compared whole, so a
// different count, order or character makes one difference. The system's answer is the reference.
int main()
{
    // The lines turn on the backslash rules: before a quote, pairs of backslashes halve and an odd
    // one makes the quote literal, so a\\\"b gives a\"b, while elsewhere backslashes stay as they
    // are, as in a\\b. The program name follows simpler rules, where a backslash does not escape a
    // quote. The rest covers empty arguments, doubled quotes, tabs and quotes left open.
    const wchar_t* lines[] = {
        L"prog a b",
        L"\"C:\\Program Files\\x.exe\" -Ob2bmigrate -S",
        L"\"C:\\a\\\"b c",
        L"prog\ta\t\tb",
        L"prog   a   ",
        L"p a\\\\b C:\\x\\",
        L"p a\\\"b",
        L"p a\\\\\\\"b",
        L"p \"a\\\\\\\\\" b",
        L"p a\\\\\\\\\"b c\"",
        L"p \"\" x",
        L"p \"\"",
        L"p -DBP\"pw d\" -N\"QX2020_Kintra JIS & GB\"",
        L"p \"a\"\"b\" c",
        L"p \"a\"\"b c\"",
        L"p \"\"\"\"",
        L"p \"\"\"x\"",
        L"p \"\"\"\"\"\" y",
        L"p a\"\"\"b\"\"\"c d",
        L"p -L\"C:\\Temp\\\" -S",
        L"p \\\\\\\\\"\"",
        L"\"C:\\c.exe\" -Oimportlibrary -N\"QX2020_Kintra ANSI\" -S -ZIP -DF\"C:\\b\\KintraANSI.zip\" "
        L"-L\"C:\\t\\I.log\" "
        L"-VUadministrator -VP -DBUsa -DBP\"HarborLightsX@73914\"",
    };
    int differences = 0;
    for (const wchar_t* line : lines) {
        int count = 0;
        wchar_t** argv = CommandLineToArgvW(line, &count);
        std::vector<std::wstring> system;
        for (int i = 0; i < count; ++i)
            system.emplace_back(argv[i]);
        // The strings lie in the one block freed here, so they are copied out first.
        LocalFree(argv);
        const std::vector<std::wstring> ours = devserver::SplitCommandLine(line);
        if (ours != system) {
            ++differences;
            std::printf("DIFFERENT: [%ls]\n  system:", line);
            for (const auto& a : system)
                std::printf(" [%ls]", a.c_str());
            std::printf("\n  ours:  ");
            for (const auto& a : ours)
                std::printf(" [%ls]", a.c_str());
            std::printf("\n");
        }
    }
    std::printf("%d of %d command lines split differently\n", differences, static_cast<int>(std::size(lines)));
    return differences == 0 ? 0 : 1;
}
