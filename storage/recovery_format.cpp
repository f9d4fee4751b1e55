// Writing and reading the recovery file's header and records, and rebuilding the text they describe.
#include "storage/recovery_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace noruteka {
namespace {

constexpr std::string_view kMagic = "NRTKRECV";
constexpr unsigned char kCopy = 1;
constexpr unsigned char kEdit = 2;
constexpr std::size_t kEditHead = 1 + 8 + 8;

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
                modified = 0, nameLength = 0, checksum = 0;
  std::string_view name;
  if (!in.Bytes(magic, kMagic.size()) || magic != kMagic || !in.Number(version, 4) || version != kRecoveryVersion ||
      !in.Number(units, 1) || !in.Number(base, 1) || !in.Number(encoding, 1) || !in.Number(writeBom, 1) ||
      !in.Number(hasDisk, 1) || !in.Number(size, 8) || !in.Number(hash, 8) || !in.Number(modified, 8) ||
      !in.Number(nameLength, 2) || !in.Bytes(name, nameLength)) {
    return std::nullopt;
  }
  const std::size_t checked = in.Used(file);
  if (!in.Number(checksum, 4) || checksum != Crc32(file.substr(0, checked))) return std::nullopt;
  if (units > 1 || base > 1 || encoding > 4 || writeBom > 1 || hasDisk > 1) return std::nullopt;
  RecoveryHeader header;
  header.Units = units == 0 ? MemoUnits::Utf8 : MemoUnits::Utf16;
  header.BaseIsDataFile = base == 1;
  if (encoding != 0) header.Encoding = static_cast<TextEncoding>(encoding - 1);
  header.WriteBom = writeBom == 1;
  if (hasDisk == 1) header.DiskBytes = BytesFingerprint{size, hash};
  header.Modified = static_cast<std::int64_t>(modified);
  header.CodePage.assign(name);
  if (header.BaseIsDataFile && !header.DiskBytes) return std::nullopt;
  headerSize = in.Used(file);
  return header;
}

// The text being rebuilt, with a gap at the place of the last edit: typing edits one place after
// another, so each edit moves only the bytes between it and the one before.
class GapText {
public:
  explicit GapText(std::string text) : bytes_(std::move(text)), gapStart_(bytes_.size()), gapEnd_(bytes_.size()) {}
  std::size_t Size() const noexcept { return bytes_.size() - (gapEnd_ - gapStart_); }
  void Replace(std::size_t at, std::size_t removed, std::string_view inserted) {
    MoveGapTo(at);
    gapEnd_ += removed;
    if (gapEnd_ - gapStart_ < inserted.size()) Widen(inserted.size());
    std::memcpy(bytes_.data() + gapStart_, inserted.data(), inserted.size());
    gapStart_ += inserted.size();
  }
  std::string Take() && {
    bytes_.erase(gapStart_, gapEnd_ - gapStart_);
    return std::move(bytes_);
  }

private:
  void MoveGapTo(std::size_t at) noexcept {
    char* data = bytes_.data();
    if (at < gapStart_) {
      const std::size_t moved = gapStart_ - at;
      std::memmove(data + gapEnd_ - moved, data + at, moved);
      gapStart_ = at;
      gapEnd_ -= moved;
    } else if (at > gapStart_) {
      const std::size_t moved = at - gapStart_;
      std::memmove(data + gapStart_, data + gapEnd_, moved);
      gapStart_ = at;
      gapEnd_ += moved;
    }
  }
  void Widen(std::size_t needed) {
    const std::size_t after = bytes_.size() - gapEnd_;
    const std::size_t grow = std::max(needed, bytes_.size() / 2 + 4096);
    bytes_.resize(bytes_.size() + grow);
    char* data = bytes_.data();
    std::memmove(data + bytes_.size() - after, data + gapEnd_, after);
    gapEnd_ = bytes_.size() - after;
  }

  std::string bytes_;
  std::size_t gapStart_;
  std::size_t gapEnd_;
};

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) noexcept {
  crc = ~crc;
  for (const char b : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void AppendRecoveryHeader(std::string& out, const RecoveryHeader& header) {
  const std::size_t start = out.size();
  out += kMagic;
  PutLittle(out, kRecoveryVersion, 4);
  PutU8(out, header.Units == MemoUnits::Utf8 ? 0 : 1);
  PutU8(out, header.BaseIsDataFile ? 1 : 0);
  PutU8(out, header.Encoding ? static_cast<unsigned>(*header.Encoding) + 1 : 0);
  PutU8(out, header.WriteBom ? 1 : 0);
  PutU8(out, header.DiskBytes ? 1 : 0);
  PutLittle(out, header.DiskBytes ? header.DiskBytes->Size : 0, 8);
  PutLittle(out, header.DiskBytes ? header.DiskBytes->Hash : 0, 8);
  PutLittle(out, static_cast<std::uint64_t>(header.Modified), 8);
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

std::optional<RecoveredText> ReadRecovery(
    std::string_view file, const std::function<std::optional<std::string>(const RecoveryHeader&)>& dataFileText) {
  std::size_t headerSize = 0;
  std::optional<RecoveryHeader> header = ReadHeader(file, headerSize);
  if (!header) return std::nullopt;
  const std::size_t unitBytes = header->Units == MemoUnits::Utf8 ? 1 : 2;
  Reader in(file.substr(headerSize));
  std::optional<GapText> text;
  if (header->BaseIsDataFile) {
    std::optional<std::string> base = dataFileText(*header);
    if (!base) return std::nullopt;
    text.emplace(std::move(*base));
  }
  RecoveredText result;
  for (;;) {
    std::uint64_t length = 0, checksum = 0;
    std::string_view body;
    if (!in.Number(length, 4)) {
      // Nothing left is the clean end; a few bytes short of a record's head are a torn tail.
      result.Damaged = in.Left() > 0;
      break;
    }
    if (!in.Number(checksum, 4) || length == 0 || !in.Bytes(body, length) || checksum != Crc32(body)) {
      result.Damaged = true;
      break;
    }
    const auto kind = static_cast<unsigned char>(body[0]);
    body.remove_prefix(1);
    if (kind == kCopy && body.size() % unitBytes == 0) {
      text.emplace(std::string(body));
    } else if (kind == kEdit && text && body.size() >= kEditHead - 1) {  // the kind byte is off already
      Reader edit(body);
      std::uint64_t position = 0, removed = 0;
      edit.Number(position, 8);
      edit.Number(removed, 8);
      const std::string_view inserted = body.substr(16);
      const std::uint64_t units = text->Size() / unitBytes;
      if (position > units || removed > units - position || inserted.size() % unitBytes != 0) {
        result.Damaged = true;
        break;
      }
      text->Replace(static_cast<std::size_t>(position * unitBytes), static_cast<std::size_t>(removed * unitBytes),
                    inserted);
    } else {
      result.Damaged = true;
      break;
    }
    ++result.Records;
  }
  if (!text) return std::nullopt;
  result.Text = std::move(*text).Take();
  result.Header = std::move(*header);
  return result;
}

}  // namespace noruteka
