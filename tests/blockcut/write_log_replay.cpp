// Reads the log that device-mapper's log-writes target keeps of every write to the disk under it, and
// lays chosen writes of it onto an image of that disk: the disk as it stood at a chosen moment of a run.
//
// write_log_replay list <log>
//     one line per entry, in the order the writes completed:
//     "<index> <flags> <sector> <sectors> <mark>", flags being F (flush), U (FUA: written through),
//     D (discard), M (a mark: its text ends the line), or - for a plain write
// write_log_replay apply <log> <image> <first> <last> [<skipped index>...]
//     writes entries first..last (counted from 0) onto image, leaving out the skipped ones; a discard
//     writes zeros, since what a discarded sector reads afterwards is not promised
//
// The log's layout: its first sector holds the header (magic, version, entry count, sector size);
// the entries follow from the next sector, each a sector of its own (sector, sector count, flags,
// data length, then a mark's text) followed by the written sectors themselves.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kMagic = 0x6A736677736872ULL;
constexpr std::uint64_t kFlush = 1, kFua = 2, kDiscard = 4, kMark = 8;

struct Entry {
  std::uint64_t sector = 0, sectors = 0, flags = 0, dataLength = 0;
  std::uint64_t dataOffset = 0;  // where the written sectors lie in the log
  std::string mark;
};

std::uint64_t Little64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* into = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = pread(fd, into, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool WriteAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
  const auto* from = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t put = pwrite(fd, from, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    size -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "write_log_replay: %s\n", why.c_str());
  std::exit(1);
}

// The entries of the log, and its sector size; a log that is not one, or is cut short, fails.
std::vector<Entry> ReadLog(int fd, std::uint64_t& sectorSize) {
  unsigned char header[28];
  if (!ReadAt(fd, header, sizeof header, 0)) Fail("the log has no header");
  if (Little64(header) != kMagic) Fail("the log's header has not the log-writes magic");
  const std::uint64_t count = Little64(header + 16);
  sectorSize = static_cast<std::uint64_t>(header[24]) | static_cast<std::uint64_t>(header[25]) << 8 |
               static_cast<std::uint64_t>(header[26]) << 16 | static_cast<std::uint64_t>(header[27]) << 24;
  if (sectorSize < 512 || sectorSize > 65536) Fail("the log's sector size is " + std::to_string(sectorSize));
  std::vector<Entry> entries;
  std::vector<unsigned char> sector(sectorSize);
  std::uint64_t at = sectorSize;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!ReadAt(fd, sector.data(), sectorSize, at)) Fail("the log ends at entry " + std::to_string(i));
    Entry entry;
    entry.sector = Little64(sector.data());
    entry.sectors = Little64(sector.data() + 8);
    entry.flags = Little64(sector.data() + 16);
    entry.dataLength = Little64(sector.data() + 24);
    if (entry.flags & kMark) {
      const std::size_t length = std::min<std::uint64_t>(entry.dataLength, sectorSize - 32);
      entry.mark.assign(reinterpret_cast<const char*>(sector.data() + 32), length);
      entry.mark.resize(std::strlen(entry.mark.c_str()));
    }
    at += sectorSize;
    entry.dataOffset = at;
    if (!(entry.flags & kDiscard)) at += entry.sectors * sectorSize;
    entries.push_back(entry);
  }
  return entries;
}

std::string FlagText(std::uint64_t flags) {
  std::string text;
  if (flags & kFlush) text += 'F';
  if (flags & kFua) text += 'U';
  if (flags & kDiscard) text += 'D';
  if (flags & kMark) text += 'M';
  return text.empty() ? "-" : text;
}

int List(int log) {
  std::uint64_t sectorSize = 0;
  const std::vector<Entry> entries = ReadLog(log, sectorSize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    std::printf("%zu %s %llu %llu%s%s\n", i, FlagText(entry.flags).c_str(),
                static_cast<unsigned long long>(entry.sector), static_cast<unsigned long long>(entry.sectors),
                entry.mark.empty() ? "" : " ", entry.mark.c_str());
  }
  return 0;
}

int Apply(int log, int image, std::uint64_t first, std::uint64_t last, const std::set<std::uint64_t>& skipped) {
  std::uint64_t sectorSize = 0;
  const std::vector<Entry> entries = ReadLog(log, sectorSize);
  if (last >= entries.size() && !entries.empty()) last = entries.size() - 1;
  std::vector<unsigned char> data;
  for (std::uint64_t i = first; i <= last && i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (skipped.count(i) || (entry.flags & kMark) || entry.sectors == 0) continue;
    data.assign(entry.sectors * sectorSize, 0);
    if (!(entry.flags & kDiscard) && !ReadAt(log, data.data(), data.size(), entry.dataOffset)) {
      Fail("the log ends inside entry " + std::to_string(i) + "'s data");
    }
    if (!WriteAt(image, data.data(), data.size(), entry.sector * sectorSize)) {
      Fail("cannot write entry " + std::to_string(i) + " to the image: " + std::strerror(errno));
    }
  }
  if (fsync(image) != 0) Fail(std::string("cannot flush the image: ") + std::strerror(errno));
  return 0;
}

std::uint64_t Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') Fail(std::string("not an entry number: ") + text);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "list" && argc == 3) {
    const int log = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (log < 0) Fail(std::string("cannot open ") + argv[2] + ": " + std::strerror(errno));
    return List(log);
  }
  if (command == "apply" && argc >= 6) {
    const int log = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (log < 0) Fail(std::string("cannot open ") + argv[2] + ": " + std::strerror(errno));
    const int image = open(argv[3], O_RDWR | O_CLOEXEC);
    if (image < 0) Fail(std::string("cannot open ") + argv[3] + ": " + std::strerror(errno));
    std::set<std::uint64_t> skipped;
    for (int i = 6; i < argc; ++i) skipped.insert(Number(argv[i]));
    return Apply(log, image, Number(argv[4]), Number(argv[5]), skipped);
  }
  std::fprintf(stderr,
               "usage: write_log_replay list <log>\n"
               "       write_log_replay apply <log> <image> <first> <last> [<skipped index>...]\n");
  return 2;
}
