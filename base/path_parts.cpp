// The folder part and the name of a native path, by one rule for every caller.
#include "base/path_parts.h"

namespace noruteka {

bool IsSeparatorIn(PathString::value_type c, std::string_view separators) noexcept {
  for (const char s : separators) {
    if (c == static_cast<PathString::value_type>(s)) return true;
  }
  return false;
}

namespace {

std::size_t LastSeparator(const PathString& path, std::string_view separators) noexcept {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsSeparatorIn(path[i], separators)) return i;
  }
  return PathString::npos;
}

}  // namespace

PathString FolderPart(const PathString& path, std::string_view separators) {
  const std::size_t last = LastSeparator(path, separators);
  if (last == PathString::npos) return PathString();
  // A colon ends a drive's name and always stays; a separator after the root or another separator too.
  const bool colon = path[last] == static_cast<PathString::value_type>(':');
  const bool dropped = !colon && last > 0 && !IsSeparatorIn(path[last - 1], separators);
  return path.substr(0, dropped ? last : last + 1);
}

PathString FolderOf(const PathString& path) {
  PathString folder = FolderPart(path);
  return folder.empty() ? PathFromAscii(".") : folder;
}

PathString NameOf(const PathString& path) {
  const std::size_t last = LastSeparator(path, kPathSeparators);
  return last == PathString::npos ? path : path.substr(last + 1);
}

PathString JoinPath(const PathString& folder, const PathString& name) {
  if (folder.empty()) return name;
  if (IsSeparatorIn(folder.back(), kPathSeparators)) return folder + name;
  return folder + static_cast<PathString::value_type>(kPathSeparator) + name;
}

}  // namespace noruteka
