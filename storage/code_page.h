// The system's legacy ("ANSI") code page: which one, and whether storage or the system converts its text.
#pragma once

#include <string>
#include <string_view>

#include "text/text_encoding.h"

namespace noruteka {

// One code page, used for both reading and writing a data file that carries no UTF mark.
class AnsiCodePage {
public:
  // This system's code page. Linux: the character set of the user's locale (LC_CTYPE, from
  // LC_ALL / LC_CTYPE / LANG); the C and POSIX locales, and a locale that cannot be loaded,
  // count as UTF-8 so that no typed character is lost. Windows: GetACP().
  static AnsiCodePage System();
  // A code page by name, for tests and for System(): "CP932", "CP1252", "UTF-8", or any other
  // name iconv knows (Linux). On Windows the name is "CP" and the code page's number.
  static AnsiCodePage Named(std::string name);

  const std::string& Name() const noexcept { return name_; }
  // True for UTF-8 (code page 65001): the ANSI encoding then writes the mark EF BB BF.
  bool IsUtf8() const noexcept;
  // Whether text in `encoding` goes through the system's conversion of this code page: ANSI,
  // unless the code page is UTF-8, which storage converts itself.
  bool ConvertedBySystem(TextEncoding encoding) const noexcept { return encoding == TextEncoding::Ansi && !IsUtf8(); }

  // Text is decoded from and encoded to the code page by MemoBytesDecoder and MemoBytesEncoder
  // (memo_bytes_decoder.h, memo_bytes_encoder.h): leniently, with U+FFFD for a byte that forms no character, and a
  // best-fit substitute or "?" for a character the code page lacks.

  friend bool operator==(const AnsiCodePage&, const AnsiCodePage&) = default;

private:
  explicit AnsiCodePage(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// Whether the code page turns each ASCII byte into the same character and back, with no shift
// state and no lead byte below 0x80 (a stateful or EBCDIC code page fails this). Runs of ASCII
// may then pass without the system's conversion. Throws EEncodingError for an unknown code page.
bool AsciiPassesThrough(const std::string& codePage);

}  // namespace noruteka
