// The system's conversions of a legacy code page to and from a memo's units: iconv on Linux, the Win32 calls on
// Windows (code_page_posix.cpp, code_page_win32.cpp). Internal to storage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/memo_units.h"

namespace noruteka::os {

// The name of this system's ANSI code page, as AnsiCodePage::Named takes it: on Linux the
// character set of the user's locale, "UTF-8" for the C and POSIX locales and for a locale that
// cannot be loaded; on Windows "CP" and the code page's number ("CP932").
std::string SystemCodePageName();

// Converts bytes of code page `codePage` (a name as above; never UTF-8, which storage decodes
// itself) to a memo's units, piece by piece, leniently: each byte that forms no character becomes
// U+FFFD and sets lossy = true. U+0000 and line breaks pass through unchanged. One decoder
// serves all the pieces of one text, so a stateful code page keeps its shift state from one piece
// to the next.
class CodePageDecoder {
public:
  // Throws EEncodingError when the code page is unknown to the system.
  CodePageDecoder(const std::string& codePage, MemoUnits units);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;
  // Appends the characters of bytes to out (UTF-16 in this machine's order, or well-formed UTF-8:
  // the overload of the units given to the constructor) and returns how many bytes it took.
  // Unless last, bytes at the end that may begin a character finished by the next piece are not
  // taken: the caller hands them again, in front of the next piece. When last, every byte is
  // taken, and bytes that end inside a character become one U+FFFD.
  std::size_t Decode(std::string_view bytes, bool last, std::u16string& out, bool& lossy);
  std::size_t Decode(std::string_view bytes, bool last, std::string& out, bool& lossy);

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

// Converts text to code page `codePage`, piece by piece, leniently: a character the code page
// lacks becomes its best-fit substitute where one exists, otherwise the default character "?".
// The text is UTF-16 without unpaired surrogates, or well-formed UTF-8 (storage replaced what
// stands for no character by U+FFFD): the overload of the units given to the constructor. Never
// fails for a known code page. One encoder serves all the pieces of one text.
class CodePageEncoder {
public:
  // Throws EEncodingError when the code page is unknown to the system.
  CodePageEncoder(const std::string& codePage, MemoUnits units);
  ~CodePageEncoder();
  CodePageEncoder(const CodePageEncoder&) = delete;
  CodePageEncoder& operator=(const CodePageEncoder&) = delete;
  // Appends the bytes of text to out.
  void Encode(std::u16string_view text, std::string& out);
  void Encode(std::string_view utf8, std::string& out);
  // Appends what a stateful code page still owes at the end of the text (a shift back).
  void Finish(std::string& out);

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

}  // namespace noruteka::os
