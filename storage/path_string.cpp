// Paths written into error messages.
#include "storage/path_string.h"

#include <type_traits>

#include "storage/text_codec.h"

namespace noruteka {

std::u16string PathForMessage(const PathString& path) {
  // Chosen at compile time, so only the branch for the platform's path character type is compiled.
  if constexpr (std::is_same_v<PathString::value_type, char>) {
    return DecodeUtf8Lenient(path).Text;
  } else {
    // On Windows wchar_t holds UTF-16 units, so each one copies unchanged into a char16_t.
    return std::u16string(path.begin(), path.end());
  }
}

}  // namespace noruteka
