// The codecs: strict/lenient UTF-8, UTF-16, the line-break rule, against tables and a plain reference.
#include "text/text_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "testkit/hex.h"
#include "testkit/reference_codec.h"

namespace noruteka {
namespace {

using test::ReferenceLines;
using test::ReferenceUtf16;
using test::ReferenceUtf8;
using testkit::Hex;

// The decoders as the program calls them, each into a text of its own.
std::optional<DecodedText> Utf8Strict(std::string_view bytes) {
  DecodedText decoded;
  // A false return means the bytes are not well-formed UTF-8; whatever the decoder left in decoded
  // is then dropped, so callers see only presence or absence, which the tables compare with
  // wellFormed.
  if (!DecodeUtf8StrictInto(bytes, decoded)) return std::nullopt;
  return decoded;
}
// The UTF-16 decoder has no failure result: odd trailing bytes and U+0000 are reported only
// through the returned text's Lossy flag.
DecodedText Utf16(std::string_view bytes, bool bigEndian) {
  DecodedText decoded;
  DecodeUtf16Into(bytes, bigEndian, decoded);
  return decoded;
}
DecodedText LineRule(std::u16string_view text) {
  DecodedText decoded;
  ApplyLineRuleInto(text, decoded);
  return decoded;
}

// ---- Tables ----------------------------------------------------------------------------------

struct Utf8Case {
  const char* name;
  std::string bytes;
  // True for U+0000 too: a NUL is well-formed UTF-8, so the strict decoder accepts it even though
  // the text comes back with U+FFFD and counts as lossy.
  bool wellFormed;
  std::u16string text;  // the strict decoding when well-formed, else the lenient one
};

// GoogleTest prints a failing parameter through this overload, so a failure names the row instead
// of dumping its bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, StrictAndLenientDecoding) {
  const Utf8Case& c = GetParam();
  const std::optional<DecodedText> strict = Utf8Strict(c.bytes);
  const DecodedText lenient = DecodeUtf8Lenient(c.bytes);
  EXPECT_EQ(strict.has_value(), c.wellFormed) << Hex(c.bytes);
  if (strict) {
    // Comparing the Hex forms makes a mismatch show each UTF-16 unit as hex rather than
    // unprintable characters.
    EXPECT_EQ(Hex(strict->Text), Hex(c.text));
  }
  EXPECT_EQ(Hex(lenient.Text), Hex(c.text));
  // Normalising line breaks is not a loss. For "a\nb" the text becomes "a\r\nb" and Lossy stays
  // false. Only ill-formed bytes or a NUL, which turns into U+FFFD, set it.
  EXPECT_EQ(lenient.Lossy, !c.wellFormed || c.bytes.find('\0') != std::string::npos);
}

// The rows fix the line-break rule: a lone LF, a lone CR and CR LF each become one CR LF, while LF
// followed by CR is two breaks. "\n\r\n" is LF then CR LF, giving two breaks. The ill-formed rows
// fix the lenient replacement counts, for example one U+FFFD per byte of an overlong form but one
// for a whole truncated prefix.
INSTANTIATE_TEST_SUITE_P(
    Rows, Utf8Table,
    ::testing::Values(Utf8Case{"empty", "", true, u""}, Utf8Case{"ascii", "abc", true, u"abc"},
                      Utf8Case{"lf", "a\nb", true, u"a\r\nb"},
                      Utf8Case{"cr_only_and_at_end", "a\rb\r", true, u"a\r\nb\r\n"},
                      Utf8Case{"lf_cr_is_two_breaks", "a\n\rb", true, u"a\r\n\r\nb"},
                      Utf8Case{"lf_cr_lf_is_two_breaks", "\n\r\n", true, u"\r\n\r\n"},
                      Utf8Case{"cr_cr_lf", "\r\r\n", true, u"\r\n\r\n"},
                      Utf8Case{"nul_becomes_fffd", std::string("a\0b", 3), true,
                               u"a\xFFFD"
                               "b"},
                      Utf8Case{"two_byte_e_acute", "\xC3\xA9", true, u"\u00E9"},
                      Utf8Case{"three_byte_hiragana_a", "\xE3\x81\x82", true, u"\u3042"},
                      Utf8Case{"four_byte_emoji_is_a_pair", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
                      Utf8Case{"largest_code_point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
                      Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", true, u"\uD7FF"},
                      Utf8Case{"first_after_surrogates", "\xEE\x80\x80", true, u"\uE000"},
                      Utf8Case{"overlong_slash_c0", "\xC0\xAF", false, u"\xFFFD\xFFFD"},
                      Utf8Case{"overlong_c1", "\xC1\xBF", false, u"\xFFFD\xFFFD"},
                      Utf8Case{"overlong_three_byte", "\xE0\x80\xAF", false, u"\xFFFD\xFFFD\xFFFD"},
                      Utf8Case{"overlong_four_byte", "\xF0\x8F\xBF\xBF", false, u"\xFFFD\xFFFD\xFFFD\xFFFD"},
                      Utf8Case{"surrogate_d800", "\xED\xA0\x80", false, u"\xFFFD\xFFFD\xFFFD"},
                      Utf8Case{"above_10ffff", "\xF4\x90\x80\x80", false, u"\xFFFD\xFFFD\xFFFD\xFFFD"},
                      Utf8Case{"lead_f5", "\xF5\x80\x80\x80", false, u"\xFFFD\xFFFD\xFFFD\xFFFD"},
                      Utf8Case{"lone_continuation", "a\x80z", false, u"a\xFFFDz"},
                      Utf8Case{"byte_ff", "\xFF", false, u"\xFFFD"},
                      Utf8Case{"truncated_at_end", "a\xE3\x81", false, u"a\xFFFD"},
                      Utf8Case{"truncated_before_ascii",
                               "\xF0\x9F\x98"
                               "a",
                               false,
                               u"\xFFFD"
                               "a"},
                      Utf8Case{"truncated_before_cr_lf", "\xE3\r\n", false, u"\xFFFD\r\n"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

struct Utf16Case {
  const char* name;
  std::string bytes;
  bool bigEndian;
  std::u16string text;
  // Kept apart from the bytes because UTF-16 decoding never refuses input; loss shows only in this
  // flag.
  bool lossy;
};

void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.name; }

class Utf16Table : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Table, Decoding) {
  const Utf16Case& c = GetParam();
  const DecodedText decoded = Utf16(c.bytes, c.bigEndian);
  EXPECT_EQ(Hex(decoded.Text), Hex(c.text));
  EXPECT_EQ(decoded.Lossy, c.lossy);
}

// A trailing odd byte cannot form a unit, so "a\0b" yields only "a" and is lossy. A single byte
// yields empty text, also lossy.
INSTANTIATE_TEST_SUITE_P(
    Rows, Utf16Table,
    ::testing::Values(Utf16Case{"le_crlf", std::string("a\0\r\0\n\0b\0", 8), false, u"a\r\nb", false},
                      Utf16Case{"be_a", std::string("\0a", 2), true, u"a", false},
                      Utf16Case{"le_odd_byte_dropped", std::string("a\0b", 3), false, u"a", true},
                      Utf16Case{"le_one_byte_yields_nothing", "a", false, u"", true},
                      Utf16Case{"be_lf_cr", std::string("\0\n\0\r", 4), true, u"\r\n\r\n", false},
                      Utf16Case{"le_nul", std::string("\0\0", 2), false, u"\xFFFD", true},
                      // Surrogates are not validated: a lone high half and a reversed pair pass unchanged.
                      Utf16Case{"le_lone_surrogates", std::string("\x00\xD8\x00\xDC\x00\xD8", 6), false,
                                u"\xD800\xDC00\xD800", false},
                      Utf16Case{"be_hiragana", "\x30\x42", true, u"\u3042", false}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

struct EncodeCase {
  const char* name;
  std::u16string text;
  std::string utf8;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8EncodeTable, Encoding) {
  // Starting from "mark" checks that AppendUtf8 appends after existing bytes rather than replacing
  // them.
  std::string out = "mark";
  AppendUtf8(out, GetParam().text);
  EXPECT_EQ(Hex(out), Hex("mark" + GetParam().utf8));
}

// Any surrogate half without its partner encodes as EF BF BD, U+FFFD in UTF-8. A reversed pair
// gives two, and a high half as the last unit gives one.
INSTANTIATE_TEST_SUITE_P(Rows, Utf8EncodeTable,
                         ::testing::Values(EncodeCase{"empty", u"", ""}, EncodeCase{"ascii_crlf", u"a\r\nb", "a\r\nb"},
                                           EncodeCase{"e_acute", u"\u00E9", "\xC3\xA9"},
                                           EncodeCase{"hiragana", u"\u3042", "\xE3\x81\x82"},
                                           EncodeCase{"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                                           EncodeCase{"lone_high",
                                                      u"a\xD800"
                                                      "b",
                                                      "a\xEF\xBF\xBD"
                                                      "b"},
                                           EncodeCase{"lone_low", u"\xDC00", "\xEF\xBF\xBD"},
                                           EncodeCase{"reversed_pair", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           EncodeCase{"high_at_end", u"abcdefghij\xD83D", "abcdefghij\xEF\xBF\xBD"}),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// ---- Exhaustive and differential checks --------------------------------------------------------

TEST(TextCodec, EveryCodePointRoundTripsThroughUtf8) {
  std::u16string text;
  // Starts at 1 because U+0000 would decode as U+FFFD and be lossy. CR and LF are skipped because
  // the line rule would rewrite them, and surrogates are not code points. That leaves 1114112 - 1
  // - 2 - 2048 = 1112061 code points in one text.
  for (std::uint32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c == '\r' || c == '\n' || (c >= 0xD800 && c <= 0xDFFF)) continue;
    test::PutCodePoint(text, c);
  }
  std::string bytes;
  AppendUtf8(bytes, text);
  const std::optional<DecodedText> decoded = Utf8Strict(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->Lossy);
  // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte texts, as EXPECT_EQ would.
  EXPECT_TRUE(decoded->Text == text);
  // The second argument picks strict (true) or lenient (false) decoding in the reference, as in
  // the calls below.
  const std::optional<DecodedText> reference = ReferenceUtf8(bytes, true);
  ASSERT_TRUE(reference.has_value());
  EXPECT_TRUE(reference->Text == text);
}

TEST(TextCodec, EverySurrogateHalfAloneBecomesReplacement) {
  // 2048 halves, each encoded and replaced alone. char16_t holds 0xE000, so the loop ends without
  // wrapping.
  for (char16_t u = 0xD800; u <= 0xDFFF; ++u) {
    std::string bytes;
    AppendUtf8(bytes, std::u16string(1, u));
    ASSERT_EQ(bytes, "\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(u);
    ASSERT_EQ(ReplaceUnpairedSurrogates(std::u16string(1, u)), u"\xFFFD");
  }
  // A valid pair followed by a lone low half: only the third unit is replaced, so the pair is not
  // broken up by the check.
  EXPECT_EQ(ReplaceUnpairedSurrogates(u"\xD83D\xDE00\xDE00"), u"\xD83D\xDE00\xFFFD");
}

// Every lead byte with every second byte; the third byte from each class that matters (ASCII,
// the edges of the continuation ranges, beyond them).
TEST(TextCodec, EveryTwoAndThreeByteSequenceMatchesTheReference) {
  // Third bytes on both sides of each continuation-range edge (0x80–0xBF and the narrower
  // lead-dependent ranges), plus ASCII and bytes that can never continue a sequence.
  const unsigned thirds[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  // Lead bytes below 0x80 are ASCII and make two independent characters, so only 128 × 256 = 32768
  // pairs are tried.
  for (unsigned a = 0x80; a <= 0xFF; ++a) {
    for (unsigned b = 0; b <= 0xFF; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(Utf8Strict(two).has_value(), ReferenceUtf8(two, true).has_value()) << Hex(two);
      ASSERT_TRUE(DecodeUtf8Lenient(two).Text == ReferenceUtf8(two, false)->Text) << Hex(two);
      // Only leads E0 to F4 can start a sequence longer than two bytes. For F0 to F4 the
      // three-byte input is a truncated four-byte sequence.
      if (a < 0xE0 || a > 0xF4) continue;
      for (const unsigned c : thirds) {
        const std::string three = two + static_cast<char>(c);
        ASSERT_TRUE(DecodeUtf8Lenient(three).Text == ReferenceUtf8(three, false)->Text) << Hex(three);
        ASSERT_EQ(Utf8Strict(three).has_value(), ReferenceUtf8(three, true).has_value()) << Hex(three);
      }
    }
  }
}

// Random texts built from the pieces that matter (line breaks, U+0000, multi-byte and broken
// sequences, long ASCII runs), at every length around the 16-byte blocks of the fast path.
TEST(TextCodec, RandomInputsMatchTheReference) {
  // A fixed seed makes every run draw the same inputs, so a failure reported by Hex(bytes) can be
  // reproduced.
  std::mt19937 random(20261215);
  const std::vector<std::string> pieces = {"a",
                                           "abcdefghijklmnopqrstuvwxyz0123456789",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "\n\r",
                                           std::string(1, '\0'),
                                           "\xC3\xA9",
                                           "\xE3\x81\x82",
                                           "\xF0\x9F\x98\x80",
                                           "\xED\xA0\x80",
                                           "\xC0\xAF",
                                           "\x80",
                                           "\xE3\x81",
                                           "\xFF",
                                           "\t",
                                           " "};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // Between 0 and 39 pieces, so lengths run from empty across several 16-byte blocks.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
    const auto ref = ReferenceUtf8(bytes, true);
    const auto got = Utf8Strict(bytes);
    ASSERT_EQ(got.has_value(), ref.has_value()) << Hex(bytes);
    if (got) {
      ASSERT_TRUE(got->Text == ref->Text) << Hex(bytes);
      ASSERT_EQ(got->Lossy, ref->Lossy) << Hex(bytes);
    }
    const auto refLenient = ReferenceUtf8(bytes, false);
    const DecodedText lenient = DecodeUtf8Lenient(bytes);
    ASSERT_TRUE(lenient.Text == refLenient->Text) << Hex(bytes);
    ASSERT_EQ(lenient.Lossy, refLenient->Lossy) << Hex(bytes);
    // Without the line-break rule: the same characters, with breaks and U+0000 as they are, so
    // well-formed bytes come back exactly.
    const std::u16string asItIs = DecodeUtf8Text(bytes);
    ASSERT_TRUE(LineRule(asItIs).Text == lenient.Text) << Hex(bytes);
    // Only well-formed input can come back byte for byte; ill-formed bytes have become U+FFFD.
    if (ref) {
      std::string back;
      AppendUtf8(back, asItIs);
      ASSERT_EQ(back, bytes);
    }
    // Any byte string is also UTF-16 input, so the same bytes check both byte orders against the
    // reference.
    for (const bool bigEndian : {false, true}) {
      const DecodedText utf16 = Utf16(bytes, bigEndian);
      const DecodedText refUtf16 = ReferenceUtf16(bytes, bigEndian);
      ASSERT_TRUE(utf16.Text == refUtf16.Text) << Hex(bytes) << (bigEndian ? " BE" : " LE");
      ASSERT_EQ(utf16.Lossy, refUtf16.Lossy);
    }
    // ref->Text already carries CR LF breaks and no NUL, so encoding and decoding it again must
    // leave it unchanged in UTF-8 and in both UTF-16 orders.
    if (ref) {
      // Encoding what was decoded and decoding it again gives the same text.
      std::string again;
      AppendUtf8(again, ref->Text);
      ASSERT_TRUE(Utf8Strict(again)->Text == ref->Text);
      for (const bool bigEndian : {false, true}) {
        std::string utf16;
        AppendUtf16(utf16, ref->Text, bigEndian);
        ASSERT_TRUE(Utf16(utf16, bigEndian).Text == ref->Text);
      }
    }
  }
}

// The decoders write the text in chunks of a few thousand units: every kind of special byte
// lands on and around each chunk's end.
TEST(TextCodec, LongTextsWithSpecialBytesAtEveryPositionNearChunkEdges) {
  const std::vector<std::string> specials = {"\r",      "\n", std::string(1, '\0'), "\xC3\xA9", "\xF0\x9F\x98\x80",
                                             "\xE3\x81"};
  for (const std::size_t edge : {8192u, 16384u}) {
    // 104 offsets per edge, from 100 before it to 3 after, so every special's bytes straddle the
    // chunk end in each possible split.
    for (std::size_t offset = edge - 100; offset < edge + 4; ++offset) {
      for (const std::string& special : specials) {
        // The second special, 40 bytes later, checks that decoding after the edge picks up
        // correctly following a special at it.
        const std::string bytes = std::string(offset, 'a') + special + std::string(40, 'b') + special;
        ASSERT_TRUE(DecodeUtf8Lenient(bytes).Text == ReferenceUtf8(bytes, false)->Text)
            << offset << " " << Hex(special);
        // 2 × offset bytes of 'a' are offset units of 0x6161 in either order, so the special
        // starts at unit offset, the same position as in the UTF-8 case.
        const std::string utf16 = std::string(2 * offset, 'a') + special + special;
        ASSERT_TRUE(Utf16(utf16, false).Text == ReferenceUtf16(utf16, false).Text) << offset << " " << Hex(special);
      }
    }
  }
}

TEST(TextCodec, NormalisingDecodedTextAppliesTheSameRule) {
  bool lossy = false;
  const char16_t raw[] = u"a\nb\rc\r\n\n\r\0d\r";
  // Subtracting one drops only the literal's terminating NUL. The embedded one before "d" stays,
  // so the rule must turn it into U+FFFD and report the text as lossy.
  const std::u16string withNul(raw, std::size(raw) - 1);
  const DecodedText decoded = LineRule(withNul);
  // ReferenceLines sets lossy through its reference parameter. The reference and the codec must
  // agree on both the text and the flag.
  EXPECT_EQ(Hex(decoded.Text), Hex(ReferenceLines(withNul, lossy)));
  EXPECT_EQ(decoded.Lossy, lossy);
}

}  // namespace
}  // namespace noruteka
