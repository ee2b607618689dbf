// The last part of a path, cut where the run also has no heap to spare: at a crash.
#pragma once

namespace libranto {

// What follows the last '\' or '/' of path: path itself when it has neither, an empty text when
// it ends in one. Points into path; allocates nothing.
const wchar_t* FileNameOf(const wchar_t* path);

}  // namespace libranto
