// Runs of ASCII that a code page mapping ASCII to itself lets pass by the system's (slow) conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace noruteka {

// Runs of ASCII shorter than this go to the system with the characters around them: a call of
// the system's conversion costs more than converting a few bytes.
inline constexpr std::size_t kLongAsciiRun = 16;

// The length of the run of ASCII bytes, or code units below 0x80, that starts at `at`.
std::size_t AsciiRun(std::string_view bytes, std::size_t at) noexcept;
std::size_t AsciiRun(std::u16string_view units, std::size_t at) noexcept;

// The first position from `from` on that starts a run of at least kLongAsciiRun ASCII bytes (or
// one that reaches the end) and also starts a character: in bytes of a code page whose lead bytes
// are all 0x80 or more, a byte below 0x80 always ends a character, so a position whose byte and
// the byte before it are ASCII starts one (from > 0). run is set to the run's length. The size
// of bytes (run 0) when there is none.
std::size_t NextLongAsciiRun(std::string_view bytes, std::size_t from, std::size_t& run) noexcept;
std::size_t NextLongAsciiRun(std::u16string_view units, std::size_t from, std::size_t& run) noexcept;

// Appends ASCII bytes as code units, and code units below 0x80 as bytes.
void AppendWidened(std::u16string& text, std::string_view ascii);
void AppendNarrowed(std::string& bytes, std::u16string_view ascii);

}  // namespace noruteka
