/*
 * Walks the path once up to its terminator, moving the result behind each separator it meets.
 */
#include "common/FileName.h"

namespace libranto {

const wchar_t* FileNameOf(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c != L'\0'; ++c) {
        if (*c == L'\\' || *c == L'/')
            name = c + 1;
    }
    return name;
}

}  // namespace libranto
