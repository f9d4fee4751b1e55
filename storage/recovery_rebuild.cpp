// Rebuilding a recovery log's text: a table of pieces over the base, streamed into the memo, or rebuilt in memory.
#include "storage/recovery_rebuild.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <variant>

#include "storage/memo_file.h"
#include "text/text_codec.h"

namespace noruteka {
namespace {

// Bytes of a memo's units as the piece a replacement takes.
MemoPiece PieceOf(std::string_view bytes, MemoUnits units) noexcept {
  if (units == MemoUnits::Utf8) return bytes;
  return std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

// Appends bytes of a memo's units to a replacement. A log's records lie at any byte, so UTF-16
// that does not start on a unit's boundary in memory is copied to one first.
void AppendUnits(MemoTextPieces& text, std::string_view bytes, MemoUnits units) {
  if (bytes.empty()) return;
  if (units == MemoUnits::Utf16 && reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(char16_t) != 0) {
    std::u16string aligned(bytes.size() / 2, u'\0');
    std::memcpy(aligned.data(), bytes.data(), aligned.size() * 2);
    text.Append(std::u16string_view(aligned));
    return;
  }
  text.Append(PieceOf(bytes, units));
}

// A memo that stands for nothing but hands each piece of a load to a function: the base of a log,
// read as the data file is read, on its way through the pieces.
class BaseReader final : public MemoText {
public:
  BaseReader(MemoUnits units, std::function<void(std::string_view bytes)> take)
      : units_(units), take_(std::move(take)) {}
  MemoUnits Units() const noexcept override { return units_; }
  void ReadText(const MemoTextSink& /*sink*/) const override {}
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t /*sizeHint*/) override {
    return std::make_unique<Pieces>(take_);
  }

private:
  class Pieces final : public MemoTextPieces {
  public:
    explicit Pieces(const std::function<void(std::string_view bytes)>& take) : take_(take) {}
    void Append(MemoPiece piece) override { take_(BytesOf(piece)); }
    void Commit() override {}

  private:
    const std::function<void(std::string_view bytes)>& take_;
  };

  MemoUnits units_;
  std::function<void(std::string_view bytes)> take_;
};

// Reads the data file's bytes at path as the log's earlier run read them, each piece of its text
// to take; false unless they are the bytes the header records.
bool ReadBase(fs::FileSystem& files, const PathString& path, const RecoveryHeader& header,
              const std::function<void(std::string_view bytes)>& take) {
  const fs::FileStatus status = files.Status(path);
  if (status.Type != fs::Kind::Regular || status.Size != header.DiskBytes->Size) return false;
  try {
    BaseReader base(header.Units, take);
    MemoFormat format;
    MemoDiskRecord disk;
    disk.CodePage = AnsiCodePage::Named(header.CodePage);
    ReadMemoFile(files, base, format, disk, path);
    return disk.DiskBytes && *disk.DiskBytes == *header.DiskBytes;
  } catch (...) {
    // Unreadable, undecodable, or a code page this system lacks: not the base.
    return false;
  }
}

std::string ConvertUnits(const std::string& bytes, MemoUnits from, MemoUnits to) {
  if (from == to) return bytes;
  if (from == MemoUnits::Utf8) {
    const std::u16string units = MemoUtf8ToUtf16(bytes);
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  }
  std::string utf8;
  AppendMemoUtf8(utf8, std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
  return utf8;
}

void ReplaceWhole(MemoText& memo, std::string_view bytes) {
  const std::unique_ptr<MemoTextPieces> text = memo.BeginReplace(bytes.size());
  AppendUnits(*text, bytes, memo.Units());
  text->Commit();
}

}  // namespace

// ---- The pieces ---------------------------------------------------------------------------------------------------

RecoveryPieces::RecoveryPieces(std::uint64_t baseUnits, std::size_t unitBytes)
    : unitBytes_(unitBytes), units_(baseUnits) {
  if (baseUnits > 0) pieces_.push_back(Piece{true, 0, baseUnits, {}});
}

std::optional<RecoveryPieces> RecoveryPieces::Build(const RecoveryLog& log, std::uint64_t baseUnits) {
  RecoveryPieces table(baseUnits, BytesPerUnit(log.Header.Units));
  for (const RecoveryEdit& edit : log.Edits) {
    if (!table.Apply(edit) || table.pieces_.size() > kMostPieces) return std::nullopt;
  }
  return table;
}

std::size_t RecoveryPieces::SplitAt(std::uint64_t position) {
  std::size_t i = std::min(fingerIndex_, pieces_.size());
  std::uint64_t start = i == fingerIndex_ ? fingerStart_ : 0;
  if (i != fingerIndex_) i = 0;
  while (i > 0 && start > position) start -= pieces_[--i].Units;
  while (i < pieces_.size() && start + pieces_[i].Units <= position) start += pieces_[i++].Units;
  if (i < pieces_.size() && position > start) {
    // Inside piece i: it becomes two.
    Piece& piece = pieces_[i];
    const std::uint64_t head = position - start;
    Piece tail;
    tail.FromBase = piece.FromBase;
    tail.Units = piece.Units - head;
    if (piece.FromBase) {
      tail.BaseStart = piece.BaseStart + head;
    } else {
      tail.Inserted = piece.Inserted.substr(static_cast<std::size_t>(head) * unitBytes_);
      piece.Inserted.resize(static_cast<std::size_t>(head) * unitBytes_);
    }
    piece.Units = head;
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
    ++i;
    start = position;
  }
  fingerIndex_ = i;
  fingerStart_ = start;
  return i;
}

bool RecoveryPieces::Apply(const RecoveryEdit& edit) {
  if (edit.Position > units_ || edit.Removed > units_ - edit.Position) return false;
  const std::uint64_t inserted = edit.Inserted.size() / unitBytes_;
  std::size_t at = SplitAt(edit.Position);
  if (edit.Removed > 0) {
    const std::size_t end = SplitAt(edit.Position + edit.Removed);
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(at),
                  pieces_.begin() + static_cast<std::ptrdiff_t>(end));
    fingerIndex_ = at;
    fingerStart_ = edit.Position;
  }
  if (inserted > 0) {
    if (at > 0 && !pieces_[at - 1].FromBase) {
      // Typing on where the last insertion ended.
      pieces_[at - 1].Inserted.append(edit.Inserted);
      pieces_[at - 1].Units += inserted;
      fingerStart_ = edit.Position + inserted;
    } else if (at < pieces_.size() && !pieces_[at].FromBase) {
      pieces_[at].Inserted.insert(0, edit.Inserted);
      pieces_[at].Units += inserted;
    } else {
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(at),
                     Piece{false, 0, inserted, std::string(edit.Inserted)});
    }
  }
  units_ = units_ - edit.Removed + inserted;
  return true;
}

// ---- The stream ---------------------------------------------------------------------------------------------------

RecoveryStream::RecoveryStream(const RecoveryPieces& pieces, std::size_t unitBytes, Sink sink)
    : pieces_(pieces.Pieces()), unitBytes_(unitBytes), sink_(std::move(sink)) {}

void RecoveryStream::Base(std::string_view bytes) {
  const std::uint64_t chunkStart = baseAt_;
  const std::uint64_t chunkEnd = baseAt_ + bytes.size() / unitBytes_;
  while (next_ < pieces_.size()) {
    const RecoveryPieces::Piece& piece = pieces_[next_];
    if (!piece.FromBase) {
      sink_(piece.Inserted);
      ++next_;
      continue;
    }
    // The pieces of the base come in the base's order: what one needs is never behind the chunk.
    const std::uint64_t needed = piece.BaseStart + pieceDone_;
    if (needed >= chunkEnd) break;
    const std::uint64_t take = std::min(piece.Units - pieceDone_, chunkEnd - needed);
    sink_(bytes.substr(static_cast<std::size_t>((needed - chunkStart) * unitBytes_),
                       static_cast<std::size_t>(take * unitBytes_)));
    pieceDone_ += take;
    if (pieceDone_ == piece.Units) {
      ++next_;
      pieceDone_ = 0;
    }
  }
  baseAt_ = chunkEnd;
}

bool RecoveryStream::Finish(std::uint64_t baseUnits) {
  for (; next_ < pieces_.size(); ++next_) {
    if (pieces_[next_].FromBase) return false;
    sink_(pieces_[next_].Inserted);
  }
  return baseAt_ == baseUnits;
}

// ---- The rebuild --------------------------------------------------------------------------------------------------

std::optional<std::string> RecoveredTextBytes(fs::FileSystem& files, const RecoveryBaseFiles& where,
                                              const RecoveryLog& log) {
  std::string text;
  if (log.Copy) {
    text.assign(*log.Copy);
  } else {
    bool found = false;
    for (const PathString* path : {&where.BaseFile, &where.DataFile}) {
      text.clear();
      found = ReadBase(files, *path, log.Header, [&](std::string_view bytes) { text.append(bytes); });
      if (found) break;
    }
    if (!found) return std::nullopt;
  }
  ApplyRecoveryEdits(log, text);
  return text;
}

bool RebuildRecoveredText(fs::FileSystem& files, const RecoveryBaseFiles& where, const RecoveryLog& log,
                          MemoText& memo) {
  const MemoUnits units = log.Header.Units;
  const std::size_t unitBytes = BytesPerUnit(units);
  if (units == memo.Units()) {
    // Streamed: the base's bytes pass through the pieces into the memo, never held whole.
    const std::optional<std::uint64_t> baseUnits =
        log.Copy ? std::optional<std::uint64_t>(log.Copy->size() / unitBytes)
                 : (log.Header.Version >= 2 ? std::optional<std::uint64_t>(log.Header.BaseUnits) : std::nullopt);
    const std::optional<RecoveryPieces> pieces =
        baseUnits ? RecoveryPieces::Build(log, *baseUnits) : std::optional<RecoveryPieces>();
    if (pieces) {
      auto stream = [&](const std::function<bool(RecoveryStream&)>& base) {
        // Sized for the whole text, the edits' too: a memo that had to grow near the end would
        // copy all of it once more.
        const std::unique_ptr<MemoTextPieces> text = memo.BeginReplace(pieces->Units() * unitBytes);
        RecoveryStream out(*pieces, unitBytes, [&](std::string_view bytes) { AppendUnits(*text, bytes, units); });
        if (!base(out) || !out.Finish(*baseUnits)) return false;
        text->Commit();
        return true;
      };
      if (log.Copy) {
        return stream([&](RecoveryStream& out) {
          out.Base(*log.Copy);
          return true;
        });
      }
      for (const PathString* path : {&where.BaseFile, &where.DataFile}) {
        if (stream([&](RecoveryStream& out) {
              return ReadBase(files, *path, log.Header, [&](std::string_view bytes) { out.Base(bytes); });
            })) {
          return true;
        }
      }
      return false;
    }
  }
  // Edits scattered into too many pieces, a base of unknown length, or the other system's units.
  std::optional<std::string> text = RecoveredTextBytes(files, where, log);
  if (!text) return false;
  ReplaceWhole(memo, ConvertUnits(*text, units, memo.Units()));
  return true;
}

}  // namespace noruteka
