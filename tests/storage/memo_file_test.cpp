// The data file byte by byte: what ReadMemoFile makes of a file, and what WriteMemoFile writes back.
#include "storage/memo_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <unistd.h>

#include "base/errors.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

using test::Hex;
using test::MemoFileState;
using test::ReadBytes;
using test::StringMemo;
using test::TempDir;
using test::WriteBytes;

// ---- Loading and saving, byte by byte --------------------------------------------------------

const std::u16string kDesignText = u"Memo1\r\n";

// Loads the file (or finds none), then saves the memo unchanged, as a run without edits does.
struct RoundCase {
  const char* name;
  const char* codePage;
  std::optional<std::string> file;       // empty: there is no file
  const char* error;                     // the error ReadMemoFile raises, or ""
  std::optional<TextEncoding> encoding;  // what ReadMemoFile records
  std::u16string memo;                   // the memo's text after ReadMemoFile
  std::string saved;                     // test.txt after WriteMemoFile
};

// gtest calls this overload to print a parameter, so a failing row is reported by its name and not
// as a dump of the struct's bytes.
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

// Runs action and maps the exception it throws to its type's name, so a row can name its error as
// a string. A run that throws nothing gives "". An exception of any other type is not caught here
// and fails the test. The first matching handler wins, so the order of the catches matters only if
// these types derive from one another.
std::string ErrorName(const std::function<void()>& action) {
  try {
    action();
  } catch (const EFOpenError&) {
    return "EFOpenError";
  } catch (const EEncodingError&) {
    return "EEncodingError";
  } catch (const EReadError&) {
    return "EReadError";
  } catch (const EFCreateError&) {
    return "EFCreateError";
  } catch (const EWriteError&) {
    return "EWriteError";
  } catch (const EInvalidOperation&) {
    return "EInvalidOperation";
  }
  return "";
}

// Parameterised on RoundCase. The Bytes test below runs each row once for every entry of
// test::kPieceWays.
class LoadThenSave : public ::testing::TestWithParam<RoundCase> {};

// Each row gives the same bytes whether the memo and the file are taken whole or in pieces.
TEST_P(LoadThenSave, Bytes) {
  const RoundCase& c = GetParam();
  // Each way gets a fresh TempDir, memo and state, so nothing from one way's file or load carries
  // into the next.
  for (const test::PieceWay& way : test::kPieceWays) {
    // Tags every failure in this iteration with the way's name, since the row's name alone does
    // not say which cut failed.
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string path = dir / "test.txt";
    // A row with no file writes nothing, so ReadMemoFile meets a missing path. The first two rows
    // expect EFOpenError then, with the memo still holding kDesignText.
    if (c.file) WriteBytes(path, *c.file);
    // The memo starts out holding kDesignText, so a row whose load fails can check that the text
    // was left as it was. For example, utf8_mark_then_ff expects "Memo1\r\n" after EEncodingError.
    StringMemo memo(kDesignText, way.memoUnits, way.units);
    MemoFileState state;
    // The code page has to be set before the load, because it decides how bytes that carry no mark
    // are decoded.
    state.CodePage = AnsiCodePage::Named(c.codePage);
    // The read is checked even when it throws, so the expectations after it show what a failed
    // load leaves in the state and in the memo.
    EXPECT_EQ(ErrorName([&] { ReadMemoFile(memo, state, path, way.readBytes); }), c.error);
    // The encoding of a mark is recorded even when decoding after the mark fails. In
    // utf16le_one_byte_after_mark it stays Utf16LE, so the save then writes the design text as
    // UTF-16LE, mark first.
    EXPECT_EQ(state.Encoding, c.encoding);
    EXPECT_EQ(Hex(memo.Text()), Hex(c.memo));
    if (way.units == MemoUnits::Utf8) {
      // Each code unit as the memo of UTF-8 keeps it: a pair as one sequence, a lone surrogate alone.
      std::string held;
      // The expected UTF-8 form is built by AppendMemoUtf8 from the row's text rather than written
      // into each row, so one table serves memos of both kinds of unit.
      AppendMemoUtf8(held, c.memo);
      EXPECT_EQ(Hex(memo.Utf8()), Hex(held));
    }
    // The save must not throw, even after a failed load. It writes with whatever encoding state
    // the load recorded or left unset.
    EXPECT_EQ(ErrorName([&] { WriteMemoFile(memo, state, path); }), "");
    // saved can differ from file in several ways. Line breaks become CRLF (lf_only). A trailing
    // odd byte of UTF-16 is dropped (utf16le_odd_length). Bytes the code page cannot decode come
    // back as "?" (cp1252_undefined_byte). A UTF-8 code page adds the UTF-8 mark
    // (utf8_without_mark_utf8_code_page).
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(c.saved));
  }
}

// Lays out each UTF-16 code unit as two bytes, low byte first, which is the UTF-16LE order. For
// example, u'M' (0x004D) gives "M\0". It builds the save expected after a failed UTF-16LE load.
std::string Le(const std::u16string& text) {
  std::string out;
  for (const char16_t u : text) {
    // u & 0xFF keeps the low byte. A char16_t holds 16 bits, so u >> 8 leaves at most 0xFF, the
    // high byte.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// The UTF-8 byte order mark. Rows expect it at the start of every UTF-8 save that writes a mark,
// and at the start of an Ansi save whose code page is UTF-8.
const std::string kUtf8Mark = "\xEF\xBB\xBF";

// Rows with NUL bytes build a std::string with an explicit length, since a plain literal would
// stop at the first NUL. For example, the utf16le row's 10 bytes are 2 of mark and 4 code units of
// 2 bytes each.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadThenSave,
    ::testing::Values(
        RoundCase{"first_run_no_file", "CP1252", std::nullopt, "EFOpenError", std::nullopt, kDesignText, "Memo1\r\n"},
        RoundCase{"first_run_no_file_utf8_code_page", "UTF-8", std::nullopt, "EFOpenError", std::nullopt, kDesignText,
                  kUtf8Mark + "Memo1\r\n"},
        RoundCase{"empty_file", "CP1252", "", "", TextEncoding::Ansi, u"", ""},
        RoundCase{"empty_file_utf8_code_page", "UTF-8", "", "", TextEncoding::Ansi, u"", kUtf8Mark},
        RoundCase{"utf8_mark_alone", "CP1252", kUtf8Mark, "", TextEncoding::Utf8, u"", kUtf8Mark},
        RoundCase{"lf_only", "CP1252", "a\nb", "", TextEncoding::Ansi, u"a\r\nb", "a\r\nb"},
        RoundCase{"cr_only", "CP1252", "a\rb\r", "", TextEncoding::Ansi, u"a\r\nb\r\n", "a\r\nb\r\n"},
        RoundCase{"lf_cr_two_breaks", "CP1252", "a\n\rb", "", TextEncoding::Ansi, u"a\r\n\r\nb", "a\r\n\r\nb"},
        RoundCase{"final_crlf_kept", "CP1252", "a\r\n", "", TextEncoding::Ansi, u"a\r\n", "a\r\n"},
        RoundCase{"no_final_break", "CP1252", "a\r\nb", "", TextEncoding::Ansi, u"a\r\nb", "a\r\nb"},
        RoundCase{"utf16le", "CP1252",
                  std::string("\xFF\xFE"
                              "a\0\r\0\n\0b\0",
                              10),
                  "", TextEncoding::Utf16LE, u"a\r\nb",
                  std::string("\xFF\xFE"
                              "a\0\r\0\n\0b\0",
                              10)},
        RoundCase{"utf16be", "CP1252", std::string("\xFE\xFF\0a", 4), "", TextEncoding::Utf16BE, u"a",
                  std::string("\xFE\xFF\0a", 4)},
        RoundCase{"utf16le_odd_length", "CP1252",
                  std::string("\xFF\xFE"
                              "a\0b",
                              5),
                  "", TextEncoding::Utf16LE, u"a",
                  std::string("\xFF\xFE"
                              "a\0",
                              4)},
        RoundCase{"utf16le_one_byte_after_mark", "CP1252",
                  "\xFF\xFE"
                  "a",
                  "EEncodingError", TextEncoding::Utf16LE, kDesignText, "\xFF\xFE" + Le(kDesignText)},
        RoundCase{"utf16be_one_byte_after_mark", "CP1252",
                  "\xFE\xFF"
                  "a",
                  "EEncodingError", TextEncoding::Utf16BE, kDesignText,
                  std::string("\xFE\xFF\0M\0e\0m\0o\0"
                              "1\0\r\0\n",
                              16)},
        RoundCase{"utf8_mark_then_ff", "CP1252", kUtf8Mark + "\xFF", "EEncodingError", TextEncoding::Utf8, kDesignText,
                  kUtf8Mark + "Memo1\r\n"},
        RoundCase{"utf8_mark_then_surrogate", "CP1252", kUtf8Mark + "a\xED\xA0\x80", "EEncodingError",
                  TextEncoding::Utf8, kDesignText, kUtf8Mark + "Memo1\r\n"},
        RoundCase{"utf16le_mark_then_nul", "CP1252", std::string("\xFF\xFE\0\0", 4), "", TextEncoding::Utf16LE,
                  u"\xFFFD", "\xFF\xFE\xFD\xFF"},
        RoundCase{"utf8_with_mark", "CP932", kUtf8Mark + "\xC3\xA9\xE3\x81\x82", "", TextEncoding::Utf8,
                  u"\u00E9\u3042", kUtf8Mark + "\xC3\xA9\xE3\x81\x82"},
        RoundCase{"utf8_without_mark_read_as_cp1252", "CP1252", "\xC3\xA9", "", TextEncoding::Ansi, u"\u00C3\u00A9",
                  "\xC3\xA9"},
        RoundCase{"utf8_without_mark_utf8_code_page", "UTF-8", "\xC3\xA9", "", TextEncoding::Ansi, u"\u00E9",
                  kUtf8Mark + "\xC3\xA9"},
        RoundCase{"short_of_a_mark", "CP1252", "\xEF\xBB", "", TextEncoding::Ansi, u"\u00EF\u00BB", "\xEF\xBB"},
        RoundCase{"be_mark_then_fffe", "CP1252", "\xFE\xFF\xFF\xFE", "", TextEncoding::Utf16BE, u"\xFFFE",
                  "\xFE\xFF\xFF\xFE"},
        RoundCase{"cp932_hiragana", "CP932", "\x82\xA0\r\n\x82\xA2", "", TextEncoding::Ansi, u"\u3042\r\n\u3044",
                  "\x82\xA0\r\n\x82\xA2"},
        RoundCase{"cp932_truncated_lead_byte", "CP932", "a\x82", "", TextEncoding::Ansi, u"a\xFFFD", "a?"},
        RoundCase{"cp1252_undefined_byte", "CP1252", "\x81", "", TextEncoding::Ansi, u"\xFFFD", "?"},
        RoundCase{"cp1252_nul", "CP1252", std::string("a\0b", 3), "", TextEncoding::Ansi,
                  u"a\xFFFD"
                  "b",
                  "a?b"},
        RoundCase{"utf8_code_page_ill_formed", "UTF-8", "a\xFF", "", TextEncoding::Ansi, u"a\xFFFD",
                  kUtf8Mark + "a\xEF\xBF\xBD"}));

// ---- Saving what the user typed ----------------------------------------------------------------

struct SaveCase {
  const char* name;
  const char* codePage;
  // Copied straight into state.Encoding before the save. nullopt is saved as Ansi would be
  // (no_encoding_recorded_is_ansi).
  std::optional<TextEncoding> encoding;
  // Copied to state.WriteBOM. With it false, a Utf8 save writes no mark (without_bom).
  bool writeBom;
  std::u16string memo;
  // The expected file for every memo, unless savedFromUtf8 gives another for a memo of UTF-8
  // units.
  std::string saved;
  // What a memo of UTF-8 writes, where it differs: it reads a lone CR or LF as a line break.
  std::optional<std::string> savedFromUtf8 = std::nullopt;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class Save : public ::testing::TestWithParam<SaveCase> {};

// Unlike LoadThenSave, nothing is read first. The state is set by hand, as a load would leave it,
// and only the save is checked.
TEST_P(Save, Bytes) {
  const SaveCase& c = GetParam();
  for (const test::PieceWay& way : test::kPieceWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string path = dir / "test.txt";
    // The memo is const, so WriteMemoFile must accept a memo it only reads.
    const StringMemo memo(c.memo, way.memoUnits, way.units);
    MemoFileState state;
    state.CodePage = AnsiCodePage::Named(c.codePage);
    state.Encoding = c.encoding;
    state.WriteBOM = c.writeBom;
    WriteMemoFile(memo, state, path);
    // savedFromUtf8 is used only for a memo of UTF-8 units, and only when the row gives one. For
    // example, lf_in_memo_written_as_is expects "a\nb" from other memos but "a\r\nb" from a UTF-8
    // one.
    const bool fromUtf8 = way.units == MemoUnits::Utf8 && c.savedFromUtf8;
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(fromUtf8 ? *c.savedFromUtf8 : c.saved));
  }
}

// An empty memo still gets its encoding's mark; cleared_utf16le writes just FF FE. An Ansi save of
// an empty memo on a code page other than UTF-8 writes an empty file.
INSTANTIATE_TEST_SUITE_P(
    Rows, Save,
    ::testing::Values(
        SaveCase{"cleared_ansi", "CP1252", TextEncoding::Ansi, true, u"", ""},
        SaveCase{"cleared_ansi_utf8_code_page", "UTF-8", TextEncoding::Ansi, true, u"", kUtf8Mark},
        SaveCase{"cleared_utf8", "CP1252", TextEncoding::Utf8, true, u"", kUtf8Mark},
        SaveCase{"cleared_utf16le", "CP1252", TextEncoding::Utf16LE, true, u"", "\xFF\xFE"},
        SaveCase{"cleared_utf16be", "CP1252", TextEncoding::Utf16BE, true, u"", "\xFE\xFF"},
        SaveCase{"no_encoding_recorded_is_ansi", "CP932", std::nullopt, true, u"\u3042", "\x82\xA0"},
        SaveCase{"cp1252_lacks_hiragana", "CP1252", TextEncoding::Ansi, true, u"a\u3042", "a?"},
        SaveCase{"cp932_transliterates_euro", "CP932", TextEncoding::Ansi, true, u"\u20AC", "EUR"},
        SaveCase{"utf8_keeps_hiragana", "CP1252", TextEncoding::Utf8, true, u"a\u3042", kUtf8Mark + "a\xE3\x81\x82"},
        SaveCase{"without_bom", "CP1252", TextEncoding::Utf8, false, u"a", "a"},
        SaveCase{"unpaired_surrogate_utf8", "CP1252", TextEncoding::Utf8, true, u"\xD800", kUtf8Mark + "\xEF\xBF\xBD"},
        SaveCase{"unpaired_surrogate_ansi", "CP932", TextEncoding::Ansi, true, u"a\xDC00", "a?"},
        SaveCase{"unpaired_surrogate_utf16_as_is", "CP1252", TextEncoding::Utf16LE, true, u"\xD800",
                 std::string("\xFF\xFE\x00\xD8", 4)},
        SaveCase{"lf_in_memo_written_as_is", "CP1252", TextEncoding::Ansi, true, u"a\nb", "a\nb", "a\r\nb"},
        SaveCase{"lone_cr_at_the_end", "CP1252", TextEncoding::Utf8, true, u"a\r",
                 "\xEF\xBB\xBF"
                 "a\r",
                 "\xEF\xBB\xBF"
                 "a\r\n"}));

// Writes U+3042 through CP1252, which lacks it, then loads the file with the same code page. What
// comes back is the "?" written in its place, not the original character.
TEST(Save, CharacterTheCodePageLacksComesBackAsItsSubstitute) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  MemoFileState state;
  state.CodePage = AnsiCodePage::Named("CP1252");
  WriteMemoFile(StringMemo(u"\u3042"), state, path);
  // A fresh memo and state, so the load learns nothing from the save step except the file and the
  // code page.
  StringMemo next;
  MemoFileState nextState;
  // Only the code page is carried over. The encoding is found afresh from the file, and an Ansi
  // save on CP1252 writes no mark.
  nextState.CodePage = state.CodePage;
  ReadMemoFile(next, nextState, path);
  EXPECT_EQ(next.Text(), u"?");
}

// ---- One line longer than 1 KiB, in every encoding -------------------------------------------

struct LongLineCase {
  const char* name;
  const char* codePage;
  std::optional<TextEncoding> encoding;
  std::u16string piece;  // repeated to make the long line
  // piece encoded in the row's encoding, without a mark. For utf16le that is 'a' as "a\0", U+3042
  // as 42 30, and U+1F600 as its surrogate pair D83D DE00, each unit low byte first.
  std::string pieceBytes;
  // Bytes expected before the text: empty for a code page other than UTF-8, and kUtf8Mark for the
  // utf8 and ansi_utf8 rows.
  std::string mark;
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLine, SavesAndLoadsByteForByte) {
  const LongLineCase& c = GetParam();
  std::u16string text;
  std::string bytes = c.mark;
  // 700 repetitions of the shortest piece here, ansi_cp1252's 3 bytes, give 2100 bytes. With the 5
  // bytes of "\r\nend" the total is 2105, above the 2048 that the assertion below demands.
  for (int i = 0; i < 700; ++i) {
    text += c.piece;
    bytes += c.pieceBytes;
  }
  // Encodes an ASCII text by hand for the row's encoding. UTF-8 and Ansi take one byte per unit,
  // UTF-16LE the unit then a zero byte, and UTF-16BE a zero byte then the unit. This holds only
  // for units below 0x80, which is all "\r\nend" contains.
  auto encode = [&](const std::u16string& ascii) {
    std::string out;
    for (const char16_t u : ascii) {
      if (c.encoding == TextEncoding::Utf16LE)
        out += std::string{static_cast<char>(u), '\0'};
      else if (c.encoding == TextEncoding::Utf16BE)
        out += std::string{'\0', static_cast<char>(u)};
      else
        out += static_cast<char>(u);
    }
    return out;
  };
  // A break and a short last line follow the long line, so a break that comes after more than 2
  // KiB of a single line is covered too.
  text += u"\r\nend";
  bytes += encode(u"\r\nend");
  // ASSERT rather than EXPECT, so a row too short to make a long line stops the test instead of
  // passing without testing anything.
  ASSERT_GT(bytes.size(), 2048u);
  for (const test::PieceWay& way : test::kPieceWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string path = dir / "test.txt";
    MemoFileState state;
    state.CodePage = AnsiCodePage::Named(c.codePage);
    state.Encoding = c.encoding;
    WriteMemoFile(StringMemo(text, way.memoUnits, way.units), state, path);
    // Compared with == rather than through Hex, so a failure prints one short message instead of
    // thousands of bytes.
    EXPECT_EQ(ReadBytes(path) == bytes, true) << "the file differs from the expected bytes";
    // Loads into a fresh, empty memo cut the same way as the one that was saved.
    StringMemo loaded(u"", way.memoUnits, way.units);
    MemoFileState loadState;
    loadState.CodePage = state.CodePage;
    // way.readBytes goes where LoadAcrossReadEdges passes its bytes per read, so the way also
    // decides how the file is cut into reads.
    ReadMemoFile(loaded, loadState, path, way.readBytes);
    EXPECT_EQ(loaded.Text() == text, true) << "the text read back differs";
    // A load that reproduces the file records DiskBytes. The failed load in LoadInPieces and the
    // cp932 row ending on a lead byte leave it empty.
    EXPECT_TRUE(loadState.DiskBytes.has_value()) << "a faithful load did not count as one";
    // A UTF-8 ANSI code page writes the UTF-8 mark, which the next load detects as UTF-8.
    EXPECT_EQ(loadState.Encoding, c.mark == kUtf8Mark ? TextEncoding::Utf8 : c.encoding);
  }
}

// The UTF-8 and UTF-16 rows include U+1F600, which takes a surrogate pair, so a pair can fall
// across a cut. The CP932 row mixes characters of 1, 2 and 1 bytes: a, U+3042 and U+FF71.
INSTANTIATE_TEST_SUITE_P(
    Rows, LongLine,
    ::testing::Values(LongLineCase{"utf8", "CP1252", TextEncoding::Utf8, u"ab\u00E9\u3042\U0001F600",
                                   "ab\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", kUtf8Mark},
                      LongLineCase{"utf16le", "CP1252", TextEncoding::Utf16LE, u"a\u3042\U0001F600",
                                   std::string("a\0\x42\x30\x3D\xD8\x00\xDE", 8), "\xFF\xFE"},
                      LongLineCase{"utf16be", "CP1252", TextEncoding::Utf16BE, u"a\u3042\U0001F600",
                                   std::string("\0a\x30\x42\xD8\x3D\xDE\x00", 8), "\xFE\xFF"},
                      LongLineCase{"ansi_cp932", "CP932", TextEncoding::Ansi, u"a\u3042\uFF71", "a\x82\xA0\xB1", ""},
                      LongLineCase{"ansi_cp1252", "CP1252", TextEncoding::Ansi, u"a\u00E9\u20AC", "a\xE9\x80", ""},
                      LongLineCase{"ansi_utf8", "UTF-8", TextEncoding::Ansi, u"a\u00E9\u3042", "a\xC3\xA9\xE3\x81\x82",
                                   kUtf8Mark}));

// ---- Pieces: where the file and the text are cut changes nothing ---------------------------------

TEST(LoadInPieces, FailureHalfWayThroughALargeFileLeavesTheMemoAsItWas) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  // 3 MB of good UTF-8 after the mark, then one byte that no UTF-8 sequence starts with.
  std::string line = "caf\xC3\xA9 \xE3\x81\x82 memo line\r\n";
  std::string file = kUtf8Mark;
  while (file.size() < 3'000'000) file += line;
  file += "\xFF";
  WriteBytes(path, file);
  // Runs with memoUnits 0 and then 7. Both runs must leave the memo's text unchanged, but only the
  // run with 7 is checked for pieces taken.
  for (const std::size_t memoUnits : {std::size_t{0}, std::size_t{7}}) {
    StringMemo memo(u"kept\r\n", memoUnits);
    MemoFileState state;
    // A stale fingerprint is planted first, so the test can see the failed load clear it rather
    // than keep it.
    state.DiskBytes = BytesFingerprint::Of("stale");
    EXPECT_THROW(ReadMemoFile(memo, state, path), EEncodingError);
    EXPECT_EQ(memo.Text(), u"kept\r\n");
    // The mark is read before the bad byte, so the Utf8 encoding stays recorded even though the
    // load fails.
    EXPECT_EQ(state.Encoding, TextEncoding::Utf8);
    EXPECT_FALSE(state.DiskBytes.has_value());
    // The memo had taken the first pieces before the bad byte was read.
    if (memoUnits != 0) {
      // At least two pieces taken shows the memo was handed text before the failure, yet Text()
      // above is still "kept\r\n".
      EXPECT_GE(memo.PiecesTaken(), 2u);
    }
  }
}

// A file cut into reads at pieceBytes, with something that spans the edge between two reads.
struct EdgeCase {
  const char* name;
  const char* codePage;
  std::string file;
  // Bytes per read, passed as ReadMemoFile's last argument. Rows use 3, 4 or kReadBytes so that
  // the bytes they care about straddle an edge between reads.
  std::size_t pieceBytes;
  std::u16string memo;
  // Whether the load reproduces the file exactly. When true, DiskBytes must equal the fingerprint
  // of the file's bytes.
  bool faithful;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class LoadAcrossReadEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(LoadAcrossReadEdges, GivesTheTextOfTheWholeFile) {
  const EdgeCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, c.file);
  // The memo takes text in pieces of 7 units, so memo pieces and read pieces are cut in different
  // places.
  StringMemo memo(u"", 7);
  MemoFileState state;
  state.CodePage = AnsiCodePage::Named(c.codePage);
  ReadMemoFile(memo, state, path, c.pieceBytes);
  // Only the first 64 code units are printed on failure, since the rows using kReadBytes are at
  // least that many units long.
  EXPECT_EQ(memo.Text() == c.memo, true) << Hex(memo.Text().substr(0, 64));
  EXPECT_EQ(state.DiskBytes.has_value(), c.faithful);
  if (c.faithful) {
    // The fingerprint compared is that of the whole file as written, mark included.
    EXPECT_EQ(*state.DiskBytes, BytesFingerprint::Of(c.file));
  }
}

// The reader's own default bytes per read. Rows using it check the edge a real load meets, not
// only the small edges of 3 or 4 bytes.
constexpr std::size_t kReadBytes = MemoBytesDecoder::kDefaultPieceBytes;

// The file's bytes after the mark: `before` fills the first read up to `edge`, then `after`.
std::string Across(const std::string& mark, std::size_t edge, const std::string& before, const std::string& after) {
  // Pads with 'a' so that before ends exactly at byte edge after the mark. For example, edge 4 and
  // before "\r" give mark + "aaa\r" + after. before.size() must not exceed edge, because the
  // subtraction is unsigned.
  return mark + std::string(edge - before.size(), 'a') + before + after;
}
std::u16string AcrossText(std::size_t edge, const std::string& before, const std::u16string& text) {
  // The text Across's file decodes to: the same count of 'a' units, then text, which stands for
  // before and after decoded together.
  return std::u16string(edge - before.size(), u'a') + text;
}

// A CR ending one read and an LF starting the next make a single CRLF, and a lone CR at an edge
// still becomes CRLF. The cp932 row ending on a lead byte gets U+FFFD and is not faithful, since a
// save writes "?" there (cp932_truncated_lead_byte). The name generator makes row names into test
// names, so each name must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadAcrossReadEdges,
    ::testing::Values(
        // CR ends the first read, LF begins the second: still one break.
        EdgeCase{"utf8_cr_lf", "CP1252", Across(kUtf8Mark, 4, "\r", "\nb"), 4, AcrossText(4, "\r", u"\r\nb"), true},
        EdgeCase{"utf8_cr_lf_on_the_real_edge", "CP1252", Across(kUtf8Mark, kReadBytes, "\r", "\nb"), kReadBytes,
                 AcrossText(kReadBytes, "\r", u"\r\nb"), true},
        EdgeCase{"utf8_lone_cr_at_the_edge", "CP1252", Across(kUtf8Mark, 4, "\r", "b"), 4,
                 AcrossText(4, "\r", u"\r\nb"), true},
        EdgeCase{"utf8_lone_lf_after_the_edge", "CP1252", Across(kUtf8Mark, 4, "", "\nb"), 4,
                 AcrossText(4, "", u"\r\nb"), true},
        EdgeCase{"utf8_sequence_split", "CP1252", Across(kUtf8Mark, 4, "\xF0\x9F", "\x98\x80"), 4,
                 AcrossText(4, "\xF0\x9F", u"\U0001F600"), true},
        EdgeCase{"utf16le_cr_lf", "CP1252",
                 std::string("\xFF\xFE"
                             "a\0\r\0\n\0b\0",
                             10),
                 4, u"a\r\nb", true},
        EdgeCase{"utf16le_unit_split", "CP1252",
                 std::string("\xFF\xFE"
                             "a\0\x42\x30",
                             6),
                 3, u"a\u3042", true},
        EdgeCase{"utf16be_cr_split_from_lf", "CP1252", std::string("\xFE\xFF\0a\0\r\0\n", 8), 3, u"a\r\n", true},
        EdgeCase{"cp932_character_split", "CP932",
                 Across("", 4, "\x82",
                        "\xA0"
                        "b"),
                 4, AcrossText(4, "\x82", u"\u3042b"), true},
        EdgeCase{"cp932_character_split_on_the_real_edge", "CP932",
                 Across("", kReadBytes, "\x82",
                        "\xA0"
                        "b"),
                 kReadBytes, AcrossText(kReadBytes, "\x82", u"\u3042b"), true},
        EdgeCase{"cp932_cr_lf", "CP932", Across("", 4, "\r", "\n\x82\xA0"), 4, AcrossText(4, "\r", u"\r\n\u3042"),
                 true},
        EdgeCase{"cp932_lead_byte_at_the_very_end", "CP932", Across("", 4, "\x82", ""), 4,
                 AcrossText(4, "\x82", u"\xFFFD"), false},
        EdgeCase{"utf8_code_page_sequence_split", "UTF-8", Across("", 4, "\xE3", "\x81\x82"), 4,
                 AcrossText(4, "\xE3", u"\u3042"), true}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

struct SplitPairCase {
  const char* name;
  const char* codePage;
  TextEncoding encoding;
  std::u16string memo;
  // The expected file, including the mark wherever the encoding writes one.
  std::string saved;
};

void PrintTo(const SplitPairCase& c, std::ostream* os) { *os << c.name; }

class SaveSplitPair : public ::testing::TestWithParam<SplitPairCase> {};

// The memo hands its text in pieces of 3 code units: "ab" and a high surrogate, then the low
// surrogate and the rest.
TEST_P(SaveSplitPair, WritesTheCharacterAsIfWhole) {
  const SplitPairCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "test.txt";
  MemoFileState state;
  state.CodePage = AnsiCodePage::Named(c.codePage);
  state.Encoding = c.encoding;
  // Only the pieces vary, and the bytes expected are those of the whole text. The writer therefore
  // has to pair a high surrogate that ends one piece with the low surrogate that starts the next.
  WriteMemoFile(StringMemo(c.memo, 3), state, path);
  EXPECT_EQ(Hex(ReadBytes(path)), Hex(c.saved));
}

// In the UTF-16 rows the pair comes out as its two units in order: 3D D8 00 DE little-endian, D8
// 3D DE 00 big-endian. In the UTF-8 rows it comes out as the single four-byte sequence F0 9F 98
// 80.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveSplitPair,
    ::testing::Values(SplitPairCase{"utf8", "CP1252", TextEncoding::Utf8, u"ab\U0001F600c",
                                    kUtf8Mark + "ab\xF0\x9F\x98\x80"
                                                "c"},
                      SplitPairCase{"utf16le", "CP1252", TextEncoding::Utf16LE, u"ab\U0001F600c",
                                    std::string("\xFF\xFE"
                                                "a\0b\0\x3D\xD8\x00\xDE"
                                                "c\0",
                                                12)},
                      SplitPairCase{"utf16be", "CP1252", TextEncoding::Utf16BE, u"ab\U0001F600c",
                                    std::string("\xFE\xFF\0a\0b\xD8\x3D\xDE\x00\0c", 12)},
                      SplitPairCase{"ansi_utf8", "UTF-8", TextEncoding::Ansi, u"ab\U0001F600c",
                                    kUtf8Mark + "ab\xF0\x9F\x98\x80"
                                                "c"},
                      // One character the code page lacks: one "?", not one per half.
                      SplitPairCase{"cp932_one_default_character", "CP932", TextEncoding::Ansi, u"ab\U0001F600c",
                                    "ab?c"},
                      // A high surrogate that ends a piece and no low one after it: U+FFFD, then the next piece.
                      SplitPairCase{"utf8_unpaired_at_the_edge", "CP1252", TextEncoding::Utf8,
                                    u"ab\xD83D"
                                    "cd",
                                    kUtf8Mark + "ab\xEF\xBF\xBD"
                                                "cd"},
                      SplitPairCase{"utf8_unpaired_at_the_end", "CP1252", TextEncoding::Utf8, u"ab\xD83D",
                                    kUtf8Mark + "ab\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<SplitPairCase>& info) { return std::string(info.param.name); });

// ---- The code page of the system ---------------------------------------------------------------

TEST(AnsiCodePage, SystemFollowsTheLocaleAndTheCLocaleCountsAsUtf8) {
  // LC_ALL is saved first and restored or unset at the end, since setenv changes the environment
  // for every later test in this process. EXPECT rather than ASSERT keeps a failure from skipping
  // the restore.
  const char* saved = std::getenv("LC_ALL");
  // A copy is kept because the pointer getenv returned may no longer be valid once setenv changes
  // LC_ALL.
  const std::string savedValue = saved != nullptr ? saved : "";
  ::setenv("LC_ALL", "C", 1);
  // System() is called again after each setenv, so the test needs it to follow LC_ALL as it stands
  // at each call.
  EXPECT_TRUE(AnsiCodePage::System().IsUtf8());
  ::setenv("LC_ALL", "POSIX", 1);
  EXPECT_TRUE(AnsiCodePage::System().IsUtf8());
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(AnsiCodePage::System().IsUtf8());
  // A locale this machine does not have cannot be loaded: the C locale's rule applies.
  ::setenv("LC_ALL", "xx_NOWHERE.ISO-8859-15", 1);
  EXPECT_TRUE(AnsiCodePage::System().IsUtf8());
  if (saved != nullptr) {
    ::setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  // Named() takes the code page by name, so these checks run after LC_ALL is restored. "utf8"
  // without a hyphen still counts as UTF-8.
  EXPECT_FALSE(AnsiCodePage::Named("CP932").IsUtf8());
  EXPECT_TRUE(AnsiCodePage::Named("utf8").IsUtf8());
}

}  // namespace
}  // namespace noruteka
