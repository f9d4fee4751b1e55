// A recovery log's text rebuilt: its base read piece by piece with the edits laid over it, straight into a memo.
// Internal to storage.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_string.h"
#include "memo/memo_text.h"
#include "storage/file_system.h"
#include "storage/recovery_format.h"

namespace noruteka {

// The text a log describes as pieces, in order: stretches of its base and inserted text. Typing
// adds to the inserted piece it continues, so a session of typing makes few pieces.
class RecoveryPieces {
public:
  // More pieces than this and the edits are scattered: the text is rebuilt in memory instead.
  static constexpr std::size_t kMostPieces = 4096;
  struct Piece {
    bool FromBase = true;
    std::uint64_t BaseStart = 0;  // from the base: where, in units
    std::uint64_t Units = 0;
    std::string Inserted;  // not from the base: the bytes
  };

  // The log's edits over a base of baseUnits. Empty when an edit does not fit, or when they make
  // more than kMostPieces pieces.
  static std::optional<RecoveryPieces> Build(const RecoveryLog& log, std::uint64_t baseUnits);
  const std::vector<Piece>& Pieces() const noexcept { return pieces_; }
  // The length of the text they make, in units.
  std::uint64_t Units() const noexcept { return units_; }

private:
  RecoveryPieces(std::uint64_t baseUnits, std::size_t unitBytes);
  bool Apply(const RecoveryEdit& edit);
  // The piece that position falls in (split there when inside one); the pieces' end when it is
  // the text's end.
  std::size_t SplitAt(std::uint64_t position);

  std::size_t unitBytes_;
  std::vector<Piece> pieces_;
  std::uint64_t units_ = 0;
  // Where the last edit landed: typing edits one place after another.
  std::size_t fingerIndex_ = 0;
  std::uint64_t fingerStart_ = 0;
};

// Hands out the text the pieces describe while the base comes in, in order, piece by piece.
class RecoveryStream {
public:
  using Sink = std::function<void(std::string_view bytes)>;
  RecoveryStream(const RecoveryPieces& pieces, std::size_t unitBytes, Sink sink);
  // The base's next bytes (whole units).
  void Base(std::string_view bytes);
  // The base ended: hands out what follows it. False when the base ended sooner than the pieces
  // need, or held more units than baseUnits.
  bool Finish(std::uint64_t baseUnits);

private:
  const std::vector<RecoveryPieces::Piece>& pieces_;
  std::size_t unitBytes_;
  Sink sink_;
  std::size_t next_ = 0;         // the next piece to hand out
  std::uint64_t pieceDone_ = 0;  // units of it handed out already
  std::uint64_t baseAt_ = 0;     // units of the base seen
};

// Where a log's base lives, and how to read it.
struct RecoveryBaseFiles {
  PathString BaseFile;  // the log's second name of the data file
  PathString DataFile;
};

// Replaces the memo's text with the text the log describes, in the memo's units (a log of the
// other system's units is converted). A base that is the data file's bytes is read from the base
// file, or else from the data file, only while its fingerprint is the one the header records.
// False, with the memo untouched, when neither holds those bytes. Throws what the memo's
// replacement throws.
bool RebuildRecoveredText(fs::FileSystem& files, const RecoveryBaseFiles& where, const RecoveryLog& log,
                          MemoText& memo);

// The log's whole text in the header's units, in memory (for a text kept as a backup); empty
// when its base is gone.
std::optional<std::string> RecoveredTextBytes(fs::FileSystem& files, const RecoveryBaseFiles& where,
                                              const RecoveryLog& log);

}  // namespace noruteka
