// The error box's text rule and the application title rule.
#include "ui/error_text.h"

#include "text/unicode_rules.h"

namespace noruteka {

UnicodeString InnermostMessage(const Exception& error) {
  // Walks the chain of wrapped Exceptions; an inner error of another kind ends it.
  bool wrapped = false;
  UnicodeString innermost;
  std::exception_ptr inner = error.InnerException();
  while (inner) {
    try {
      std::rethrow_exception(inner);
    } catch (const Exception& next) {
      wrapped = true;
      innermost = next.Message();
      inner = next.InnerException();
      continue;
    } catch (...) {
    }
    break;
  }
  return wrapped && !innermost.empty() ? innermost : error.Message();
}

UnicodeString WithFullStop(UnicodeString text) {
  if (!text.empty() && text.back() > u'.') text.push_back(u'.');
  return text;
}

UnicodeString ErrorBoxText(const Exception& error) { return WithFullStop(InnermostMessage(error)); }

UnicodeString TitleFromExeName(std::u16string_view exeName,
                               const std::function<UnicodeString(const UnicodeString&)>& lowerCase) {
#ifdef _WIN32
  constexpr char16_t kSeparator = u'\\';
#else
  constexpr char16_t kSeparator = u'/';
#endif
  const std::size_t separator = exeName.rfind(kSeparator);
  std::u16string_view name = separator == std::u16string_view::npos ? exeName : exeName.substr(separator + 1);
  name = name.substr(0, name.find(u'.'));
  if (name.empty()) return UnicodeString();
  // The first character stays as it is, both halves of a surrogate pair included.
  std::size_t firstLength = 1;
  if (name.size() > 1 && IsHighSurrogate(name[0]) && IsLowSurrogate(name[1])) firstLength = 2;
  UnicodeString title(name.substr(0, firstLength));
  title += lowerCase(UnicodeString(name.substr(firstLength)));
  return title;
}

}  // namespace noruteka
