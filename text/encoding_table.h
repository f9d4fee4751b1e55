// Everything the program knows of one encoding of a text's bytes, in one row of one table: its
// number, its mark, where a piece of its bytes may be cut, how its bytes become the memo's text and
// how the memo's text becomes its bytes. Whatever reads or writes such bytes consults the table, so a
// new encoding is one value of TextEncoding and one row. A row's place in the table means nothing
// outside the program: what is stored names an encoding by the row's own number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/memo_units.h"
#include "text/text_codec.h"
#include "text/text_encoding.h"

namespace noruteka {

struct EncodingRules {
  TextEncoding Encoding;
  // The number by which stored bytes name this encoding: given once, never changed or reused, since
  // what other versions of the program stored holds it. Never 0, which stands for none.
  std::uint8_t StoredCode;
  // As a message names it: "UTF-8".
  std::u16string_view Name;
  // The byte-order mark at the start of a file, which names this encoding when a file is read;
  // empty for ANSI, which has none (see MarkWritten for what a save writes).
  std::string_view Mark;
  // Where a piece of bytes may end so that the text before the cut reads as it does in the whole
  // (piece_ends.h).
  std::size_t (*PieceEnd)(std::string_view bytes, MemoUnits units) noexcept;
  // The bytes after the mark as the memo's text with the line-break rule. False when they are not
  // of this encoding (the file is then refused), only ever for an encoding its mark promised.
  bool (*DecodeIntoUtf16)(std::string_view bytes, DecodedText& out);
  bool (*DecodeIntoUtf8)(std::string_view bytes, DecodedUtf8& out);
  // Appends the memo's UTF-16 units (a surrogate alone as U+FFFD where the encoding cannot hold
  // it), or well-formed UTF-8 the caller checked, as this encoding's bytes.
  void (*AppendUnits)(std::string& out, std::u16string_view units);
  void (*AppendWellFormedUtf8)(std::string& out, std::string_view utf8);
  // True when well-formed UTF-8 already is this encoding's bytes, so a long run may go to the file
  // as it lies.
  bool Utf8AsItIs;

  template <class Unit>
  bool DecodeInto(std::string_view bytes, Decoded<Unit>& out) const {
    if constexpr (sizeof(Unit) == 1) {
      return DecodeIntoUtf8(bytes, out);
    } else {
      return DecodeIntoUtf16(bytes, out);
    }
  }
};

// Every encoding, in the order of TextEncoding's values.
std::span<const EncodingRules> Encodings() noexcept;
// The row of one encoding.
const EncodingRules& RulesOf(TextEncoding encoding) noexcept;
// The row a stored number names; null for a number no row has (stored by a later version, or
// damaged).
const EncodingRules* RulesOfStoredCode(std::uint8_t code) noexcept;

// ANSI's row is the rule when the ANSI code page is UTF-8 (the system's conversion takes its place
// for any other code page): UTF-8 read leniently, each maximal ill-formed subpart one U+FFFD.

// The mark a save writes at the start of a file of this encoding: the row's, except for ANSI when
// the ANSI code page is UTF-8 (ansiIsUtf8), which writes UTF-8's.
std::string_view MarkWritten(TextEncoding encoding, bool ansiIsUtf8) noexcept;

}  // namespace noruteka
