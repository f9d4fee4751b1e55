// The memo's text through the editor's document and back, exactly, whole and in pieces.
#include "gui_fixture.h"

#include <string>
#include <variant>

#include "text/text_codec.h"
#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

// The document's bytes as storage reads them, piece by piece.
std::string BytesOf(const qt::MemoEditor& editor) {
  std::string bytes;
  editor.ReadText([&bytes](MemoPiece piece) { bytes += std::get<std::string_view>(piece); });
  return bytes;
}

void Replace(qt::MemoEditor& editor, std::string_view bytes, std::size_t pieceSize = 1 << 20) {
  const auto replacement = editor.BeginReplace(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) replacement->Append(bytes.substr(at, pieceSize));
  replacement->Commit();
}

std::string MemoUtf8(std::u16string_view text) {
  std::string bytes;
  AppendMemoUtf8(bytes, text);
  return bytes;
}

// A text of about three mebibytes whose characters are one, two, three and four bytes long in
// the editor, so that every kind of character straddles some mebibyte edge of the document.
std::u16string MixedLargeText() {
  std::u16string text;
  const std::u16string line = u"abc \u00E9\u00DF \u65E5\u672C\u8A9E \U0001F600\U00020BB7 \u2028\u2029\x0C\r\n";
  while (text.size() < (std::size_t{3} << 20)) text += line;
  return text;
}

TEST(MemoText, EveryCharacterIsHeldExactly) {
  Session();
  qt::MemoEditor editor(nullptr);
  const struct {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"empty", u""},
      {"one line without a final break", u"Memo1"},
      {"a final CR LF", u"Memo1\r\n"},
      {"only breaks", u"\r\n\r\n"},
      {"line and paragraph separators stay characters", u"a\u2028b\u2029c"},
      {"noncharacters U+FDD0, U+FDD1 and U+FFFE", u"\uFDD0\uFDD1\uFFFE"},
      {"a private-use character", u"x\uE000y"},
      {"form feed, tab and NEL", u"\x0C\t\u0085"},
      {"no-break space and ideographic space", u"a\u00A0b\u3000"},
      {"a surrogate pair, an unpaired high and an unpaired low half", u"\U0001F600\xD800x\xDC00"},
      {"an unpaired high half at the very end", u"end\xDBFF"},
      {"a long line", std::u16string(5000, u'w') + u"\r\nz"},
      {"text past several pieces", MixedLargeText()},
  };
  for (const auto& c : cases) {
    const std::string bytes = MemoUtf8(c.text);
    Replace(editor, bytes);
    EXPECT_EQ(BytesOf(editor), bytes) << c.name;
    EXPECT_EQ(MemoUtf8ToUtf16(editor.Bytes()), c.text) << c.name;
    // Handed over in small pieces that split sequences and CR LF anywhere: the same bytes.
    Replace(editor, bytes, 7);
    EXPECT_EQ(BytesOf(editor), bytes) << c.name;
  }
}

TEST(MemoText, ALoneCrOrLfComesBackAsCrLf) {
  // A loaded memo only ever holds CR LF breaks; a lone CR or LF is a line end to the editor too,
  // and the memo reads it back as CR LF.
  Session();
  qt::MemoEditor editor(nullptr);
  Replace(editor, "a\rb\nc\n\rd\r");
  EXPECT_EQ(MemoUtf8ToUtf16(BytesOf(editor)), u"a\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST(MemoText, BytesThatFormNoCharacterComeBackAsReplacementCharacters) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"a stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"a lead byte without its continuation",
       "\xE6\x97"
       "x",
       u"\uFFFD\uFFFDx"},
      {"an overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MemoUtf8ToUtf16(c.bytes), c.text) << c.name;
  }
}

TEST(MemoText, AReplacementDroppedBeforeItsCommitLeavesTheText) {
  Session();
  qt::MemoEditor editor(nullptr);
  Replace(editor, "kept\r\n");
  {
    const auto replacement = editor.BeginReplace(0);
    replacement->Append(std::string_view("never shown"));
  }
  EXPECT_EQ(BytesOf(editor), "kept\r\n");
  EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_CANUNDO), 0) << "the load starts the history";
}

// The editor copies its whole buffer when an insertion finds too little room, which in a large
// memo is a stall at a key: however the text was loaded (the hint a file gives with or without its
// mark, a recovered text's very size, none, or one short of the text), a thousand keys typed at
// its end find the room already there, the buffer where it was.
TEST(MemoText, ALoadedTextLeavesRoomToTypeWhateverItsSizeHint) {
  Session();
  qt::MemoEditor editor(nullptr);
  const std::string text = MemoUtf8(MixedLargeText());
  for (const std::uint64_t hint : {text.size() + 3, text.size(), std::uint64_t{0}, text.size() * 2 / 3}) {
    const auto replacement = editor.BeginReplace(hint);
    replacement->Append(std::string_view(text));
    replacement->Commit();
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    const long buffer = editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER);
    for (int key = 0; key < 1000; ++key) editor.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, "k");
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER), buffer) << "hint " << hint;
    EXPECT_EQ(editor.Bytes().size(), text.size() + 1000) << "hint " << hint;
  }
}

}  // namespace
}  // namespace noruteka
