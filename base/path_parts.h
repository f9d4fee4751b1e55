// The parts of a native path: the folder that holds it and its name, and the two joined again.
#pragma once

#include <string_view>

#include "base/path_string.h"

namespace noruteka {

// The separators of this system's paths: "/" on Linux; "\" and "/" on Windows, where a drive's ":"
// also ends the folder part ("C:test.txt").
inline constexpr std::string_view kPathSeparators =
#if defined(_WIN32)
    "\\/:";
#else
    "/";
#endif
// The separator this system writes.
inline constexpr char kPathSeparator =
#if defined(_WIN32)
    '\\';
#else
    '/';
#endif

// Whether c is one of the separators.
bool IsSeparatorIn(PathString::value_type c, std::string_view separators) noexcept;

// The folder part of path by a rule of separators: everything before the last separator, which is
// dropped, except where it stands first or follows another separator or a drive's colon (the
// root, "/", "C:\", "\\"): then it stays. Empty when path has no separator at all.
PathString FolderPart(const PathString& path, std::string_view separators = kPathSeparators);

// The folder that holds path, by this system's separators; "." for a path without a separator.
PathString FolderOf(const PathString& path);
// The name: everything after the last separator (the whole path when it has none).
PathString NameOf(const PathString& path);
// name in folder: one separator between them, none added after a folder that ends in one.
PathString JoinPath(const PathString& folder, const PathString& name);

}  // namespace noruteka
