// The memo's text to and from bytes: strict and lenient UTF-8, UTF-16 LE/BE, and the line-break rule.
#pragma once

#include <string>
#include <string_view>

#include "text/unicode_rules.h"

namespace noruteka {

// A decoded text, ready for the memo, in the memo's units (char16_t: UTF-16; char: UTF-8 as a
// memo of UTF-8 holds it, see memo_units.h): every line break CR LF, no U+0000.
template <class Unit>
struct Decoded {
  std::basic_string<Unit> Text;
  // True when the text does not stand for every byte: a byte or an ill-formed sequence became
  // U+FFFD, an odd last byte of UTF-16 was dropped, or a U+0000 became U+FFFD.
  bool Lossy = false;
};
using DecodedText = Decoded<char16_t>;
using DecodedUtf8 = Decoded<char>;

// The line-break rule, which every decoder below applies but DecodeUtf8Text: CR LF stays one
// break, a CR not followed by LF becomes CR LF, any other LF becomes CR LF (so LF CR gives two
// breaks). No other character counts as a line break. Each U+0000 becomes U+FFFD (lossy). What
// becomes of a unit depends on its two neighbours alone, so a block of input can be judged at once.

// The decoders write into out, whose string keeps its capacity: a caller that decodes again and
// again (piece after piece of a file, a benchmark) pays no fresh allocation.
// Strict UTF-8 (well-formed as the Unicode standard defines it): returns false (out then
// unspecified) when any byte sequence is ill-formed (overlong forms, surrogates, values above
// U+10FFFF, truncated sequences).
bool DecodeUtf8StrictInto(std::string_view bytes, DecodedText& out);
// Lenient UTF-8, for an ANSI code page that is UTF-8: each maximal ill-formed subpart becomes
// one U+FFFD.
void DecodeUtf8LenientInto(std::string_view bytes, DecodedText& out);
// The same into a text of its own.
DecodedText DecodeUtf8Lenient(std::string_view bytes);
// UTF-16: every two bytes form one code unit (low byte first unless bigEndian); surrogates are
// not validated; an odd last byte is ignored.
void DecodeUtf16Into(std::string_view bytes, bool bigEndian, DecodedText& out);
// The same into a memo of UTF-8: well-formed UTF-8 is copied as it is; each unpaired surrogate
// of UTF-16 becomes its own three-byte sequence.
bool DecodeUtf8StrictInto(std::string_view bytes, DecodedUtf8& out);
void DecodeUtf8LenientInto(std::string_view bytes, DecodedUtf8& out);
void DecodeUtf16Into(std::string_view bytes, bool bigEndian, DecodedUtf8& out);
// The line-break and U+0000 rule alone over UTF-16 that a code page conversion gave.
void ApplyLineRuleInto(std::u16string_view text, DecodedText& out);
// Lenient UTF-8 as the text is, for texts that are not the memo's (names, paths, messages): no
// line-break rule, U+0000 stays.
std::u16string DecodeUtf8Text(std::string_view bytes);

// Appends text as UTF-8; an unpaired surrogate is written as U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);
// Appends every code unit as two bytes (low byte first unless bigEndian).
void AppendUtf16(std::string& out, std::u16string_view text, bool bigEndian);

// Appends UTF-8 (well-formed: the caller checked it) as UTF-16 code units stored as bytes (low
// byte first unless bigEndian).
void AppendUtf16FromUtf8(std::string& out, std::string_view utf8, bool bigEndian);

// ---- Text as a memo of UTF-8 holds it ----------------------------------------------------------

// Appends each code unit as a memo of UTF-8 keeps it: a pair as one four-byte sequence, an
// unpaired surrogate as its own three-byte sequence.
void AppendMemoUtf8(std::string& out, std::u16string_view units);
// One character of a memo's UTF-8 at `at`, read as the memo reads it: a line break (CR LF, or a CR
// or LF alone, which the memo also counts as a line end) gives CR LF; a well-formed sequence gives
// its code point's one or two units, a three-byte sequence of a surrogate gives that surrogate,
// and a byte that starts neither gives U+FFFD and is taken alone. Returns the bytes taken (at
// least 1) and sets count to the units written to units.
std::size_t ReadMemoUtf8Character(std::string_view bytes, std::size_t at, char16_t (&units)[2],
                                  std::size_t& count) noexcept;
// The length of the start of bytes that a save can take as it is: well-formed UTF-8 (no
// surrogate), whose CR and LF come only as CR LF pairs.
std::size_t CleanMemoUtf8Run(std::string_view bytes) noexcept;
// A memo's whole UTF-8 as UTF-16, every line break CR LF (a lone CR or LF, which the memo also
// counts as a line end, becomes CR LF).
std::u16string MemoUtf8ToUtf16(std::string_view bytes);

// Whether the text holds a surrogate that is not half of a pair.
bool HasUnpairedSurrogate(std::u16string_view text) noexcept;
// The text with each unpaired surrogate replaced by U+FFFD.
std::u16string ReplaceUnpairedSurrogates(std::u16string_view text);

}  // namespace noruteka
