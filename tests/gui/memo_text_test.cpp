// The memo's CR LF text through the editor's document and back, exactly, whole and in pieces.
#include "gui_fixture.h"

#include <string>
#include <vector>

#include "ui/qt/memo_editor.h"
#include "ui/qt/memo_text.h"

namespace noruteka {
namespace {

std::u16string TextOf(const qt::MemoEditor& editor) {
  std::u16string text;
  editor.ReadText([&text](std::u16string_view piece) { text.append(piece); });
  return text;
}

void Replace(qt::MemoEditor& editor, std::u16string_view text, std::size_t pieceSize = 1 << 20) {
  const auto replacement = editor.BeginReplace(text.size());
  for (std::size_t at = 0; at < text.size(); at += pieceSize) replacement->Append(text.substr(at, pieceSize));
  replacement->Commit();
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
    EXPECT_TRUE(qt::MemoHoldsExactly(c.text)) << c.name;
    Replace(editor, c.text);
    EXPECT_EQ(TextOf(editor), c.text) << c.name;
    // Handed over in small pieces that split pairs and CR LF anywhere: the same text.
    Replace(editor, c.text, 7);
    EXPECT_EQ(TextOf(editor), c.text) << c.name;
  }
}

TEST(MemoText, ALoneCrOrLfComesBackAsCrLf) {
  // A loaded memo only ever holds CR LF breaks; a lone CR or LF is a line end to the editor too,
  // and the memo gives it back as CR LF, so it says it does not hold such a text exactly.
  Session();
  qt::MemoEditor editor(nullptr);
  Replace(editor, u"a\rb\nc\n\rd\r");
  EXPECT_EQ(TextOf(editor), u"a\r\nb\r\nc\r\n\r\nd\r\n");
  for (const std::u16string text : {u"a\rb", u"a\nb", u"a\r", u"\n", u"a\r\n\rb"}) {
    EXPECT_FALSE(qt::MemoHoldsExactly(text)) << "a lone break";
  }
}

TEST(MemoText, AReplacementJudgesItsBreaksAcrossPieceEdges) {
  Session();
  qt::MemoEditor editor(nullptr);
  const struct {
    std::vector<std::u16string_view> pieces;
    bool exact;
  } cases[] = {
      {{u"a\r", u"\nb"}, true},  // a CR LF split between two pieces
      {{u"a\r", u"b"}, false},
      {{u"a\r"}, false},
      {{u"a", u"\nb"}, false},
      {{u"a\r", u"", u"\n"}, true},
  };
  for (const auto& c : cases) {
    const auto replacement = editor.BeginReplace(0);
    for (const std::u16string_view piece : c.pieces) replacement->Append(piece);
    EXPECT_EQ(replacement->HoldsExactly(), c.exact) << testing::PrintToString(c.pieces.size()) << " pieces";
  }
}

TEST(MemoText, ConvertersKeepEveryEdgeBetweenPieces) {
  const std::u16string text = u"a\r\n\U0001F600\xD800\r\n\u65E5\r";
  std::string whole;
  qt::EditorBytesFromMemoText toBytes;
  toBytes.Append(whole, text);
  toBytes.Finish(whole);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string bytes;
    qt::EditorBytesFromMemoText pieces;
    pieces.Append(bytes, std::u16string_view(text).substr(0, cut));
    pieces.Append(bytes, std::u16string_view(text).substr(cut));
    pieces.Finish(bytes);
    EXPECT_EQ(bytes, whole) << "cut at " << cut;
  }
  // Back from bytes, cut anywhere a character starts (so between CR and LF too).
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    if (cut < whole.size() && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) continue;
    std::u16string back;
    qt::MemoTextFromEditorBytes pieces;
    pieces.Append(back, std::string_view(whole).substr(0, cut));
    pieces.Append(back, std::string_view(whole).substr(cut));
    pieces.Finish(back);
    EXPECT_EQ(back, u"a\r\n\U0001F600\xD800\r\n\u65E5\r\n") << "cut at " << cut;
  }
}

TEST(MemoText, BytesThatFormNoCharacterComeBackAsReplacementCharacters) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"a stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"a lead byte without its continuation", "\xE6\x97" "x", u"\uFFFD\uFFFDx"},
      {"an overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    std::u16string text;
    qt::MemoTextFromEditorBytes converter;
    converter.Append(text, c.bytes);
    converter.Finish(text);
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(MemoText, AReplacementDroppedBeforeItsCommitLeavesTheText) {
  Session();
  qt::MemoEditor editor(nullptr);
  Replace(editor, u"kept\r\n");
  {
    const auto replacement = editor.BeginReplace(0);
    replacement->Append(u"never shown");
  }
  EXPECT_EQ(TextOf(editor), u"kept\r\n");
  EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_CANUNDO), 0) << "the load starts the history";
}

}  // namespace
}  // namespace noruteka
