// The data file's bytes in pieces: decoding, encoding and the fingerprint give what they give for the whole bytes.
#include "storage/memo_bytes_decoder.h"
#include "storage/memo_bytes_encoder.h"
#include "text/byte_order_mark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "storage/bytes_fingerprint.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

using test::Hex;

struct Way {
  const char* name;
  TextEncoding encoding;
  const char* codePage;
};

void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

constexpr Way kWays[] = {{"utf8", TextEncoding::Utf8, "CP1252"},       {"utf16le", TextEncoding::Utf16LE, "CP1252"},
                         {"utf16be", TextEncoding::Utf16BE, "CP1252"}, {"ansi_utf8", TextEncoding::Ansi, "UTF-8"},
                         {"ansi_cp932", TextEncoding::Ansi, "CP932"},  {"ansi_cp1252", TextEncoding::Ansi, "CP1252"}};

// Bytes made of what piece edges can cut: line breaks, NUL, UTF-8 sequences whole and broken,
// CP932 characters and lone lead bytes, UTF-16 CR and LF units, and runs of ASCII long enough
// to pass a code page's conversion by.
std::string RandomFile(std::mt19937& random) {
  static const std::string parts[] = {"a",
                                      "\r",
                                      "\n",
                                      "\r\n",
                                      std::string(1, '\0'),
                                      "\xC3\xA9",
                                      "\xE3\x81\x82",
                                      "\xF0\x9F\x98\x80",
                                      "\xE3\x81",
                                      "\xF0\x9F",
                                      "\x80",
                                      "\xFF",
                                      "\x82\xA0",
                                      "\x82",
                                      std::string("\r\0", 2),
                                      std::string("\0\r", 2),
                                      std::string("\n\0", 2),
                                      "\xED\xA0\x80",
                                      "a run of ASCII longer than 16 bytes"};
  std::string file;
  const std::size_t count = random() % 40;
  for (std::size_t i = 0; i < count; ++i) file += parts[random() % std::size(parts)];
  return file;
}

// What decoding gives: the text (in UTF-16, and as a memo of UTF-8 holds it) and whether it was
// lossy, or the error.
struct Outcome {
  std::u16string text;
  std::string utf8;
  bool lossy = false;
  bool failed = false;
  bool operator==(const Outcome&) const = default;
};

template <class Unit>
void DecodeInPiecesAs(const std::string& bytes, const Way& way, std::size_t pieceBytes, std::mt19937* jitter,
                      MemoUnits units, std::basic_string<Unit>& text, bool& lossy) {
  using View = std::basic_string_view<Unit>;
  MemoBytesDecoder decoder(way.encoding, AnsiCodePage::Named(way.codePage), "test", units, pieceBytes);
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A piece may come short of the room, as a read at the end of a file does.
    std::size_t size = std::min(bytes.size() - at, pieceBytes);
    if (jitter != nullptr) size = 1 + (*jitter)() % size;
    std::memcpy(decoder.Room().data(), bytes.data() + at, size);
    text += std::get<View>(decoder.Decode(size));
    at += size;
  }
  text += std::get<View>(decoder.Finish());
  lossy = decoder.Lossy();
}

Outcome DecodeInPieces(const std::string& bytes, const Way& way, std::size_t pieceBytes, std::mt19937* jitter) {
  Outcome outcome;
  try {
    // The same cuts for both units.
    std::mt19937 jitterAgain = jitter != nullptr ? *jitter : std::mt19937();
    DecodeInPiecesAs(bytes, way, pieceBytes, jitter, MemoUnits::Utf16, outcome.text, outcome.lossy);
    bool lossy = false;
    DecodeInPiecesAs(bytes, way, pieceBytes, jitter != nullptr ? &jitterAgain : nullptr, MemoUnits::Utf8, outcome.utf8,
                     lossy);
    if (lossy != outcome.lossy) outcome.utf8 += "<lossy differs>";
  } catch (const EEncodingError&) {
    outcome = Outcome{u"", "", false, true};
  }
  return outcome;
}

Outcome DecodeWhole(const std::string& bytes, const Way& way) {
  try {
    const AnsiCodePage codePage = AnsiCodePage::Named(way.codePage);
    const DecodedText decoded = test::DecodeMemoBytes(bytes, way.encoding, codePage, "test");
    const DecodedUtf8 utf8 = test::DecodeMemoBytesUtf8(bytes, way.encoding, codePage, "test");
    return Outcome{decoded.Text, utf8.Text, decoded.Lossy, false};
  } catch (const EEncodingError&) {
    return Outcome{u"", "", false, true};
  }
}

class Pieces : public ::testing::TestWithParam<Way> {
protected:
  // The text encoded as GetParam() says, handed over in pieces of 0 to 3 units.
  template <class View>
  std::string EncodeInPieces(View text, std::mt19937& random) const {
    const MemoUnits units = sizeof(typename View::value_type) == 1 ? MemoUnits::Utf8 : MemoUnits::Utf16;
    std::string bytes;
    MemoBytesEncoder encoder(GetParam().encoding, true, AnsiCodePage::Named(GetParam().codePage), units,
                             [&](std::string_view piece) { bytes += piece; });
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = std::min<std::size_t>(text.size() - at, random() % 4);  // empty pieces too
      encoder.Encode(text.substr(at, size));
      at += size;
    }
    encoder.Finish();
    return bytes;
  }
};

TEST_P(Pieces, DecodeAsTheWholeBytesDo) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = RandomFile(random);
    const Outcome whole = DecodeWhole(bytes, GetParam());
    // A memo of UTF-8 holds the very code units a memo of UTF-16 gets.
    std::string expectedUtf8;
    AppendMemoUtf8(expectedUtf8, whole.text);
    ASSERT_EQ(Hex(whole.utf8), Hex(expectedUtf8)) << Hex(bytes);
    for (const std::size_t pieceBytes : {1, 2, 3, 5, 8}) {
      const Outcome pieces = DecodeInPieces(bytes, GetParam(), pieceBytes, nullptr);
      ASSERT_EQ(pieces, whole) << Hex(bytes) << " in pieces of " << pieceBytes << ": " << Hex(pieces.text)
                               << " instead of " << Hex(whole.text);
    }
    const Outcome jittered = DecodeInPieces(bytes, GetParam(), 6, &random);
    ASSERT_EQ(jittered, whole) << Hex(bytes) << " in pieces of random sizes";
  }
}

TEST_P(Pieces, EncodeAsTheWholeTextDoes) {
  std::mt19937 random(11);
  const char16_t units[] = {u'a', u'\r', u'\n', u'\u00E9', u'\u3042', 0xD83D, 0xDE00, 0xDC00, u'\u20AC'};
  const AnsiCodePage codePage = AnsiCodePage::Named(GetParam().codePage);
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    for (std::size_t i = 0, n = random() % 30; i < n; ++i) {
      if (random() % 8 == 0) text += u"a run of ASCII longer than 16 units";
      text += units[random() % std::size(units)];
    }
    const std::string whole = test::EncodeMemoBytes(text, GetParam().encoding, true, codePage);
    ASSERT_EQ(Hex(EncodeInPieces(std::u16string_view(text), random)), Hex(whole)) << Hex(text);
    // The same text held by a memo of UTF-8 gives the same bytes, but for a lone CR or LF, which
    // that memo reads as a line break.
    std::string utf8;
    AppendMemoUtf8(utf8, text);
    const std::string asRead = test::EncodeMemoBytes(MemoUtf8ToUtf16(utf8), GetParam().encoding, true, codePage);
    ASSERT_EQ(Hex(EncodeInPieces(std::string_view(utf8), random)), Hex(asRead)) << Hex(text);
  }
}

// A memo of UTF-8 may hold what no load put there: lone CR and LF, bytes that start no character,
// surrogates in pairs of sequences. It is written as the memo reads it.
TEST_P(Pieces, MemoUtf8IsWrittenAsTheMemoReadsIt) {
  std::mt19937 random(13);
  const std::string parts[] = {"a",
                               "\r",
                               "\n",
                               "\r\n",
                               std::string(1, '\0'),
                               "\xC3\xA9",
                               "\xE3\x81\x82",
                               "\xF0\x9F\x98\x80",
                               "\xE3\x81",
                               "\x80",
                               "\xFF",
                               "\xC0\xAF",
                               "\xED\xA0\xBD",
                               "\xED\xB8\x80",
                               "\xF4\x90\x80\x80",
                               "a run of ASCII longer than 16 bytes"};
  const AnsiCodePage codePage = AnsiCodePage::Named(GetParam().codePage);
  for (int round = 0; round < 300; ++round) {
    std::string memo;
    for (std::size_t i = 0, n = random() % 30; i < n; ++i) memo += parts[random() % std::size(parts)];
    const std::string expected = test::EncodeMemoBytes(MemoUtf8ToUtf16(memo), GetParam().encoding, true, codePage);
    ASSERT_EQ(Hex(test::EncodeMemoBytes(std::string_view(memo), GetParam().encoding, true, codePage)), Hex(expected))
        << Hex(memo);
    ASSERT_EQ(Hex(EncodeInPieces(std::string_view(memo), random)), Hex(expected)) << Hex(memo) << " in pieces";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Pieces, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// The encoder takes a long piece in steps of its own; a pair on the edge of two steps stays whole.
TEST(MemoBytesEncoder, PairOnTheEdgeOfItsOwnStepsStaysOneCharacter) {
  for (std::size_t before = (1u << 18) - 3; before <= (1u << 18) + 1; ++before) {
    const std::u16string text = std::u16string(before, u'a') + u"\U0001F600" + u"b";
    const std::string bytes = test::EncodeMemoBytes(text, TextEncoding::Utf8, false, AnsiCodePage::Named("CP1252"));
    ASSERT_EQ(bytes, std::string(before, 'a') +
                         "\xF0\x9F\x98\x80"
                         "b")
        << before;
  }
}

// CP932 characters whose second byte is ASCII: ASCII that passes the system's conversion by
// must never take such a byte for a character of its own.
TEST(MemoBytesDecoder, Cp932SecondBytesBelow0x80StayInTheirCharacter) {
  const struct {
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {"a\x81\x40"
       "b",
       u"a\u3000b"},  // ideographic space: 81 then "@"
      {"\x81\x40\x81\x40", u"\u3000\u3000"},
      {"@\x81@@", u"@\u3000@"},
      {"\x83\x5C\x5C", u"\u30BD\\"},  // katakana SO: 83 then "\\"
      {"x\x83\x5C\r\n\x83\x5C", u"x\u30BD\r\n\u30BD"},
      {"\xB1\x5C", u"\uFF71\\"},  // half-width katakana is one byte
  };
  const AnsiCodePage cp932 = AnsiCodePage::Named("CP932");
  for (const auto& row : rows) {
    for (const std::size_t pieceBytes : {1, 2, 3, 64}) {
      const Outcome pieces = DecodeInPieces(row.bytes, Way{"cp932", TextEncoding::Ansi, "CP932"}, pieceBytes, nullptr);
      EXPECT_EQ(Hex(pieces.text), Hex(row.text)) << Hex(row.bytes) << " in pieces of " << pieceBytes;
      EXPECT_FALSE(pieces.lossy);
    }
    EXPECT_EQ(Hex(test::EncodeMemoBytes(row.text, TextEncoding::Ansi, true, cp932)), Hex(row.bytes));
  }
}

TEST(MemoBytesDecoder, NoCharacterAfterTheMarkIsAnErrorOnlyAtTheEnd) {
  for (const MemoUnits units : {MemoUnits::Utf16, MemoUnits::Utf8}) {
    MemoBytesDecoder decoder(TextEncoding::Utf16LE, AnsiCodePage::Named("CP1252"), "test", units, 4);
    decoder.Room()[0] = 'a';
    EXPECT_TRUE(std::visit([](auto text) { return text.empty(); }, decoder.Decode(1)));
    EXPECT_THROW(decoder.Finish(), EEncodingError);
  }
}

// The fingerprint written from its rule, a byte at a time: eight lanes (1 to 8) each take every
// eighth little-endian word of each whole 64-byte block; the last words of an unfinished block go
// into the first lane, its last partial word (zero-padded, possibly empty) into the size, and the
// lanes into that in order.
BytesFingerprint ReferenceFingerprint(std::string_view bytes) {
  const auto mix = [](std::uint64_t lane, std::uint64_t word) {
    lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
    return lane ^ (lane >> 29);
  };
  const auto word = [&](std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
      value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
  };
  std::uint64_t lanes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::size_t wholeBlocks = bytes.size() / 64;
  for (std::size_t block = 0; block < wholeBlocks; ++block) {
    for (std::size_t k = 0; k < 8; ++k) lanes[k] = mix(lanes[k], word(64 * block + 8 * k, 8));
  }
  std::size_t at = 64 * wholeBlocks;
  const std::size_t tailWords = (bytes.size() - at) / 8;
  // A tail of exactly eight bytes is the partial word itself, not a word for the first lane.
  const std::size_t fullTailWords = (bytes.size() - at) % 8 == 0 && tailWords > 0 ? tailWords - 1 : tailWords;
  for (std::size_t i = 0; i < fullTailWords; ++i, at += 8) lanes[0] = mix(lanes[0], word(at, 8));
  std::uint64_t hash = mix(bytes.size(), word(at, bytes.size() - at));
  for (const std::uint64_t lane : lanes) hash = mix(hash, lane);
  return BytesFingerprint{bytes.size(), hash};
}

// Every length up to three blocks and a word past them, starting at every offset of a word (the
// loads unaligned), whole and cut at every point around the first block edges.
TEST(BytesHasher, MatchesTheRuleAtEveryBlockEdge) {
  std::mt19937 random(5);
  std::string bytes(4 * 64 + 16, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t size = 0; size <= 3 * 64 + 8; ++size) {
      const std::string_view text(bytes.data() + offset, size);
      const BytesFingerprint expected = ReferenceFingerprint(text);
      ASSERT_EQ(BytesFingerprint::Of(text), expected) << "offset " << offset << ", size " << size;
      for (std::size_t cut = 0; cut <= std::min<std::size_t>(size, 2 * 64 + 1); ++cut) {
        BytesHasher hasher;
        hasher.Add(text.substr(0, cut));
        hasher.Add(text.substr(cut));
        ASSERT_EQ(hasher.Fingerprint(), expected) << "offset " << offset << ", size " << size << ", cut " << cut;
      }
    }
  }
}

// A file's worth of bytes in pieces of the data file's reads (a mebibyte) and of odd sizes.
TEST(BytesHasher, MatchesTheRuleOverManyBlocks) {
  std::mt19937 random(9);
  std::string bytes((std::size_t{5} << 20) + 37, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  const BytesFingerprint expected = ReferenceFingerprint(bytes);
  for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}, bytes.size()}) {
    BytesHasher hasher;
    for (std::size_t at = 0; at < bytes.size(); at += piece) hasher.Add(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(hasher.Fingerprint(), expected) << "pieces of " << piece;
  }
}

TEST(BytesHasher, FingerprintDoesNotDependOnWhereTheBytesAreCut) {
  std::mt19937 random(3);
  std::string bytes(1000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  for (const std::size_t size : {0u, 1u, 31u, 32u, 33u, 64u, 100u, 1000u}) {
    const std::string_view whole(bytes.data(), size);
    const BytesFingerprint expected = BytesFingerprint::Of(whole);
    for (int round = 0; round < 50; ++round) {
      BytesHasher hasher;
      for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min<std::size_t>(size - at, random() % 40);
        hasher.Add(whole.substr(at, piece));
        at += piece;
      }
      ASSERT_EQ(hasher.Fingerprint(), expected) << size;
    }
  }
  EXPECT_NE(BytesFingerprint::Of(std::string_view(bytes.data(), 33)).Hash,
            BytesFingerprint::Of(std::string_view(bytes.data() + 1, 33)).Hash);
}

}  // namespace
}  // namespace noruteka
