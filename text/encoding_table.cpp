// The table of the data file's encodings.
#include "text/encoding_table.h"

#include <array>

#include "text/piece_ends.h"

namespace noruteka {
namespace {

// The memo's units are ignored: a UTF-8 cut falls in the same place whatever units the memo holds.
std::size_t Utf8End(std::string_view bytes, MemoUnits) noexcept { return Utf8PieceEnd(bytes); }
template <bool BigEndian>
std::size_t Utf16End(std::string_view bytes, MemoUnits units) noexcept {
  return Utf16PieceEnd(bytes, BigEndian, units);
}

// The decoder's verdict is passed on, so bytes behind a UTF-8 mark that are not well-formed UTF-8
// make the file be refused.
template <class Unit>
bool Utf8Strict(std::string_view bytes, Decoded<Unit>& out) {
  return DecodeUtf8StrictInto(bytes, out);
}
// This always succeeds. ANSI's row uses it, so any bytes read as ANSI load, with ill-formed parts
// replaced.
template <class Unit>
bool Utf8Lenient(std::string_view bytes, Decoded<Unit>& out) {
  DecodeUtf8LenientInto(bytes, out);
  return true;
}
template <bool BigEndian, class Unit>
bool Utf16(std::string_view bytes, Decoded<Unit>& out) {
  DecodeUtf16Into(bytes, BigEndian, out);
  return true;
}

template <bool BigEndian>
void Utf16FromUnits(std::string& out, std::u16string_view units) {
  AppendUtf16(out, units, BigEndian);
}
template <bool BigEndian>
void Utf16FromUtf8(std::string& out, std::string_view utf8) {
  AppendUtf16FromUtf8(out, utf8, BigEndian);
}
void Utf8AsItLies(std::string& out, std::string_view utf8) { out.append(utf8); }

// The rows follow TextEncoding's values and carry stored codes 1 to 4. ANSI's row has no mark
// bytes, so DetectMark never chooses it from a file's start. ANSI writes through the UTF-8
// encoders, and Utf8AsItIs is true only for ANSI and UTF-8.
constexpr std::array<EncodingRules, 4> kEncodings{{
    {TextEncoding::Ansi, 1, u"the ANSI code page", "", Utf8End, Utf8Lenient<char16_t>, Utf8Lenient<char>, AppendUtf8,
     Utf8AsItLies, true},
    {TextEncoding::Utf8, 2, u"UTF-8", "\xEF\xBB\xBF", Utf8End, Utf8Strict<char16_t>, Utf8Strict<char>, AppendUtf8,
     Utf8AsItLies, true},
    {TextEncoding::Utf16LE, 3, u"UTF-16 LE", "\xFF\xFE", Utf16End<false>, Utf16<false, char16_t>, Utf16<false, char>,
     Utf16FromUnits<false>, Utf16FromUtf8<false>, false},
    {TextEncoding::Utf16BE, 4, u"UTF-16 BE", "\xFE\xFF", Utf16End<true>, Utf16<true, char16_t>, Utf16<true, char>,
     Utf16FromUnits<true>, Utf16FromUtf8<true>, false},
}};

// Row k must hold the encoding whose value is k, because RulesOf indexes the table by that value
// instead of searching it.
constexpr bool InEnumOrder() {
  for (std::size_t k = 0; k < kEncodings.size(); ++k) {
    if (static_cast<std::size_t>(kEncodings[k].Encoding) != k) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "RulesOf finds a row by its encoding's value");

// Every code must be nonzero and distinct, compared pairwise across the four rows at compile time.
constexpr bool StoredCodesGivenOnce() {
  for (std::size_t k = 0; k < kEncodings.size(); ++k) {
    if (kEncodings[k].StoredCode == 0) return false;
    for (std::size_t other = 0; other < k; ++other) {
      if (kEncodings[other].StoredCode == kEncodings[k].StoredCode) return false;
    }
  }
  return true;
}
static_assert(StoredCodesGivenOnce(), "a stored number names one encoding, and 0 none");

}  // namespace

std::span<const EncodingRules> Encodings() noexcept { return kEncodings; }

const EncodingRules& RulesOf(TextEncoding encoding) noexcept { return kEncodings[static_cast<std::size_t>(encoding)]; }

// This searches linearly. A code of 0 or 5 finds no row and gives null.
const EncodingRules* RulesOfStoredCode(std::uint8_t code) noexcept {
  for (const EncodingRules& rules : kEncodings) {
    if (rules.StoredCode == code) return &rules;
  }
  return nullptr;
}

// UTF-16 LE gives FF FE. ANSI gives UTF-8's EF BB BF when its code page is UTF-8 and its own row's
// mark otherwise.
std::string_view MarkWritten(TextEncoding encoding, bool ansiIsUtf8) noexcept {
  if (encoding == TextEncoding::Ansi && ansiIsUtf8) return RulesOf(TextEncoding::Utf8).Mark;
  return RulesOf(encoding).Mark;
}

}  // namespace noruteka
