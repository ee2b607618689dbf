/*
 * Checks that FileNameOf gives what follows the last slash or backslash of a path, as a place
 * inside that same path.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/FileName.h"

using namespace libranto;

TEST(FileNameOf, WhatFollowsTheLastSeparatorOfEitherKind)
{
    struct Case {
        const wchar_t* path;
        // A std::wstring, so that EXPECT_EQ compares text and not two pointers.
        std::wstring name;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Velmora\\Libranto.exe", L"Libranto.exe"},
        {L"C:/Tools/Libranto.exe", L"Libranto.exe"},
        {L"C:\\Tools/sub\\Libranto.exe", L"Libranto.exe"},
        {L"C:\\Tools\\sub/Libranto.exe", L"Libranto.exe"},
        {L"\\\\server\\share\\Lib.exe", L"Lib.exe"},
        {L"Libranto.exe", L"Libranto.exe"},
        {L"C:\\Tools\\", L""},
        {L"\\", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        const std::wstring path = c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << std::string(path.begin(), path.end());
    }
}

TEST(FileNameOf, PointsIntoThePathItWasGiven)
{
    const wchar_t path[] = L"C:\\Tools\\Libranto.exe";
    // "C:\Tools\" is nine characters long, so the name begins at index 9.
    EXPECT_EQ(FileNameOf(path), path + 9);
    EXPECT_EQ(FileNameOf(path + 9), path + 9);
}
