// The UTF-8 decoder's plain runs in blocks of 32 bytes: the one file of storage compiled for AVX2.
#include "text/plain_runs.h"

namespace noruteka::simd {

std::size_t PlainUtf8RunAvx2(const unsigned char* p, const unsigned char* end, char16_t* out) noexcept {
  return PlainUtf8Run<Avx2>(p, end, out);
}

std::size_t PlainUtf8RunAvx2(const unsigned char* p, const unsigned char* end, char* out) noexcept {
  return PlainUtf8Run<Avx2>(p, end, out);
}

std::size_t PlainUtf8RunAvx2(const unsigned char* p, const unsigned char* end, void* out) noexcept {
  return PlainUtf8Run<Avx2>(p, end, out);
}

}  // namespace noruteka::simd
