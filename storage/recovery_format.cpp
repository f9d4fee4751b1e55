// Writing and reading the recovery file's header and records, and rebuilding the text they describe.
#include "storage/recovery_format.h"

#include <array>
#include <cstring>
#include <utility>

#include "storage/gap_text.h"
#include "text/encoding_table.h"

namespace noruteka {
namespace {

constexpr std::string_view kMagic = "NRTKRECV";
constexpr unsigned char kCopy = 1;
constexpr unsigned char kEdit = 2;
constexpr unsigned char kSaveMark = 3;
constexpr std::size_t kEditHead = 8 + 8;  // after the kind byte
constexpr std::size_t kSaveMarkBody = 8 + 8;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() noexcept {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

void PutU8(std::string& out, unsigned value) { out += static_cast<char>(value & 0xFF); }
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) PutU8(out, static_cast<unsigned>(value >> (8 * i)));
}

// Reads little-endian numbers and bytes from the front of a view; every read says whether the
// bytes were there.
class Reader {
public:
  explicit Reader(std::string_view bytes) noexcept : bytes_(bytes) {}
  bool Number(std::uint64_t& value, int size) noexcept {
    if (bytes_.size() < static_cast<std::size_t>(size)) return false;
    value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(static_cast<std::size_t>(size));
    return true;
  }
  bool Bytes(std::string_view& value, std::uint64_t size) noexcept {
    if (bytes_.size() < size) return false;
    value = bytes_.substr(0, static_cast<std::size_t>(size));
    bytes_.remove_prefix(static_cast<std::size_t>(size));
    return true;
  }
  std::size_t Used(std::string_view whole) const noexcept { return whole.size() - bytes_.size(); }
  std::size_t Left() const noexcept { return bytes_.size(); }

private:
  std::string_view bytes_;
};

std::optional<RecoveryHeader> ReadHeader(std::string_view file, std::size_t& headerSize) {
  Reader in(file);
  std::string_view magic;
  std::uint64_t version = 0, units = 0, base = 0, encoding = 0, writeBom = 0, hasDisk = 0, size = 0, hash = 0,
                baseUnits = 0, nameLength = 0, checksum = 0;
  std::string_view name;
  if (!in.Bytes(magic, kMagic.size()) || magic != kMagic || !in.Number(version, 4) ||
      (version != 1 && version != kRecoveryVersion) || !in.Number(units, 1) || !in.Number(base, 1) ||
      !in.Number(encoding, 1) || !in.Number(writeBom, 1) || !in.Number(hasDisk, 1) || !in.Number(size, 8) ||
      !in.Number(hash, 8) || !in.Number(baseUnits, 8) || !in.Number(nameLength, 2) || !in.Bytes(name, nameLength)) {
    return std::nullopt;
  }
  const std::size_t checked = in.Used(file);
  if (!in.Number(checksum, 4) || checksum != Crc32(file.substr(0, checked))) return std::nullopt;
  const EncodingRules* named = encoding != 0 ? RulesOfStoredCode(static_cast<std::uint8_t>(encoding)) : nullptr;
  if (units > 1 || base > 1 || (encoding != 0 && named == nullptr) || writeBom > 1 || hasDisk > 1) return std::nullopt;
  RecoveryHeader header;
  header.Version = static_cast<std::uint32_t>(version);
  header.Units = units == 0 ? MemoUnits::Utf8 : MemoUnits::Utf16;
  header.BaseIsDataFile = base == 1;
  if (named != nullptr) header.Encoding = named->Encoding;
  header.WriteBom = writeBom == 1;
  if (hasDisk == 1) header.DiskBytes = BytesFingerprint{size, hash};
  // Version 1 kept the data file's time there, which says nothing of the text's length.
  header.BaseUnits = version == 1 ? 0 : baseUnits;
  header.CodePage.assign(name);
  if (header.BaseIsDataFile && !header.DiskBytes) return std::nullopt;
  headerSize = in.Used(file);
  return header;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) noexcept {
  crc = ~crc;
  for (const char b : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void AppendRecoveryHeader(std::string& out, const RecoveryHeader& header) {
  const std::size_t start = out.size();
  out += kMagic;
  PutLittle(out, header.Version, 4);
  PutU8(out, header.Units == MemoUnits::Utf8 ? 0 : 1);
  PutU8(out, header.BaseIsDataFile ? 1 : 0);
  PutU8(out, header.Encoding ? RulesOf(*header.Encoding).StoredCode : 0);
  PutU8(out, header.WriteBom ? 1 : 0);
  PutU8(out, header.DiskBytes ? 1 : 0);
  PutLittle(out, header.DiskBytes ? header.DiskBytes->Size : 0, 8);
  PutLittle(out, header.DiskBytes ? header.DiskBytes->Hash : 0, 8);
  PutLittle(out, header.BaseUnits, 8);
  const std::string_view name = std::string_view(header.CodePage).substr(0, 0xFFFF);
  PutLittle(out, name.size(), 2);
  out += name;
  PutLittle(out, Crc32(std::string_view(out).substr(start)), 4);
}

namespace {

// Appends a record whose body is kind, head (the edit's numbers) and text.
void AppendRecord(std::string& out, unsigned char kind, std::string_view head, std::string_view text) {
  const std::string_view kindByte(reinterpret_cast<const char*>(&kind), 1);
  PutLittle(out, 1 + head.size() + text.size(), 4);
  PutLittle(out, Crc32(text, Crc32(head, Crc32(kindByte))), 4);
  out += kindByte;
  out += head;
  out += text;
}

}  // namespace

void AppendRecoveryCopy(std::string& out, std::string_view text) { AppendRecord(out, kCopy, {}, text); }

void AppendRecoveryEdit(std::string& out, std::uint64_t position, std::uint64_t removed, std::string_view inserted) {
  std::string head;
  PutLittle(head, position, 8);
  PutLittle(head, removed, 8);
  AppendRecord(out, kEdit, head, inserted);
}

void AppendRecoverySaveMark(std::string& out, const BytesFingerprint& saved) {
  std::string body;
  PutLittle(body, saved.Size, 8);
  PutLittle(body, saved.Hash, 8);
  AppendRecord(out, kSaveMark, body, {});
}

namespace {

// What the reader found where a record may start.
enum class RecordRead { Read, CleanEnd, Damaged };

// The next record's kind and body (after its kind byte), its length and checksum checked.
RecordRead ReadRecord(Reader& in, unsigned char& kind, std::string_view& body) {
  std::uint64_t length = 0, checksum = 0;
  if (!in.Number(length, 4)) {
    // Nothing left is the clean end; a few bytes short of a record's head are a torn tail.
    return in.Left() > 0 ? RecordRead::Damaged : RecordRead::CleanEnd;
  }
  if (!in.Number(checksum, 4) || length == 0 || !in.Bytes(body, length) || checksum != Crc32(body)) {
    return RecordRead::Damaged;
  }
  kind = static_cast<unsigned char>(body[0]);
  body.remove_prefix(1);
  return RecordRead::Read;
}

// The record's meaning added to the log, when it fits the log so far: a copy of whole units, an
// edit inside the text's known length (units, which it updates) after a copy or over the data
// file, a save mark of its own size. False for anything else.
bool TakeRecord(RecoveryLog& log, unsigned char kind, std::string_view body, std::optional<std::uint64_t>& units) {
  const std::size_t unitBytes = BytesPerUnit(log.Header.Units);
  if (kind == kCopy && body.size() % unitBytes == 0) {
    log.Copy = body;
    log.Edits.clear();
    units = body.size() / unitBytes;
    return true;
  }
  if (kind == kEdit && (log.Copy || log.Header.BaseIsDataFile) && body.size() >= kEditHead) {
    Reader edit(body);
    RecoveryEdit record;
    edit.Number(record.Position, 8);
    edit.Number(record.Removed, 8);
    record.Inserted = body.substr(kEditHead);
    if (record.Inserted.size() % unitBytes != 0) return false;
    if (units) {
      if (record.Position > *units || record.Removed > *units - record.Position) return false;
      *units = *units - record.Removed + record.Inserted.size() / unitBytes;
    }
    log.Edits.push_back(record);
    return true;
  }
  if (kind == kSaveMark && body.size() == kSaveMarkBody) {
    Reader mark(body);
    BytesFingerprint saved;
    mark.Number(saved.Size, 8);
    mark.Number(saved.Hash, 8);
    log.SaveMark = saved;
    return true;
  }
  return false;
}

}  // namespace

std::optional<RecoveryLog> ParseRecoveryLog(std::string_view file) {
  std::size_t headerSize = 0;
  std::optional<RecoveryHeader> header = ReadHeader(file, headerSize);
  if (!header) return std::nullopt;
  RecoveryLog log;
  log.Header = std::move(*header);
  // The text's length in units as the records change it, where it is known: from a copy, or the
  // base's recorded length.
  std::optional<std::uint64_t> units;
  if (log.Header.BaseIsDataFile && log.Header.Version >= 2) units = log.Header.BaseUnits;
  Reader in(file.substr(headerSize));
  log.ValidBytes = headerSize;
  for (;;) {
    unsigned char kind = 0;
    std::string_view body;
    const RecordRead read = ReadRecord(in, kind, body);
    if (read != RecordRead::Read || !TakeRecord(log, kind, body, units)) {
      log.Damaged = read != RecordRead::CleanEnd;
      break;
    }
    // A save mark stands only as the last record: any record after it is an edit since.
    if (kind != kSaveMark) log.SaveMark.reset();
    ++log.Records;
    log.ValidBytes = file.size() - in.Left();
  }
  if (!log.Copy && !log.Header.BaseIsDataFile) return std::nullopt;
  return log;
}

std::size_t ApplyRecoveryEdits(const RecoveryLog& log, std::string& text) {
  const std::size_t unitBytes = BytesPerUnit(log.Header.Units);
  GapText gap(std::move(text));
  std::size_t applied = 0;
  for (const RecoveryEdit& edit : log.Edits) {
    const std::uint64_t units = gap.Size() / unitBytes;
    if (edit.Position > units || edit.Removed > units - edit.Position) break;
    gap.Replace(static_cast<std::size_t>(edit.Position * unitBytes), static_cast<std::size_t>(edit.Removed * unitBytes),
                edit.Inserted);
    ++applied;
  }
  text = std::move(gap).Take();
  return applied;
}

}  // namespace noruteka
