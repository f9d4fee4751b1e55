// What every text the memo receives must satisfy, checked by the fuzzers (a failed check aborts).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace noruteka::fuzz {

inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// No U+0000, and line breaks only as CR LF.
inline void RequireMemoText(const std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    Require(text[i] != 0, "the memo's text holds U+0000");
    if (text[i] == u'\r') Require(i + 1 < text.size() && text[i + 1] == u'\n', "a CR without LF");
    if (text[i] == u'\n') Require(i > 0 && text[i - 1] == u'\r', "an LF without CR");
  }
}

}  // namespace noruteka::fuzz
