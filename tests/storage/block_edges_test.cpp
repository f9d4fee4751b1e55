// The load and the save against the plain reference for every short pattern of odd bytes placed at every offset
// around the 16-, 32- and 64-byte edges of the block scans, at the end of the text and before more, in both memo
// units, whole and in pieces of 1 and 7.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "storage/memo_bytes_decoder.h"
#include "storage/memo_bytes_encoder.h"
#include "storage_test_support.h"
#include "testkit/reference_codec.h"
#include "text/byte_order_mark.h"

namespace noruteka {
namespace {

using test::Hex;

constexpr std::size_t kPieceSizes[] = {0, 1, 7};  // 0: whole
constexpr std::size_t kEdges[] = {16, 32, 64};
constexpr std::size_t kLongestPattern = 9;  // three tokens of at most three bytes

// Every sequence of one to three tokens.
std::vector<std::string> Patterns(const std::vector<std::string>& tokens) {
  std::vector<std::string> patterns;
  for (const std::string& a : tokens) {
    patterns.push_back(a);
    for (const std::string& b : tokens) {
      patterns.push_back(a + b);
      for (const std::string& c : tokens) patterns.push_back(a + b + c);
    }
  }
  return patterns;
}

// Each pattern with plain text (filler, a unit of ASCII, which the block scans pass through) before it, placed so that
// it crosses each edge at every position, and either ending the text or followed by more plain text.
template <typename Check>
void ForEveryPlacement(const std::vector<std::string>& patterns, const std::string& filler, Check check) {
  for (const std::string& pattern : patterns) {
    for (const std::size_t edge : kEdges) {
      for (std::size_t units = edge - kLongestPattern; units <= edge + 1; ++units) {
        std::string before;
        for (std::size_t i = 0; i < units; ++i) before += filler;
        for (const bool atEnd : {true, false}) {
          std::string text = before + pattern;
          if (!atEnd) text += before.substr(0, 20 * filler.size());
          check(text);
          if (::testing::Test::HasFailure()) return;  // the first failing placement says enough
        }
      }
    }
  }
}

// ---- The load ------------------------------------------------------------------------------------

template <class Unit>
std::optional<Decoded<Unit>> Load(const std::string& bytes, TextEncoding encoding, const AnsiCodePage& codePage,
                                  std::size_t pieceBytes) {
  using View = std::basic_string_view<Unit>;
  const std::size_t piece = pieceBytes == 0 ? std::max<std::size_t>(bytes.size(), 1) : pieceBytes;
  try {
    MemoBytesDecoder decoder(encoding, codePage, PathFromAscii("edges"),
                             sizeof(Unit) == 1 ? MemoUnits::Utf8 : MemoUnits::Utf16, piece);
    Decoded<Unit> decoded;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::size_t size = std::min(piece, bytes.size() - at);
      std::memcpy(decoder.Room().data(), bytes.data() + at, size);
      decoded.Text += std::get<View>(decoder.Decode(size));
    }
    decoded.Text += std::get<View>(decoder.Finish());
    decoded.Lossy = decoder.Lossy();
    return decoded;
  } catch (const EEncodingError&) {
    return std::nullopt;
  }
}

// The file's text as the reference reads it, or none when the decoder must refuse it.
std::optional<DecodedText> ReferenceLoad(const std::string& bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return test::ReferenceUtf8(bytes, true);
    case TextEncoding::Ansi: return test::ReferenceUtf8(bytes, false);
    case TextEncoding::Utf16LE: return test::ReferenceUtf16(bytes, false);
    case TextEncoding::Utf16BE: return test::ReferenceUtf16(bytes, true);
  }
  return std::nullopt;
}

void ExpectLoadMatchesReference(const std::string& bytes, TextEncoding encoding) {
  static const AnsiCodePage utf8CodePage = AnsiCodePage::Named("UTF-8");
  const std::optional<DecodedText> expected = ReferenceLoad(bytes, encoding);
  for (const std::size_t piece : kPieceSizes) {
    const auto asUtf16 = Load<char16_t>(bytes, encoding, utf8CodePage, piece);
    const auto asUtf8 = Load<char>(bytes, encoding, utf8CodePage, piece);
    ASSERT_EQ(asUtf16.has_value(), expected.has_value()) << Hex(bytes) << " in pieces of " << piece;
    ASSERT_EQ(asUtf8.has_value(), expected.has_value()) << Hex(bytes) << " in pieces of " << piece;
    if (!expected) continue;
    ASSERT_EQ(Hex(asUtf16->Text), Hex(expected->Text)) << Hex(bytes) << " in pieces of " << piece;
    ASSERT_EQ(asUtf16->Lossy, expected->Lossy) << Hex(bytes) << " in pieces of " << piece;
    ASSERT_EQ(Hex(asUtf8->Text), Hex(test::ReferenceToUtf8(expected->Text, true)))
        << Hex(bytes) << " into a memo of UTF-8, in pieces of " << piece;
    ASSERT_EQ(asUtf8->Lossy, expected->Lossy) << Hex(bytes) << " in pieces of " << piece;
  }
}

// Line breaks, NUL, a byte that starts nothing, a sequence cut short, a surrogate written as UTF-8
// (ill-formed in a file), and a character of three bytes.
const std::vector<std::string> kUtf8Tokens = {"\r",       "\n",           std::string(1, '\0'), "\xFF",
                                              "\xE3\x81", "\xED\xA0\x80", "\xE3\x81\x82"};

TEST(BlockEdges, Utf8FilesLoadAsTheReferenceReadsThem) {
  ForEveryPlacement(Patterns(kUtf8Tokens), "a", [](const std::string& bytes) {
    ExpectLoadMatchesReference(bytes, TextEncoding::Utf8);
    ExpectLoadMatchesReference(bytes, TextEncoding::Ansi);
  });
}

// UTF-16 units: CR, LF, NUL, a lone high and a lone low surrogate; and an odd last byte.
TEST(BlockEdges, Utf16FilesLoadAsTheReferenceReadsThem) {
  for (const bool bigEndian : {false, true}) {
    auto unit = [bigEndian](char16_t u) { return test::ReferenceToUtf16(std::u16string(1, u), bigEndian); };
    const std::vector<std::string> tokens = {unit(u'\r'), unit(u'\n'), unit(0), unit(0xD800), unit(0xDC00)};
    const TextEncoding encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    ForEveryPlacement(Patterns(tokens), unit(u'a'), [encoding](const std::string& bytes) {
      ExpectLoadMatchesReference(bytes, encoding);
      ExpectLoadMatchesReference(bytes + "x", encoding);
    });
  }
}

// ---- The save ------------------------------------------------------------------------------------

std::string Save(MemoPiece text, MemoUnits units, TextEncoding encoding, std::size_t pieceUnits) {
  static const AnsiCodePage utf8CodePage = AnsiCodePage::Named("UTF-8");
  std::string file;
  MemoBytesEncoder encoder(encoding, false, utf8CodePage, units, [&file](std::string_view bytes) { file += bytes; });
  std::visit(
      [&](auto whole) {
        const std::size_t step = pieceUnits == 0 ? std::max<std::size_t>(whole.size(), 1) : pieceUnits;
        for (std::size_t at = 0; at < whole.size(); at += step) encoder.Encode(whole.substr(at, step));
      },
      text);
  encoder.Finish();
  return file;
}

std::string ReferenceSave(const std::u16string& text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16LE: return test::ReferenceToUtf16(text, false);
    case TextEncoding::Utf16BE: return test::ReferenceToUtf16(text, true);
    case TextEncoding::Utf8:
    case TextEncoding::Ansi: break;
  }
  return test::ReferenceToUtf8(text);
}

constexpr TextEncoding kSavedEncodings[] = {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE};

// A memo of UTF-8 writes what it reads back: its lone CR and LF as CR LF, a lone surrogate (its own
// three bytes) as a surrogate, a byte that starts no character as U+FFFD.
TEST(BlockEdges, AMemoOfUtf8SavesWhatItReads) {
  ForEveryPlacement(Patterns(kUtf8Tokens), "a", [](const std::string& memo) {
    const std::u16string reads = test::ReferenceMemoUtf8Read(memo);
    for (const TextEncoding encoding : kSavedEncodings) {
      for (const std::size_t piece : kPieceSizes) {
        ASSERT_EQ(Hex(Save(std::string_view(memo), MemoUnits::Utf8, encoding, piece)),
                  Hex(ReferenceSave(reads, encoding)))
            << "memo " << Hex(memo) << ", encoding " << static_cast<int>(encoding) << ", pieces of " << piece;
      }
    }
  });
}

// A memo of UTF-16 holds its text exactly and writes it as it holds it.
TEST(BlockEdges, AMemoOfUtf16SavesItsUnits) {
  const std::vector<std::string> tokens = {"\r", "\n", "\xD8", "\xDC"};  // the last two stand for lone surrogates
  ForEveryPlacement(Patterns(tokens), "a", [](const std::string& pattern) {
    std::u16string memo;
    for (const char c : pattern) {
      const auto b = static_cast<unsigned char>(c);
      memo += b >= 0xD8 ? static_cast<char16_t>(b << 8) : static_cast<char16_t>(b);
    }
    for (const TextEncoding encoding : kSavedEncodings) {
      for (const std::size_t piece : kPieceSizes) {
        ASSERT_EQ(Hex(Save(std::u16string_view(memo), MemoUnits::Utf16, encoding, piece)),
                  Hex(ReferenceSave(memo, encoding)))
            << "memo " << Hex(memo) << ", encoding " << static_cast<int>(encoding) << ", pieces of " << piece;
      }
    }
  });
}

// The two files a user found growing by a line break at every open and close.
TEST(BlockEdges, OpenAndCloseChangeNothingTwice) {
  const std::string files[] = {std::string(16, 'a') + "\r",
                               "\xEF\x13\x13\x13\x13\x13\x13\x13\x13\x13\x13\x61\x0D\x23\x01\x0D"};
  for (const std::string& file : files) {
    std::string memo =
        test::DecodeMemoBytesUtf8(file, TextEncoding::Ansi, AnsiCodePage::Named("UTF-8"), PathFromAscii("edges")).Text;
    const std::string first = Save(std::string_view(memo), MemoUnits::Utf8, TextEncoding::Utf8, 0);
    memo =
        test::DecodeMemoBytesUtf8(first, TextEncoding::Utf8, AnsiCodePage::Named("UTF-8"), PathFromAscii("edges")).Text;
    const std::string second = Save(std::string_view(memo), MemoUnits::Utf8, TextEncoding::Utf8, 0);
    EXPECT_EQ(Hex(first), Hex(test::ReferenceToUtf8(test::ReferenceUtf8(file, false)->Text))) << Hex(file);
    EXPECT_EQ(Hex(second), Hex(first)) << Hex(file);
  }
}

}  // namespace
}  // namespace noruteka
