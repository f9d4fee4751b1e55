// MemoDataFile: the load (or the recovery of an unsaved run), the save, and the recording of every edit in between.
#include "storage/memo_data_file.h"

#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <variant>

#include "base/errors.h"
#include "storage/memo_place.h"
#include "storage/recovery_file.h"
#include "storage/recovery_writer.h"

namespace noruteka {
namespace {

// A memo that is a string of its units' bytes: the data file's text read for a recovery that
// builds on it.
class BytesMemo final : public MemoText {
public:
  explicit BytesMemo(MemoUnits units) : units_(units) {}
  MemoUnits Units() const noexcept override { return units_; }
  void ReadText(const MemoTextSink& sink) const override { (void)sink; }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t /*sizeHint*/) override {
    return std::make_unique<Pieces>(bytes_);
  }
  std::string& Bytes() noexcept { return bytes_; }

private:
  class Pieces final : public MemoTextPieces {
  public:
    explicit Pieces(std::string& target) : target_(target) {}
    void Append(MemoPiece piece) override {
      std::visit([this](auto units) { text_.append(reinterpret_cast<const char*>(units.data()), UnitBytes(units)); },
                 piece);
    }
    void Commit() override { target_ = std::move(text_); }

  private:
    template <class View>
    static std::size_t UnitBytes(View units) noexcept {
      return units.size() * sizeof(typename View::value_type);
    }
    std::string& target_;
    std::string text_;
  };

  MemoUnits units_;
  std::string bytes_;
};

std::size_t BytesPerUnit(MemoUnits units) noexcept { return units == MemoUnits::Utf8 ? 1 : 2; }

// The size of the memo's text in bytes, read where it lies.
std::uint64_t TextSize(const MemoText& memo) {
  std::uint64_t size = 0;
  memo.ReadText([&size](MemoPiece piece) {
    std::visit([&size](auto units) { size += units.size() * sizeof(units[0]); }, piece);
  });
  return size;
}

// The memo's text as bytes of its units.
std::string TextBytes(const MemoText& memo) {
  std::string text;
  memo.ReadText([&text](MemoPiece piece) {
    std::visit(
        [&text](auto units) {
          text.append(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(units[0]));
        },
        piece);
  });
  return text;
}

// Bytes of a memo's units as the piece a replacement takes.
MemoPiece PieceOf(std::string_view bytes, MemoUnits units) noexcept {
  if (units == MemoUnits::Utf8) return bytes;
  return std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

// The data file's modification time, for the record (0 when it has none).
std::int64_t ModifiedTime(const PathString& fileName) noexcept {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(std::filesystem::path(fileName), error);
  if (error) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Keeps bytes of a recovery file that were not applied as "<recovery file>.YYYYMMDD-HHMMSS.bak",
// never over an earlier backup; silently not when that cannot be done.
void KeepRecoveryBackup(const PathString& recoveryPath, std::string_view bytes) noexcept {
  try {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char stamp[32] = "00000000-000000";
    if (local != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    for (int counter = 1; counter <= 100; ++counter) {
      // Appended rather than added to "-": GCC 12 warns of an overlap in the latter (-Wrestrict).
      std::string suffix = counter == 1 ? std::string() : "-";
      if (counter != 1) suffix += std::to_string(counter);
      const std::filesystem::path name(recoveryPath + PathFromAscii(".") + PathFromAscii(stamp) +
                                       PathFromAscii(suffix) + PathFromAscii(".bak"));
      if (std::filesystem::exists(name)) continue;
      std::ofstream out(name, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) std::filesystem::remove(name);
      return;
    }
  } catch (...) {
    // A backup that cannot be made is not made; the recovery file itself is replaced all the same.
  }
}

}  // namespace

PathString RecoveryPathFor(const PathString& fileName) {
  std::filesystem::path path(fileName);
  path.replace_filename(PathFromAscii(".") + path.filename().native() + PathFromAscii(".recovery"));
  return path.native();
}

MemoDataFile::MemoDataFile() = default;

MemoDataFile::~MemoDataFile() { Close(); }

void MemoDataFile::Load(MemoText& memo, MemoFormat& format, const PathString& fileName) {
  fileName_ = fileName;
  recoveryPath_ = RecoveryPathFor(fileName);
  RecoveryFileOpening opening = RecoveryFileOpening::Failed;
  std::unique_ptr<RecoveryFile> file = OpenRecoveryFile(recoveryPath_, opening);
  std::string log;
  if (file) {
    try {
      log = file->ReadAll();
    } catch (...) {
      // A log that cannot be read is neither applied nor written over.
      file.reset();
    }
  }
  bool recovered = false;
  std::exception_ptr loadError;
  if (!log.empty()) recovered = Recover(memo, format, log, fileName);
  log = std::string();
  if (!recovered) {
    try {
      ReadMemoFile(memo, format, disk_, fileName);
    } catch (...) {
      loadError = std::current_exception();
    }
  }
  memo_ = &memo;
  format_ = &format;
  if (file) {
    writer_ = std::make_unique<RecoveryWriter>(std::move(file));
    // A recovered text is not in the data file: the new log must hold all of it.
    StartLog(memo, format, !recovered);
  }
  // A recovery file that could not be made (its folder is made at the first close, say) is tried
  // once more at the first edit; one that another run holds is not.
  openAtFirstEdit_ = !writer_ && opening == RecoveryFileOpening::Failed;
  if (writer_ || openAtFirstEdit_) memo.WatchEdits([this](const MemoEdit& edit) { Record(edit); });
  if (loadError) std::rethrow_exception(loadError);
}

bool MemoDataFile::Recover(MemoText& memo, MemoFormat& format, const std::string& log, const PathString& fileName) {
  // The data file's text, for a log that builds on it: read as the earlier run read it, and
  // only while its bytes are still those that run's memo stood for.
  auto dataFileText = [&](const RecoveryHeader& header) -> std::optional<std::string> {
    try {
      BytesMemo base(header.Units);
      MemoFormat baseFormat = format;
      MemoDiskRecord baseDisk;
      baseDisk.CodePage = AnsiCodePage::Named(header.CodePage);
      ReadMemoFile(base, baseFormat, baseDisk, fileName);
      if (!baseDisk.DiskBytes || baseDisk.DiskBytes != header.DiskBytes) return std::nullopt;
      return std::move(base.Bytes());
    } catch (...) {
      return std::nullopt;
    }
  };
  std::optional<RecoveredText> recovered;
  try {
    recovered = ReadRecovery(log, dataFileText);
    if (recovered && recovered->Header.Units != memo.Units()) recovered.reset();
    if (recovered) {
      const std::unique_ptr<MemoTextPieces> text = memo.BeginReplace(recovered->Text.size());
      text->Append(PieceOf(recovered->Text, memo.Units()));
      text->Commit();
    }
  } catch (...) {
    recovered.reset();
  }
  if (!recovered || recovered->Damaged) KeepRecoveryBackup(recoveryPath_, log);
  if (!recovered) return false;
  const RecoveryHeader& header = recovered->Header;
  format.Encoding = header.Encoding;
  format.WriteBOM = header.WriteBom;
  try {
    disk_.CodePage = AnsiCodePage::Named(header.CodePage);
  } catch (...) {
    // The earlier run's code page is unknown here: this system's stays.
  }
  // The save keeps the data file as a backup unless its bytes are still those the earlier run's
  // memo stood for.
  disk_.DiskBytes = header.DiskBytes;
  return true;
}

// Starts the log afresh: the header, then a full copy of the text unless it may name the data
// file's bytes instead (a long text that stands for them exactly).
void MemoDataFile::StartLog(const MemoText& memo, const MemoFormat& format, bool mayNameDataFile) {
  memo_ = &memo;
  format_ = &format;
  unitBytes_ = BytesPerUnit(memo.Units());
  RecoveryHeader header;
  header.Units = memo.Units();
  header.Encoding = format.Encoding;
  header.WriteBom = format.WriteBOM;
  header.DiskBytes = disk_.DiskBytes;
  header.CodePage = disk_.CodePage.Name();
  std::string content;
  textBytes_ = TextSize(memo);
  header.Modified = ModifiedTime(fileName_);
  header.BaseIsDataFile = mayNameDataFile && disk_.DiskBytes && textBytes_ > kCopyLimitBytes;
  AppendRecoveryHeader(content, header);
  if (!header.BaseIsDataFile) AppendRecoveryCopy(content, TextBytes(memo));
  editBytes_ = 0;
  writer_->Replace(std::move(content));
}

void MemoDataFile::Record(const MemoEdit& edit) {
  if (openAtFirstEdit_) {
    openAtFirstEdit_ = false;
    MakeMemoFolder(fileName_);
    RecoveryFileOpening opening = RecoveryFileOpening::Failed;
    if (std::unique_ptr<RecoveryFile> file = OpenRecoveryFile(recoveryPath_, opening)) {
      writer_ = std::make_unique<RecoveryWriter>(std::move(file));
      // The text holds this edit already: the log starts from a full copy of it.
      StartLog(*memo_, *format_, false);
    }
    return;
  }
  if (!writer_) return;
  const std::string_view inserted = std::visit(
      [](auto units) {
        return std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(units[0]));
      },
      edit.Inserted);
  textBytes_ = textBytes_ - std::min(textBytes_, edit.Removed * unitBytes_) + inserted.size();
  editBytes_ += inserted.size() + 32;
  if (savedSinceEdit_ || editBytes_ > std::max(textBytes_, kLeastEditBytes)) {
    // The first edit after a save, or edits that outgrew the text: the log starts afresh from a
    // full copy, which holds this edit.
    savedSinceEdit_ = false;
    StartLog(*memo_, *format_, false);
    return;
  }
  record_.clear();
  AppendRecoveryEdit(record_, edit.Position, edit.Removed, inserted);
  writer_->Append(record_);
}

void MemoDataFile::Save(const MemoText& memo, const MemoFormat& format, const PathString& fileName) {
  WriteMemoFile(memo, format, disk_, fileName);
  // The edits so far are in the data file now; the next edit starts the log afresh.
  savedSinceEdit_ = true;
}

void MemoDataFile::Close() noexcept {
  if (!writer_) return;
  writer_->Finish(savedSinceEdit_);
  writer_.reset();
}

void MemoDataFile::WaitForRecovery() {
  if (writer_) writer_->WaitUntilWritten();
}

}  // namespace noruteka
