// The texts the storage benchmarks run on: 64 MiB of mostly-ASCII lines with CR LF, and Japanese lines.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace noruteka::bench {

constexpr std::size_t kTextBytes = 64u << 20;

// Lines of 40 to 100 characters, CR LF, about one character in 250 beyond ASCII;
// about utf8Bytes bytes once written as UTF-8.
inline std::u16string MostlyAsciiText(std::size_t utf8Bytes = kTextBytes) {
  std::mt19937 random(1);
  const std::u16string words[] = {u"the", u"memo", u"calendar", u"note",    u"and",      u"of",
                                  u"to",  u"1234", u"meeting",  u"(draft)", u"tomorrow", u"lunch"};
  const std::u16string rareWords[] = {u"caf\u00E9", u"na\u00EFve", u"\u2192"};
  std::u16string text;
  std::size_t bytes = 0;
  while (bytes < utf8Bytes) {
    const std::size_t lineLength = 40 + random() % 60;
    std::size_t line = 0;
    while (line < lineLength) {
      const bool rare = random() % 40 == 0;
      const std::u16string& word =
          rare ? rareWords[random() % std::size(rareWords)] : words[random() % std::size(words)];
      text += word;
      text += u' ';
      line += word.size() + 1;
      bytes += word.size() + 1 + (rare ? 2 : 0);
    }
    text += u"\r\n";
    bytes += 2;
  }
  return text;
}

// Japanese lines: kana and kanji with Japanese punctuation and a few ASCII digits, CR LF.
inline std::u16string JapaneseText() {
  std::mt19937 random(2);
  const std::u16string pieces[] = {u"\u4ECA\u65E5\u306F",
                                   u"\u4F1A\u8B70\u304C\u3042\u308A\u307E\u3059",
                                   u"\u3001",
                                   u"\u3002",
                                   u"\u30E1\u30E2",
                                   u"\u30AB\u30EC\u30F3\u30C0\u30FC",
                                   u"12",
                                   u"\u6708",
                                   u"\u65E5",
                                   u"\u4E88\u5B9A"};
  std::u16string text;
  std::size_t bytes = 0;
  while (bytes < kTextBytes) {
    for (int i = 0, n = 8 + static_cast<int>(random() % 12); i < n; ++i) {
      const std::u16string& piece = pieces[random() % std::size(pieces)];
      text += piece;
      for (const char16_t u : piece) bytes += u < 0x80 ? 1 : 3;
    }
    text += u"\r\n";
    bytes += 2;
  }
  return text;
}

}  // namespace noruteka::bench
