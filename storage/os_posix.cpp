// The operating-system side of storage on Linux: files, OFD locks, the atomic replace, the locale's charset, iconv.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "storage/os_file.h"
#include "storage/posix_io.h"
#include "storage/posix_path.h"
#include "text/path_message.h"
#include "text/text_codec.h"

namespace noruteka::os {
namespace {

std::u16string Utf16(std::string_view utf8) { return DecodeUtf8Lenient(utf8).Text; }

std::u16string Reason(int error) { return Utf16(std::generic_category().message(error)); }

std::u16string Quoted(const PathString& path) {
  std::u16string quoted(1, u'"');
  quoted += PathForMessage(path);
  quoted += u'"';
  return quoted;
}

// Owns a file descriptor.
class Descriptor {
public:
  Descriptor() noexcept = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  // Closes now; returns the error of close (0 when it succeeded).
  int Close() noexcept {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

private:
  int fd_ = -1;
};

// Owns an iconv conversion.
class Converter {
public:
  Converter(const std::string& to, const std::string& from, const std::string& codePage)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw EEncodingError(u"The code page \"" + Utf16(codePage) + u"\" is not known to this system");
    }
  }
  ~Converter() { ::iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const noexcept { return cd_; }

private:
  iconv_t cd_;
};

const char* NativeUtf16() noexcept { return std::endian::native == std::endian::big ? "UTF-16BE" : "UTF-16LE"; }

// The iconv loop: converts what is left of the input into out from `used` on, doubling out while
// iconv asks for room, and moves used past what it wrote. Null input asks a stateful conversion
// for what it still owes. True when all the input was converted; false when iconv stopped for
// another reason, given in errno (EILSEQ, EINVAL), with in at the byte it stopped at.
template <class Text>
bool ConvertGrowing(iconv_t cd, char** in, std::size_t* inLeft, Text& out, std::size_t& used) {
  constexpr std::size_t kUnit = sizeof(typename Text::value_type);
  for (;;) {
    char* outPtr = reinterpret_cast<char*>(out.data() + used);
    std::size_t outLeft = (out.size() - used) * kUnit;
    const std::size_t result = ::iconv(cd, in, inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft / kUnit;
    if (result != static_cast<std::size_t>(-1)) return true;
    if (errno != E2BIG) return false;
    out.resize(out.size() * 2);
  }
}

// Takes an OFD lock on the whole file. Returns 0, or the errno of a conflict (EAGAIN/EACCES).
// A file system without locks is read or written without one.
int LockWholeFile(int fd, short type) noexcept {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (::fcntl(fd, F_OFD_SETLK, &lock) == -1) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return errno;
    return 0;
  }
  return 0;
}

// Reads from offset `at` until `into` is full or the file ends; returns how many bytes, or -errno.
ssize_t ReadFull(int fd, std::span<char> into, off_t at) noexcept {
  std::size_t used = 0;
  while (used < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + used, into.size() - used, at + static_cast<off_t>(used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(used);
}

// The size of the pieces a file is read and copied in.
constexpr std::size_t kPieceBytes = 1 << 20;

// Whether name is one of the temporary files Replace creates for target: "<target>.XXXXXX.tmp".
bool IsTemporaryNameOf(const std::string& name, const std::string& targetBase) {
  return name.size() == targetBase.size() + 11 && name.starts_with(targetBase + ".") && name.ends_with(".tmp");
}

// Removes temporary files that a save killed part-way left beside the target. A save in
// progress holds a lock on its temporary file, so only abandoned ones can be locked here.
void RemoveAbandonedTemporaryFiles(const std::string& directory, const std::string& targetBase) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryNameOf(entry->d_name, targetBase)) abandoned.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : abandoned) {
    const std::string path = directory + "/" + name;
    Descriptor fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.Get(), F_OFD_SETLK, &lock) == 0) ::unlink(path.c_str());
  }
}

// The permission bits a newly created file gets: 0666 less the process's umask.
mode_t NewFileMode() {
  mode_t mask = 0;
  bool found = false;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        found = true;
        break;
      }
    }
    std::fclose(status);
  }
  if (!found) {
    mask = ::umask(0);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

}  // namespace

// ---- Code pages ------------------------------------------------------------------------------

std::string SystemCodePageName() {
  // The user's locale from the environment, without touching the process's global locale.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "UTF-8";
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  std::string name = codeset != nullptr ? codeset : "";
  ::freelocale(locale);
  // The C and POSIX locales report ASCII; they count as UTF-8 so no typed character is lost.
  if (name.empty() || name == "ANSI_X3.4-1968") return "UTF-8";
  return name;
}

// iconv's name of the memo's units.
const char* UnitsName(MemoUnits units) noexcept { return units == MemoUnits::Utf8 ? "UTF-8" : NativeUtf16(); }

struct CodePageDecoder::State {
  State(const std::string& codePage, MemoUnits units) : Conversion(UnitsName(units), codePage, codePage) {}
  Converter Conversion;
};

CodePageDecoder::CodePageDecoder(const std::string& codePage, MemoUnits units)
    : state_(std::make_unique<State>(codePage, units)) {}

CodePageDecoder::~CodePageDecoder() = default;

namespace {

// U+FFFD in the units of out.
void AppendReplacement(std::u16string& out, std::size_t& used) {
  if (used == out.size()) out.resize(out.size() * 2);
  out[used++] = kReplacementCharacter;
}
void AppendReplacement(std::string& out, std::size_t& used) {
  if (used + 3 > out.size()) out.resize(out.size() * 2 + 3);
  for (const char byte : std::string_view("\xEF\xBF\xBD")) out[used++] = byte;
}

template <class Text>
std::size_t DecodeCodePage(iconv_t cd, std::string_view bytes, bool last, Text& out, bool& lossy) {
  std::size_t used = out.size();
  // A byte of a code page becomes at most three bytes of UTF-8.
  out.resize(used + (sizeof(typename Text::value_type) == 1 ? 3 : 1) * bytes.size() + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    if (ConvertGrowing(cd, &in, &inLeft, out, used)) break;
    if (errno == EILSEQ) {
      // A byte that starts no character of the code page.
      AppendReplacement(out, used);
      lossy = true;
      ++in;
      --inLeft;
    } else if (!last) {
      // EINVAL: the piece ends inside a character; the caller hands its bytes again.
      break;
    } else {
      // EINVAL at the very end: the bytes end inside a character.
      AppendReplacement(out, used);
      lossy = true;
      inLeft = 0;
    }
  }
  // After the last piece a stateful code page may still have something to emit.
  if (last) ConvertGrowing(cd, nullptr, nullptr, out, used);
  out.resize(used);
  return bytes.size() - inLeft;
}

// The iconv loop of an encoder: a character the code page lacks and iconv knows no substitute
// for becomes the default "?", and the conversion goes on after it.
void EncodeCodePage(iconv_t cd, char* in, std::size_t inLeft, bool utf8, std::string& out) {
  std::size_t used = out.size();
  out.resize(used + inLeft + 16);
  while (inLeft > 0 && !ConvertGrowing(cd, &in, &inLeft, out, used)) {
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = '?';
    std::size_t skip = 2;
    if (utf8) {
      const Utf8Lead lead = Utf8LeadOf(static_cast<unsigned char>(*in));
      skip = lead.Length == 0 ? 1 : lead.Length;
    } else {
      char16_t unit;
      std::memcpy(&unit, in, 2);
      if (IsHighSurrogate(unit) && inLeft >= 4) skip = 4;
    }
    in += std::min(skip, inLeft);
    inLeft -= std::min(skip, inLeft);
  }
  out.resize(used);
}

}  // namespace

std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::u16string& out, bool& lossy) {
  return DecodeCodePage(state_->Conversion.Get(), bytes, last, out, lossy);
}

std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::string& out, bool& lossy) {
  return DecodeCodePage(state_->Conversion.Get(), bytes, last, out, lossy);
}

struct CodePageEncoder::State {
  State(const std::string& codePage, MemoUnits units)
      : Conversion(codePage + "//TRANSLIT", UnitsName(units), codePage) {}
  Converter Conversion;
};

CodePageEncoder::CodePageEncoder(const std::string& codePage, MemoUnits units)
    : state_(std::make_unique<State>(codePage, units)) {}

CodePageEncoder::~CodePageEncoder() = default;

void CodePageEncoder::Encode(std::u16string_view text, std::string& out) {
  EncodeCodePage(state_->Conversion.Get(), const_cast<char*>(reinterpret_cast<const char*>(text.data())),
                 text.size() * 2, false, out);
}

void CodePageEncoder::Encode(std::string_view utf8, std::string& out) {
  EncodeCodePage(state_->Conversion.Get(), const_cast<char*>(utf8.data()), utf8.size(), true, out);
}

void CodePageEncoder::Finish(std::string& out) {
  std::size_t used = out.size();
  out.resize(used + 64);  // a shift sequence is a few bytes
  ConvertGrowing(state_->Conversion.Get(), nullptr, nullptr, out, used);
  out.resize(used);
}

// ---- Reading ---------------------------------------------------------------------------------

struct FileReader::State {
  PathString Name;
  Descriptor Fd;
  std::uint64_t Size = 0;
  off_t Offset = 0;
};

FileReader::FileReader(const PathString& fileName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Name = fileName;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  s.Fd = Descriptor(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!s.Fd.Valid()) {
    throw EFOpenError(u"Cannot open " + Quoted(fileName) + u": " + Reason(errno));
  }
  struct stat status {};
  if (::fstat(s.Fd.Get(), &status) != 0) {
    throw EFOpenError(u"Cannot open " + Quoted(fileName) + u": " + Reason(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    throw EFOpenError(u"Cannot open " + Quoted(fileName) + u": " +
                      (S_ISDIR(status.st_mode) ? Reason(EISDIR) : u"not a regular file"));
  }
  if (LockWholeFile(s.Fd.Get(), F_RDLCK) != 0) {
    throw EFOpenError(u"Cannot open " + Quoted(fileName) + u": another process is writing it");
  }
  s.Size = static_cast<std::uint64_t>(status.st_size);
}

FileReader::~FileReader() = default;

std::uint64_t FileReader::Size() const noexcept { return state_->Size; }

std::size_t FileReader::Read(std::span<char> into) {
  State& s = *state_;
  const ssize_t n = ReadFull(s.Fd.Get(), into, s.Offset);
  if (n < 0) throw EReadError(u"Cannot read " + Quoted(s.Name) + u": " + Reason(static_cast<int>(-n)));
  s.Offset += n;
  return static_cast<std::size_t>(n);
}

// ---- Replacing -------------------------------------------------------------------------------

struct FileReplacement::State {
  PathString Target;
  std::string Directory;
  bool Exists = false;
  struct stat Status {};
  Descriptor TargetFd;  // the existing file, holding the exclusive lock
  std::string TempPath;
  Descriptor TempFd;      // the temporary file while it is written
  bool TempLive = false;  // the temporary file exists and must be removed
  // Creates the temporary file on first use.
  int Temporary();
};

FileReplacement::FileReplacement(const PathString& fileName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  auto refuse = [&](const std::u16string& why) {
    throw EFCreateError(u"Cannot replace " + Quoted(fileName) + u": " + why);
  };
  // A symbolic link stays; the file it points to (which may not exist yet) is replaced.
  std::string path = fileName;
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
      if (errno == ENOENT) break;
      refuse(Reason(errno));
    }
    if (!S_ISLNK(link.st_mode)) break;
    if (hops == 40) refuse(Reason(ELOOP));
    std::vector<char> buffer(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) refuse(Reason(errno));
    const std::string points(buffer.data(), static_cast<std::size_t>(n));
    path = points.starts_with('/') ? points : FolderOf(path) + "/" + points;
  }
  s.Target = path;
  s.Directory = FolderOf(path);

  struct stat directory {};
  if (::stat(s.Directory.c_str(), &directory) != 0) refuse(u"its directory: " + Reason(errno));
  if (!S_ISDIR(directory.st_mode)) refuse(u"its directory: " + Reason(ENOTDIR));
  if (::access(s.Directory.c_str(), W_OK | X_OK) != 0) refuse(u"its directory: " + Reason(errno));

  Descriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) {
    if (errno != ENOENT) refuse(Reason(errno));
    RemoveAbandonedTemporaryFiles(s.Directory, NameOf(path));
    return;  // a new file
  }
  if (::fstat(fd.Get(), &s.Status) != 0) refuse(Reason(errno));
  if (!S_ISREG(s.Status.st_mode)) refuse(u"not a regular file");
  // A read-only file stays read-only, also for root, whom open() lets write it.
  if ((s.Status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
    refuse(u"the file is read-only");
  }
  if (LockWholeFile(fd.Get(), F_WRLCK) != 0) refuse(u"another process holds the file");
  s.TargetFd = std::move(fd);
  s.Exists = true;
  RemoveAbandonedTemporaryFiles(s.Directory, NameOf(path));
}

FileReplacement::~FileReplacement() {
  if (state_->TempLive) ::unlink(state_->TempPath.c_str());
}

const PathString& FileReplacement::TargetPath() const noexcept { return state_->Target; }

bool FileReplacement::TargetExists() const noexcept { return state_->Exists; }

void FileReplacement::ReadTarget(const std::function<void(std::string_view piece)>& sink) {
  // A small file needs no MiB: one byte past its size is enough to see its end in one read.
  const std::size_t pieceBytes =
      std::min<std::uint64_t>(kPieceBytes, static_cast<std::uint64_t>(state_->Status.st_size) + 1);
  const std::unique_ptr<char[]> buffer(new char[pieceBytes]);
  for (off_t at = 0;;) {
    const ssize_t n = ReadFull(state_->TargetFd.Get(), std::span<char>(buffer.get(), pieceBytes), at);
    if (n < 0) throw EReadError(u"Cannot read " + Quoted(state_->Target) + u": " + Reason(static_cast<int>(-n)));
    if (n == 0) return;
    sink(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    at += n;
  }
}

bool FileReplacement::CopyTargetTo(const PathString& backupName) {
  Descriptor fd(::open(backupName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
  if (!fd.Valid()) {
    if (errno == EEXIST) return false;
    throw EFCreateError(u"Cannot create the backup " + Quoted(backupName) + u": " + Reason(errno));
  }
  int error = 0;
  try {
    ReadTarget([&](std::string_view piece) {
      if (error == 0) error = WriteAll(fd.Get(), piece);
    });
  } catch (...) {
    ::unlink(backupName.c_str());
    throw;
  }
  if (error == 0 && ::fchmod(fd.Get(), state_->Status.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = SyncRetrying(fd.Get());
  if (error == 0) error = fd.Close();
  if (error != 0) {
    ::unlink(backupName.c_str());
    throw EWriteError(u"Cannot write the backup " + Quoted(backupName) + u": " + Reason(error));
  }
  // The backup's name is on disk before the file it keeps is replaced.
  FlushDirectory();
  return true;
}

int FileReplacement::State::Temporary() {
  if (TempLive) return TempFd.Get();
  // Created exclusively with mode 0600: nobody else reads the text before it is complete.
  std::string name = Directory + "/" + NameOf(Target) + ".XXXXXX.tmp";
  Descriptor fd(::mkostemps(name.data(), 4, O_CLOEXEC));
  if (!fd.Valid()) {
    throw EFCreateError(u"Cannot create a temporary file beside " + Quoted(Target) + u": " + Reason(errno));
  }
  TempPath = name;
  TempFd = std::move(fd);
  TempLive = true;
  // Tells a later save that this temporary file is in use (see RemoveAbandonedTemporaryFiles).
  LockWholeFile(TempFd.Get(), F_WRLCK);
  return TempFd.Get();
}

void FileReplacement::Write(std::string_view bytes) {
  if (const int error = WriteAll(state_->Temporary(), bytes)) {
    throw EWriteError(u"Cannot write " + Quoted(state_->Target) + u": " + Reason(error));
  }
}

void FileReplacement::Replace() {
  State& s = *state_;
  const int fd = s.Temporary();
  auto fail = [&](int error) { throw EWriteError(u"Cannot write " + Quoted(s.Target) + u": " + Reason(error)); };
  if (s.Exists) {
    // The owner is kept where this process may set it (as root); otherwise the saver owns the file.
    if (s.Status.st_uid != ::geteuid() || s.Status.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, s.Status.st_uid, s.Status.st_gid);
    }
  }
  if (::fchmod(fd, s.Exists ? (s.Status.st_mode & 07777) : NewFileMode()) != 0) fail(errno);
  if (const int error = SyncRetrying(fd)) fail(error);
  if (const int error = s.TempFd.Close()) fail(error);
  if (::rename(s.TempPath.c_str(), s.Target.c_str()) != 0) {
    throw EFCreateError(u"Cannot replace " + Quoted(s.Target) + u": " + Reason(errno));
  }
  s.TempLive = false;
}

void FileReplacement::FlushDirectory() {
  Descriptor fd(::open(state_->Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int error = fd.Valid() ? SyncRetrying(fd.Get()) : errno;
  // Some file systems cannot flush a directory; their rename is as durable as it gets.
  if (error == EINVAL || error == EROFS) error = 0;
  if (error != 0) {
    throw EWriteError(u"Cannot flush the directory of " + Quoted(state_->Target) + u": " + Reason(error));
  }
}

}  // namespace noruteka::os
