// What storage needs of the memo: its text read out and replaced, whole or in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace noruteka {

// One replacement of the memo's whole text, handed over piece by piece. Nothing changes in the
// memo until Commit; a replacement destroyed without Commit leaves the memo's text as it was.
class MemoTextPieces {
public:
  virtual ~MemoTextPieces() = default;
  // Appends the next piece: UTF-16 with CR LF breaks. A surrogate pair or a CR LF may be split
  // between two pieces. Throws (EInvalidOperation) when the memo cannot take that much text.
  virtual void Append(std::u16string_view piece) = 0;
  // Whether the memo would give back every piece appended so far, joined, unchanged (see
  // MemoText::HoldsExactly). Asked once the last piece is in.
  virtual bool HoldsExactly() const = 0;
  // Makes the pieces the memo's whole text in one step; the memo's undo history starts there.
  // Throws (EInvalidOperation) when the memo cannot take the text; it then keeps its text.
  virtual void Commit() = 0;
};

// Receives the memo's text piece by piece, in order; the view is valid during the call only.
using MemoTextSink = std::function<void(std::u16string_view piece)>;

// A replacement that gathers every piece into one string and hands it to commit, for a memo
// that can only take its text in one step; holdsExactly judges the gathered text.
std::unique_ptr<MemoTextPieces> GatherMemoTextPieces(std::uint64_t sizeHint,
                                                     std::function<void(std::u16string)> commit,
                                                     std::function<bool(std::u16string_view)> holdsExactly);

// The memo's side of a load or a save. Storage knows nothing of widgets: a control,
// or a plain string in a test, stands behind this.
class MemoText {
public:
  virtual ~MemoText() = default;
  // The whole text exactly as the memo holds it: UTF-16, lines separated by CR LF.
  virtual std::u16string Text() const = 0;
  // Replaces the whole text in one step. Throws (EInvalidOperation) when the memo cannot
  // take it; the memo then keeps its previous text.
  virtual void ReplaceText(std::u16string text) = 0;
  // Whether the memo would give this text back unchanged. An editor that turns some characters
  // into line breaks of its own says false for a text that holds them: the load then counts as
  // lossy, so the bytes on disk are kept as a backup before a save writes over them. A load in
  // pieces asks its MemoTextPieces instead.
  virtual bool HoldsExactly(std::u16string_view /*text*/) const { return true; }

  // The whole text in pieces, in order. By default one piece, the whole Text().
  virtual void ReadText(const MemoTextSink& sink) const;
  // Starts a replacement of the whole text; sizeHint is the expected size of the text in bytes
  // (e.g. the file's size), 0 when unknown. By default the pieces are gathered for ReplaceText.
  virtual std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint);
};

}  // namespace noruteka
