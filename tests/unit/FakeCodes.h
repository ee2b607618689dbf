// The platform's error codes the fakes answer with.
#pragma once

#include <cstdint>

namespace libranto::testing {

// The platform's codes the fakes answer with.
inline constexpr std::uint32_t ERROR_NOT_FOUND_CODE = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND_CODE = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED_CODE = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE_CODE = 6;
inline constexpr std::uint32_t ERROR_FILE_EXISTS_CODE = 80;
inline constexpr std::uint32_t ERROR_NOT_ALL_ASSIGNED_CODE = 1300;

}  // namespace libranto::testing
