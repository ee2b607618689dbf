// devserver-msistate.exe CODE...: prints "CODE STATE" for each product code, the state being
// what MsiQueryProductStateW answers (5 installed, 1 advertised, -1 unknown). Exit code 0 when
// every code is installed (5 or 1), else 1. Used to check the development server's packages.
#include <windows.h>
#include <msi.h>
#include <shellapi.h>

#include <cstdio>

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 2) {
        std::fputs("usage: devserver-msistate {PRODUCT-CODE}...\n", stderr);
        return 2;
    }
    bool allInstalled = true;
    for (int i = 1; i < count; ++i) {
        const INSTALLSTATE state = MsiQueryProductStateW(argv[i]);
        std::printf("%ls %d\n", argv[i], static_cast<int>(state));
        allInstalled = allInstalled && (state == INSTALLSTATE_DEFAULT || state == INSTALLSTATE_ADVERTISED);
    }
    LocalFree(argv);
    return allInstalled ? 0 : 1;
}
