// The replacement between two texts: their common start and common end, compared in blocks.
#include "text/text_difference.h"

#include <algorithm>
#include <cstring>

#include "text/unicode_rules.h"

namespace noruteka {
namespace {

// Units compared by one memcmp before the single units of the block that differs are looked at.
constexpr std::size_t kBlockUnits = 2048;

bool SameUnits(const char16_t* a, const char16_t* b, std::size_t count) noexcept {
  return std::memcmp(a, b, count * sizeof(char16_t)) == 0;
}

// How many units a and b share from their starts, up to limit.
std::size_t CommonStart(const char16_t* a, const char16_t* b, std::size_t limit) noexcept {
  std::size_t done = 0;
  while (limit - done >= kBlockUnits && SameUnits(a + done, b + done, kBlockUnits)) done += kBlockUnits;
  while (done < limit && a[done] == b[done]) ++done;
  return done;
}

// How many units the texts ending at aEnd and bEnd share before their ends, up to limit.
std::size_t CommonEnd(const char16_t* aEnd, const char16_t* bEnd, std::size_t limit) noexcept {
  std::size_t done = 0;
  while (limit - done >= kBlockUnits && SameUnits(aEnd - done - kBlockUnits, bEnd - done - kBlockUnits, kBlockUnits)) {
    done += kBlockUnits;
  }
  while (done < limit && aEnd[-1 - static_cast<std::ptrdiff_t>(done)] == bEnd[-1 - static_cast<std::ptrdiff_t>(done)]) {
    ++done;
  }
  return done;
}

}  // namespace

TextDifference FindTextDifference(std::u16string_view earlier, std::u16string_view current) noexcept {
  const std::size_t shorter = std::min(earlier.size(), current.size());
  std::size_t start = CommonStart(earlier.data(), current.data(), shorter);
  if (start == earlier.size() && start == current.size()) return {};
  // The common start and end may not overlap: "aa" to "aaa" is one "a" inserted, not two.
  std::size_t end = CommonEnd(earlier.data() + earlier.size(), current.data() + current.size(), shorter - start);
  // A pair's high half ending the common start goes with the replacement, as does a low half
  // beginning the common end (both texts hold the same unit there, so either text can tell).
  if (start > 0 && IsHighSurrogate(earlier[start - 1])) --start;
  if (end > 0 && IsLowSurrogate(earlier[earlier.size() - end])) --end;
  return TextDifference{start, earlier.size() - start - end, current.size() - start - end};
}

}  // namespace noruteka
