// Whether a recovered text dropped some of the data file's text: the surviving base stretches, or a unit-by-unit walk.
#include "storage/recovery_dropped_text.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "storage/memo_file.h"
#include "storage/recovery_rebuild.h"

namespace noruteka {
namespace {

// A memo that only gathers the text read into it, as bytes of its units.
class GatheredText final : public MemoText {
public:
  explicit GatheredText(MemoUnits units) : units_(units) {}
  MemoUnits Units() const noexcept override { return units_; }
  void ReadText(const MemoTextSink& sink) const override {
    if (units_ == MemoUnits::Utf8) return sink(std::string_view(text_));
    sink(std::u16string_view(reinterpret_cast<const char16_t*>(text_.data()), text_.size() / 2));
  }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    return std::make_unique<Pieces>(*this, sizeHint);
  }
  const std::string& Text() const noexcept { return text_; }

private:
  class Pieces final : public MemoTextPieces {
  public:
    Pieces(GatheredText& into, std::uint64_t sizeHint) : into_(into) { text_.reserve(sizeHint); }
    void Append(MemoPiece piece) override { text_.append(BytesOf(piece)); }
    void Commit() override { into_.text_ = std::move(text_); }

  private:
    GatheredText& into_;
    std::string text_;
  };
  MemoUnits units_;
  std::string text_;
};

// Whether every unit of `part` stands, in order, in `whole` (unitBytes at a time).
bool StandsInOrder(std::string_view part, std::string_view whole, std::size_t unitBytes) noexcept {
  std::size_t at = 0;
  for (std::size_t i = 0; i + unitBytes <= whole.size() && at < part.size(); i += unitBytes) {
    if (whole.compare(i, unitBytes, part.substr(at, unitBytes)) == 0) at += unitBytes;
  }
  return at >= part.size();
}

}  // namespace

bool RecoveredTextDropsDataFileText(fs::FileSystem& files, const PathString& dataFile, const RecoveryLog& log,
                                    const MemoText& memo, const AnsiCodePage& codePage) {
  const RecoveryHeader& header = log.Header;
  if (!log.Copy && header.BaseIsDataFile && header.Version >= 2) {
    // The base is the data file's bytes: what survives of it is the base's stretches.
    // Every unit of it still there: nothing dropped, and nothing needs reading.
    const std::optional<RecoveryPieces> pieces = RecoveryPieces::Build(log, header.BaseUnits);
    std::uint64_t kept = 0;
    if (pieces) {
      for (const RecoveryPieces::Piece& piece : pieces->Pieces()) {
        if (piece.FromBase) kept += piece.Units;
      }
    }
    if (pieces && kept == header.BaseUnits) return false;
  }
  // Some of the base went (or the log is a copy): perhaps only to come back (emptied, then undone).
  try {
    GatheredText old(memo.Units());
    MemoFormat format;
    MemoDiskRecord record;
    record.CodePage = codePage;
    ReadMemoFile(files, old, format, record, dataFile);
    // The data file changed since that run read it: it is kept as a backup by that rule already.
    if (!record.DiskBytes || !header.DiskBytes || !(*record.DiskBytes == *header.DiskBytes)) return false;
    std::string now;
    memo.ReadText([&now](MemoPiece piece) { now.append(BytesOf(piece)); });
    return !StandsInOrder(old.Text(), now, BytesPerUnit(memo.Units()));
  } catch (...) {
    return true;
  }
}

}  // namespace noruteka
