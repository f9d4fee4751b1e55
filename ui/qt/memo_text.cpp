// The memo's text to and from the editor's bytes: a generalised UTF-8 that keeps every UTF-16 code unit.
#include "ui/qt/memo_text.h"

#include <cstdint>
#include <cstring>

#include "text/unicode_rules.h"

namespace noruteka::qt {
namespace {

// The top bit of each of eight bytes; any of them set means a byte that is not ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether one of the eight bytes is below 0x0E, which holds CR and LF (and tab: a rare slow step).
bool HasByteBelowShiftOut(std::uint64_t word) noexcept {
  // Subtracting 0x0E from every byte borrows into the top bit of each byte below 0x0E, and & ~word
  // drops bytes whose top bit was already set. For 0x0A the subtraction gives 0xFC and ~0x0A keeps
  // the top bit, so it is caught; 0x41 gives 0x33 and is not.
  return ((word - 0x0E0E0E0E0E0E0E0Eull) & ~word & kHighBits) != 0;
}

// Writes value as a 1-to-4-byte UTF-8 sequence with no check for surrogates, so an unpaired U+D800
// becomes ED A0 80.
void AppendCodeUnitBytes(std::string& out, char32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

}  // namespace

void EditorBytesFromMemoText::Append(std::string& out, std::u16string_view piece) {
  // A guess of one and a half bytes per code unit, so that most appends do not grow the buffer
  // again.
  out.reserve(out.size() + piece.size() + piece.size() / 2);
  std::size_t i = 0;
  // A high surrogate held from the last piece pairs with a low surrogate at this piece's start;
  // otherwise it is written alone. An empty piece leaves it held.
  if (pendingHigh_ != 0 && !piece.empty()) {
    const char16_t high = pendingHigh_;
    pendingHigh_ = 0;
    if (IsLowSurrogate(piece[0])) {
      AppendCodeUnitBytes(out, CodePointOfPair(high, piece[0]));
      i = 1;
    } else {
      AppendCodeUnitBytes(out, high);
    }
  }
  const std::size_t size = piece.size();
  while (i < size) {
    // Runs of ASCII, four code units at a time.
    while (i + 4 <= size && ((piece[i] | piece[i + 1] | piece[i + 2] | piece[i + 3]) < 0x80)) {
      const char bytes[4] = {static_cast<char>(piece[i]), static_cast<char>(piece[i + 1]),
                             static_cast<char>(piece[i + 2]), static_cast<char>(piece[i + 3])};
      out.append(bytes, 4);
      i += 4;
    }
    if (i == size) break;
    const char16_t unit = piece[i];
    if (IsHighSurrogate(unit)) {
      // A high surrogate that is the piece's last unit is held for the next piece or Finish.
      if (i + 1 == size) {
        pendingHigh_ = unit;
        return;
      }
      if (IsLowSurrogate(piece[i + 1])) {
        AppendCodeUnitBytes(out, CodePointOfPair(unit, piece[i + 1]));
        i += 2;
        continue;
      }
    }
    // Any other unit is written as its own value, a lone low surrogate or a high one not followed
    // by a low among them.
    AppendCodeUnitBytes(out, unit);
    ++i;
  }
}

void EditorBytesFromMemoText::Finish(std::string& out) {
  // A high surrogate still held at the end is written alone, and the state is reset for another
  // text.
  if (pendingHigh_ != 0) AppendCodeUnitBytes(out, pendingHigh_);
  pendingHigh_ = 0;
}

void MemoTextFromEditorBytes::Append(std::u16string& out, std::string_view piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  std::size_t i = 0;
  // A CR held from the last piece gives CR LF now, and an LF opening this piece is skipped, so a
  // CR LF split between pieces stays one break. An empty piece leaves the CR held.
  if (pendingCr_ && size > 0) {
    pendingCr_ = false;
    out.append(u"\r\n");
    if (bytes[0] == '\n') i = 1;
  }
  // Room for the worst case: every byte a lone LF.
  const std::size_t start = out.size();
  // Each byte gives at most two units: a lone LF gives CR LF, and a four-byte sequence gives a
  // surrogate pair. The size is trimmed to what was written at the end.
  out.resize(start + 2 * (size - i));
  char16_t* const first = out.data() + start;
  char16_t* o = first;
  while (i < size) {
    // Runs of plain ASCII without CR or LF, eight bytes at a time.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & kHighBits) != 0 || HasByteBelowShiftOut(word)) break;
      for (int k = 0; k < 8; ++k) o[k] = bytes[i + k];
      o += 8;
      i += 8;
    }
    if (i == size) break;
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      if (lead == '\r' || lead == '\n') {
        // A CR that ends the piece is held until the next piece shows whether an LF follows.
        if (lead == '\r' && i + 1 == size) {
          pendingCr_ = true;
          ++i;
          break;
        }
        *o++ = u'\r';
        *o++ = u'\n';
        // bytes[i + 1] exists here because a final CR was handled just above. A CR LF takes two
        // bytes and a lone CR or LF one, and each gives CR LF.
        i += (lead == '\r' && bytes[i + 1] == '\n') ? 2 : 1;
      } else {
        *o++ = lead;
        ++i;
      }
      continue;
    }
    // The lead byte's length and bits; the second byte's range is not asked, since a surrogate
    // (ED A0..BF) is kept here on purpose.
    const Utf8Lead sequence = Utf8LeadOf(lead);
    const std::size_t length = sequence.Length;
    // A length of 0 means the byte cannot lead a sequence. A sequence cut short by the piece's end
    // also counts as broken, which is why pieces must end at a character boundary. Only the one
    // byte is replaced, and the following bytes are looked at again.
    bool wellFormed = length != 0 && i + length <= size;
    for (std::size_t k = 1; wellFormed && k < length; ++k) wellFormed = (bytes[i + k] & 0xC0) == 0x80;
    if (!wellFormed) {
      *o++ = kReplacementCharacter;
      ++i;
      continue;
    }
    char32_t value = sequence.Bits;
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (bytes[i + k] & 0x3F);
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80) and values past U+10FFFF. Values in
    // the surrogate range pass.
    if (value < kSmallest[length] || value > 0x10FFFF) {
      *o++ = kReplacementCharacter;
      ++i;
      continue;
    }
    if (value >= 0x10000) {
      *o++ = HighSurrogateOf(value);
      *o++ = LowSurrogateOf(value);
    } else {
      *o++ = static_cast<char16_t>(value);  // a kept unpaired surrogate comes back as itself
    }
    i += length;
  }
  out.resize(start + static_cast<std::size_t>(o - first));
}

void MemoTextFromEditorBytes::Finish(std::u16string& out) {
  if (pendingCr_) out.append(u"\r\n");
  pendingCr_ = false;
}

// Returns the size when limit is at or past the end. Otherwise it steps back at most three bytes
// to a byte that is not a continuation byte. For 61 E2 82 AC with limit 3, it checks AC and 82 and
// returns 1. If no lead byte is found, it returns limit.
std::size_t CharacterBoundaryBefore(std::string_view bytes, std::size_t limit) noexcept {
  if (limit >= bytes.size()) return bytes.size();
  for (std::size_t back = 0; back < 4 && back < limit; ++back) {
    if ((static_cast<unsigned char>(bytes[limit - back]) & 0xC0) != 0x80) return limit - back;
  }
  return limit;
}

void LoneLineBreakFinder::Feed(std::u16string_view piece) noexcept {
  // Once a lone break is found the answer cannot change, so later pieces are skipped.
  if (found_ || piece.empty()) return;
  std::size_t i = 0;
  if (pendingCr_) {
    pendingCr_ = false;
    if (piece[0] != u'\n') {
      found_ = true;
      return;
    }
    i = 1;
  }
  const std::size_t size = piece.size();
  for (; i < size; ++i) {
    const char16_t unit = piece[i];
    if (unit > u'\r') continue;  // the common case, decided at once
    if (unit == u'\r') {
      // A CR that ends the piece waits for the next piece; OnlyCrLf stays false while it waits.
      if (i + 1 == size) {
        pendingCr_ = true;
      } else if (piece[i + 1] == u'\n') {
        ++i;
      } else {
        found_ = true;
        return;
      }
    } else if (unit == u'\n') {
      found_ = true;
      return;
    }
  }
}

// The whole text is one piece, so a final CR stays pending and the result is false.
bool MemoHoldsExactly(std::u16string_view text) noexcept {
  LoneLineBreakFinder finder;
  finder.Feed(text);
  return finder.OnlyCrLf();
}

}  // namespace noruteka::qt
