// Runs of plain input that the decoders pass through at once, judged a block at a time over a vector trait.
#pragma once

#include <bit>
#include <cstddef>
#include <type_traits>

#include "text/vector_ops.h"

namespace noruteka::simd {

// The lanes of v (bytes, or 16-bit units when Unit is char16_t) that a decoder may not pass
// through as they are: U+0000, and a CR or LF that the line-break rule changes (text_codec.h).
// The rule looks at one neighbour on each side, so prev and next, the input one lane before and
// after v, are all it needs.
template <class Ops, class Unit>
typename Ops::Vector LanesTheRuleChanges(typename Ops::Vector prev, typename Ops::Vector v,
                                         typename Ops::Vector next) noexcept {
  auto splat = [](int value) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      return Ops::Splat8(static_cast<char>(value));
    } else {
      return Ops::Splat16(static_cast<short>(value));
    }
  };
  auto equal = [](typename Ops::Vector a, typename Ops::Vector b) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      return Ops::Equal8(a, b);
    } else {
      return Ops::Equal16(a, b);
    }
  };
  const auto cr = splat(0x0D);
  const auto lf = splat(0x0A);
  const auto loneCr = Ops::AndNot(equal(next, lf), equal(v, cr));
  const auto loneLf = Ops::AndNot(equal(prev, cr), equal(v, lf));
  return Ops::Or(Ops::Or(loneCr, loneLf), equal(v, splat(0)));
}

// The length of the run of plain bytes at p: ASCII, and none that LanesTheRuleChanges finds.
// Judged a block at a time with the byte before and the byte after it, so p[-1] must exist and
// the run stops short of end. The run is written to out, widened when Out is char16_t; with Out
// void (out null) it is only measured.
template <class Ops, class Out>
std::size_t PlainUtf8Run(const unsigned char* p, const unsigned char* end, Out* out) noexcept {
  constexpr std::size_t kWidth = Ops::kBytes;
  const unsigned char* const start = p;
  while (static_cast<std::size_t>(end - p) > kWidth) {
    const auto v = Ops::Load(p);
    const auto changed = LanesTheRuleChanges<Ops, unsigned char>(Ops::Load(p - 1), v, Ops::Load(p + 1));
    // A byte beyond ASCII (its top bit set) ends the run as well.
    const unsigned mask = Ops::ByteMask(v) | Ops::ByteMask(changed);
    const std::size_t plain = mask == 0 ? kWidth : static_cast<std::size_t>(std::countr_zero(mask));
    if constexpr (!std::is_void_v<Out>) {
      Out* o = out + (p - start);
      if (plain == kWidth) {
        if constexpr (sizeof(Out) == 1) {
          Ops::Store(o, v);
        } else {
          Ops::StoreWidened(o, v);
        }
      } else {
        for (std::size_t i = 0; i < plain; ++i) o[i] = static_cast<Out>(p[i]);
      }
    }
    p += plain;
    if (plain < kWidth) break;
  }
  return static_cast<std::size_t>(p - start);
}

// The length, in code units, of the run of plain units starting at unit i of in (i > 0): none
// that LanesTheRuleChanges finds. Stops short of unit `limit`. The run is written in this
// machine's order to out, or, when Out is char, narrowed to bytes: a unit of 0x80 or more then
// ends the run too.
template <class Ops, bool BigEndian, class Out = char16_t>
std::size_t PlainUtf16Run(const unsigned char* in, std::size_t i, std::size_t limit, Out* out) noexcept {
  constexpr std::size_t kUnits = Ops::kBytes / 2;
  const std::size_t start = i;
  auto load = [in](std::size_t unit) noexcept {
    const auto v = Ops::Load(in + 2 * unit);
    if constexpr (BigEndian) {
      return Ops::SwapBytes16(v);
    } else {
      return v;
    }
  };
  while (limit - i > kUnits) {
    const auto v = load(i);
    auto changed = LanesTheRuleChanges<Ops, char16_t>(load(i - 1), v, load(i + 1));
    if constexpr (sizeof(Out) == 1) changed = Ops::Or(changed, Ops::AboveAscii16(v));
    const unsigned mask = Ops::ByteMask(changed);
    const std::size_t plain = mask == 0 ? kUnits : static_cast<std::size_t>(std::countr_zero(mask)) / 2;
    Out* o = out + (i - start);
    if (plain == kUnits) {
      if constexpr (sizeof(Out) == 1) {
        Ops::StoreNarrowed(o, v);
      } else {
        Ops::Store(o, v);
      }
    } else {
      char16_t units[kUnits];
      Ops::Store(units, v);
      for (std::size_t k = 0; k < plain; ++k) o[k] = static_cast<Out>(units[k]);
    }
    i += plain;
    if (plain < kUnits) break;
  }
  return i - start;
}

}  // namespace noruteka::simd
