// A platform error code in words, for the run log: the same words in every build and every
// system language, so that whoever supports a run can read it.
#pragma once

#include <cstdint>
#include <string>

namespace libranto {

// The platform's code for success, as the seams hand it back.
inline constexpr std::uint32_t SYSTEM_ERROR_NONE = 0;
inline constexpr std::uint32_t SYSTEM_ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t SYSTEM_ERROR_PATH_NOT_FOUND = 3;
// A new file's name exists already.
inline constexpr std::uint32_t SYSTEM_ERROR_FILE_EXISTS = 80;

// Refused by the object's descriptor.
inline constexpr std::uint32_t SYSTEM_ERROR_ACCESS_DENIED = 5;
// A start's working folder that is no folder there (ERROR_DIRECTORY).
inline constexpr std::uint32_t SYSTEM_ERROR_DIRECTORY = 267;
// The file is not the one that was opened and checked (ERROR_FILE_INVALID): a started console's
// image that is another file.
inline constexpr std::uint32_t SYSTEM_ERROR_FILE_INVALID = 1006;

// Nothing there by that name: the file, or a folder on its path.
inline constexpr bool IsNotFoundError(std::uint32_t code)
{
    return code == SYSTEM_ERROR_FILE_NOT_FOUND || code == SYSTEM_ERROR_PATH_NOT_FOUND;
}

// "access denied (5)" for the codes a key, file or process start commonly fails with;
// "system error 1234" for any other.
std::wstring SystemErrorWords(std::uint32_t code);

}  // namespace libranto
