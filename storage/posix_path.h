// The folder part and the name part of a POSIX path, as storage's Linux files take paths apart.
#pragma once

#include <string>

namespace noruteka::os {

// The folder that holds path: all before its last "/", "/" for a name in the root, "." for a path
// without "/".
inline std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The part of path after its last "/".
inline std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace noruteka::os
