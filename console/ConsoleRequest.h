// One request to the server console: its operation, log and the credentials it signs on with.
#pragma once

#include <string>

namespace libranto {

struct ConsoleRequest {
    std::wstring operation;          // -O
    std::wstring logFile;            // -L, a file name in the temporary folder
    std::wstring serverUser;         // -VU
    std::wstring serverPassword;     // -VP
    std::wstring dbUser;             // -DBU
    std::wstring dbPassword;         // -DBP
    bool passDbCredentials = false;  // append -DBU/-DBP
    bool windowsAuth = false;        // -WA instead of -VU/-VP
};

}  // namespace libranto
