// Paths written into error messages, read as UTF-8 on Linux.
#include "text/path_message.h"

#include <string>

#include "text/text_codec.h"

namespace noruteka {

namespace {

// One overload per native path type; only the one that matches PathString is used.
[[maybe_unused]] std::u16string ForMessage(const std::string& path) { return DecodeUtf8Text(path); }
[[maybe_unused]] std::u16string ForMessage(const std::wstring& path) {
  return std::u16string(path.begin(), path.end());
}

}  // namespace

std::u16string PathForMessage(const PathString& path) { return ForMessage(path); }

std::u16string QuotedPath(const PathString& path) {
  // Built in steps: GCC 12 wrongly flags the sum of a literal and a string in Release builds.
  std::u16string quoted(1, u'"');
  quoted += ForMessage(path);
  quoted += u'"';
  return quoted;
}

}  // namespace noruteka
