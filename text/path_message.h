// Paths written into error messages.
#pragma once

#include <string>

#include "base/path_string.h"

namespace noruteka {

// A path written for an error message (UTF-16; bytes that are not UTF-8 show as U+FFFD).
std::u16string PathForMessage(const PathString& path);
// The same in double quotes, as messages name a file: "C:\memo\test.txt".
std::u16string QuotedPath(const PathString& path);

}  // namespace noruteka
