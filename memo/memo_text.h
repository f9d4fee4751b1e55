// The memo's text as those who read and replace it see it: the memo's units, its text in pieces, its edits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/memo_units.h"

namespace noruteka {

// One replacement of the memo's whole text, handed over piece by piece in the memo's units, with
// CR LF breaks. Nothing changes in the memo until Commit; a replacement destroyed without Commit
// leaves the memo's text as it was.
class MemoTextPieces {
public:
  virtual ~MemoTextPieces() = default;
  // Appends the next piece, which ends where a character ends (a CR LF may be split between two
  // pieces). Throws (EInvalidOperation) when the memo cannot take that much text.
  virtual void Append(MemoPiece piece) = 0;
  // Makes the pieces the memo's whole text in one step; the memo's undo history starts there.
  // Throws (EInvalidOperation) when the memo cannot take the text; it then keeps its text.
  virtual void Commit() = 0;
};

// Receives the memo's text piece by piece, in order, in the memo's units; the view is valid
// during the call only. A piece may end inside a character: the next one finishes it.
using MemoTextSink = std::function<void(MemoPiece piece)>;

// One change of the memo's text, in the memo's units: at Position, Removed units gave way to
// Inserted (a view valid during the call only). Positions count units from the start of the text.
struct MemoEdit {
  std::uint64_t Position = 0;
  std::uint64_t Removed = 0;
  MemoPiece Inserted;
};

// Told of the memo's edits, in order, on the thread that handles the memo's events. Never throws.
using MemoEditSink = std::function<void(const MemoEdit& edit)>;

// Every edit of the memo is on the disk within this long of its key, shared out once here: a memo
// that tells of its edits late (the Windows control, watched on a timer) tells within a quarter of
// it; the recovery log's writer gathers what came within a fifth into one write and one flush; the
// rest is the write and the flush themselves, on a slow disk too.
inline constexpr std::chrono::milliseconds kEditOnDiskWithin{1000};
inline constexpr std::chrono::milliseconds kEditToldWithin = kEditOnDiskWithin / 4;
inline constexpr std::chrono::milliseconds kEditsGatheredFor = kEditOnDiskWithin / 5;

// The memo's side of a load or a save. Storage knows nothing of widgets: a control, or a plain
// string in a test, stands behind this.
class MemoText {
public:
  virtual ~MemoText() = default;
  // The units the memo holds its text in: storage decodes straight into them and encodes
  // straight out of them.
  virtual MemoUnits Units() const noexcept = 0;
  // The whole text exactly as the memo holds it, in pieces, in order.
  virtual void ReadText(const MemoTextSink& sink) const = 0;
  // The text's length in the memo's units. A memo that knows it without reading the text out
  // (a control that keeps its length) says so here; this default reads the text once.
  virtual std::uint64_t UnitCount() const;
  // Starts a replacement of the whole text; sizeHint is the expected size of the text in bytes
  // (e.g. the file's size), 0 when unknown.
  virtual std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) = 0;
  // From now on, sink is told of every edit of the text (typing, pasting, undoing, clearing),
  // soon after it happens; a replacement's Commit is no edit. Each edit applied in order to the
  // text as it was when WatchEdits was called gives the text as it is. A memo that reports no
  // edits keeps this default. An empty sink stops the telling.
  virtual void WatchEdits(MemoEditSink sink) { (void)sink; }
  // Tells the watcher now of the edits it has not heard of yet (a memo that tells of its edits a
  // moment after they happen), before a save or a close takes the text.
  virtual void ReportEdits() const {}
};

// A replacement for a memo of UTF-16 that can only take its text in one step: the pieces are
// gathered into one string and handed to commit.
std::unique_ptr<MemoTextPieces> GatherMemoTextPieces(std::uint64_t sizeHint,
                                                     std::function<void(std::u16string)> commit);

}  // namespace noruteka
