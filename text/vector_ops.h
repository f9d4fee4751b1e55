// The few vector operations the codec's block checks use, as a trait with one instance per instruction set.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace noruteka::simd {

// Each instance has: Vector, kBytes (its width), Load (unaligned), Splat8 and Splat16 (a byte or
// a 16-bit value in every lane), Equal8 and Equal16 (all ones in each lane where a and b are
// equal), Or, AndNot (~a & b), ByteMask (the top bit of each byte, first byte lowest), Store
// (unaligned), StoreWidened (each byte as one 16-bit value), SwapBytes16, and in Sse2 only
// AboveAscii16 (all ones in each 16-bit lane of 0x80 or more) and StoreNarrowed (the low byte of
// each 16-bit lane, which must be below 0x100).

#if defined(__SSE2__)
struct Sse2 {
  using Vector = __m128i;
  static constexpr std::size_t kBytes = 16;
  static Vector Load(const void* p) noexcept { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static Vector Splat8(char value) noexcept { return _mm_set1_epi8(value); }
  static Vector Splat16(short value) noexcept { return _mm_set1_epi16(value); }
  static Vector Equal8(Vector a, Vector b) noexcept { return _mm_cmpeq_epi8(a, b); }
  static Vector Equal16(Vector a, Vector b) noexcept { return _mm_cmpeq_epi16(a, b); }
  static Vector Or(Vector a, Vector b) noexcept { return _mm_or_si128(a, b); }
  static Vector AndNot(Vector a, Vector b) noexcept { return _mm_andnot_si128(a, b); }
  static unsigned ByteMask(Vector v) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  static void Store(void* p, Vector v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static void StoreWidened(char16_t* out, Vector v) noexcept {
    const __m128i zero = _mm_setzero_si128();
    Store(out, _mm_unpacklo_epi8(v, zero));
    Store(out + 8, _mm_unpackhi_epi8(v, zero));
  }
  static Vector SwapBytes16(Vector v) noexcept { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
  static Vector AboveAscii16(Vector v) noexcept {
    const Vector ascii =
        _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    return _mm_xor_si128(ascii, _mm_set1_epi8(-1));
  }
  static void StoreNarrowed(char* out, Vector v) noexcept {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
  }
};
#endif

}  // namespace noruteka::simd
