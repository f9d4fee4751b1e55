// Storage's operating-system calls on Windows: files with share modes, the ANSI code page.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <windows.h>

#include "base/errors.h"
#include "storage/os_file.h"
#include "text/text_codec.h"

namespace noruteka::os {

namespace {

// One Win32 file handle, closed when it goes out of scope.
class UniqueHandle {
public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Close(); }

  bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const noexcept { return handle_; }
  void Reset(HANDLE handle) noexcept {
    Close();
    handle_ = handle;
  }
  // Closes the handle now; false when closing reported an error (for a written file: the
  // data may not have reached the disk).
  bool Close() noexcept {
    bool closed = true;
    if (Valid()) closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::u16string Utf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// "<what> <path> (Windows error <n>)": enough for a developer; the user never sees it.
std::u16string Message(std::u16string_view what, const PathString& path, DWORD error) {
  std::u16string message(what);
  message += u" ";
  message += Utf16(path);
  message += u" (Windows error ";
  message += Utf16(std::to_wstring(error));
  message += u")";
  return message;
}

// The code page number of a name as SystemCodePageName writes it ("CP932"); "UTF-8" is 65001.
UINT CodePageNumber(const std::string& name) {
  if (name == "UTF-8" || name == "utf-8") return CP_UTF8;
  if (name.size() > 2 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p')) {
    UINT number = 0;
    for (std::size_t i = 2; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9' || number > 100000) {
        number = 0;
        break;
      }
      number = number * 10 + static_cast<UINT>(name[i] - '0');
    }
    if (number != 0 && IsValidCodePage(number)) return number;
  }
  std::u16string message = u"Unknown code page ";
  message.append(name.begin(), name.end());
  throw EEncodingError(message);
}

// The Win32 conversions take int lengths; a longer run is refused rather than cut.
int CheckedLength(std::size_t size, const std::string& codePage) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    std::u16string message = u"Text too long for the conversion of code page ";
    message.append(codePage.begin(), codePage.end());
    throw EEncodingError(message);
  }
  return static_cast<int>(size);
}

// Reads from the handle's current position until `into` is full or the file ends; returns how
// many bytes.
std::size_t ReadFull(HANDLE file, std::span<char> into, const PathString& path) {
  std::size_t done = 0;
  while (done < into.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file, into.data() + done, chunk, &got, nullptr)) {
      throw EReadError(Message(u"Cannot read", path, GetLastError()));
    }
    if (got == 0) break;  // the end of the file
    done += got;
  }
  return done;
}

// The size of the pieces a file is read and copied in.
constexpr std::size_t kPieceBytes = 1 << 20;

// Writes all bytes.
void WriteAll(HANDLE file, std::string_view bytes, const PathString& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      throw EWriteError(Message(u"Cannot write", path, GetLastError()));
    }
    done += written;
  }
}

void Flush(HANDLE file, const PathString& path) {
  if (!FlushFileBuffers(file)) throw EWriteError(Message(u"Cannot flush", path, GetLastError()));
}

// The directory part of a path, by the same rule as the data file's path: up to the last "\"
// or "/", keeping it after a drive's colon or another separator.
PathString DirectoryOf(const PathString& path) {
  std::size_t last = path.find_last_of(L"\\/:");
  if (last == PathString::npos) return L".";
  if (last > 0 && path[last] != L':' && path[last - 1] != L'\\' && path[last - 1] != L'/' && path[last - 1] != L':') {
    return path.substr(0, last);
  }
  return path.substr(0, last + 1);
}

// Six characters from [0-9A-Za-z] for a temporary file's name, from the clock, the process and
// the attempt's number, so that a retry after a name clash gets another name.
std::wstring RandomSuffix(unsigned attempt) {
  static constexpr wchar_t alphabet[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uint64_t state = static_cast<std::uint64_t>(counter.QuadPart) ^
                        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                        (0x9E3779B97F4A7C15ull * (attempt + 1));
  std::wstring suffix;
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    suffix += alphabet[state % 62];
  }
  return suffix;
}

// Removes "<target>.XXXXXX.tmp" files that a save killed part-way left behind. A save in
// progress holds its temporary file open without sharing, so only abandoned ones can be deleted.
void RemoveAbandonedTemporaryFiles(const PathString& target) {
  const std::size_t slash = target.find_last_of(L"\\/");
  const PathString directory = slash == PathString::npos ? PathString() : target.substr(0, slash + 1);
  const PathString base = slash == PathString::npos ? target : target.substr(slash + 1);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + L".??????.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name.size() != base.size() + 11 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    DeleteFileW((directory + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

// ---- Code pages ----------------------------------------------------------------------------

std::string SystemCodePageName() { return "CP" + std::to_string(GetACP()); }

struct CodePageDecoder::State {
  UINT CodePage = 0;
  std::string Name;
  bool LeadByte[256] = {};  // the bytes that begin a two-byte character
};

CodePageDecoder::CodePageDecoder(const std::string& codePage, MemoUnits /*units*/) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Name = codePage;
  s.CodePage = CodePageNumber(codePage);
  CPINFO info{};
  if (GetCPInfo(s.CodePage, &info)) {
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) s.LeadByte[b] = true;
    }
  }
}

CodePageDecoder::~CodePageDecoder() = default;

std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::u16string& out, bool& lossy) {
  const State& s = *state_;
  std::size_t end = bytes.size();
  if (!last) {
    // A byte that is no lead byte always ends a character; the lead bytes after the last such
    // byte pair up, so an odd count leaves a lead byte whose second byte is in the next piece.
    std::size_t leads = 0;
    while (leads < end && s.LeadByte[static_cast<unsigned char>(bytes[end - 1 - leads])]) ++leads;
    if (leads % 2 == 1) --end;
  }
  if (end == 0) return 0;
  const int length = CheckedLength(end, s.Name);
  // The system's own lenient conversion (flags 0) makes the text; a strict pass only tells
  // whether any byte formed no character, so that storage knows the load was not faithful.
  const int strict = MultiByteToWideChar(s.CodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (strict == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) lossy = true;
  int units = MultiByteToWideChar(s.CodePage, 0, bytes.data(), length, nullptr, 0);
  if (units <= 0) {
    lossy = true;
    return end;
  }
  const std::size_t used = out.size();
  out.resize(used + static_cast<std::size_t>(units));
  units =
      MultiByteToWideChar(s.CodePage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data() + used), units);
  out.resize(used + static_cast<std::size_t>(units > 0 ? units : 0));
  return end;
}

// The system converts a code page to UTF-16 only: a memo of UTF-8 (which this system's memo is
// not; tests use one) gets the UTF-16 rewritten.
std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::string& out, bool& lossy) {
  std::u16string units;
  const std::size_t taken = Decode(bytes, last, units, lossy);
  AppendMemoUtf8(out, units);
  return taken;
}

struct CodePageEncoder::State {
  UINT CodePage = 0;
  std::string Name;
};

CodePageEncoder::CodePageEncoder(const std::string& codePage, MemoUnits /*units*/) : state_(std::make_unique<State>()) {
  state_->Name = codePage;
  state_->CodePage = CodePageNumber(codePage);
}

CodePageEncoder::~CodePageEncoder() = default;

void CodePageEncoder::Encode(std::u16string_view text, std::string& out) {
  const State& s = *state_;
  if (text.empty()) return;
  const int length = CheckedLength(text.size(), s.Name);
  const wchar_t* units = reinterpret_cast<const wchar_t*>(text.data());
  // Flags 0 and no default character of our own: the code page's best fit, else its default.
  int size = WideCharToMultiByte(s.CodePage, 0, units, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  const std::size_t used = out.size();
  out.resize(used + static_cast<std::size_t>(size));
  size = WideCharToMultiByte(s.CodePage, 0, units, length, out.data() + used, size, nullptr, nullptr);
  out.resize(used + static_cast<std::size_t>(size > 0 ? size : 0));
}

void CodePageEncoder::Encode(std::string_view utf8, std::string& out) {
  if (utf8.empty()) return;
  const int length = CheckedLength(utf8.size(), state_->Name);
  std::u16string units(utf8.size(), u'\0');
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, reinterpret_cast<wchar_t*>(units.data()), length);
  units.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  Encode(units, out);
}

void CodePageEncoder::Finish(std::string& /*out*/) {
  // WideCharToMultiByte leaves no state between calls.
}

// ---- Reading -------------------------------------------------------------------------------

struct FileReader::State {
  PathString Name;
  UniqueHandle File;
  std::uint64_t Size = 0;
};

FileReader::FileReader(const PathString& fileName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Name = fileName;
  // Others may read the file while it is open here, nobody may write it; an open fails while
  // another process has it open for writing.
  s.File.Reset(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!s.File.Valid()) throw EFOpenError(Message(u"Cannot open", fileName, GetLastError()));
  LARGE_INTEGER size{};
  if (GetFileSizeEx(s.File.Get(), &size)) s.Size = static_cast<std::uint64_t>(size.QuadPart);
}

FileReader::~FileReader() = default;

std::uint64_t FileReader::Size() const noexcept { return state_->Size; }

std::size_t FileReader::Read(std::span<char> into) { return ReadFull(state_->File.Get(), into, state_->Name); }

// ---- Replacing -----------------------------------------------------------------------------

struct FileReplacement::State {
  PathString Target;
  bool Exists = false;
  // The existing file, opened for reading and writing with no sharing: while we hold it, no
  // other process can open it. Released just before the new file takes its place.
  UniqueHandle TargetFile;
  PathString TempPath;    // the new bytes, until they are moved over the target
  UniqueHandle TempFile;  // the temporary file while it is written
  bool TempLive = false;
  // Creates the temporary file on first use.
  HANDLE Temporary();
};

FileReplacement::FileReplacement(const PathString& fileName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Target = fileName;

  DWORD attributes = GetFileAttributesW(fileName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) throw EFCreateError(Message(u"Cannot create", fileName, error));
    DWORD directory = GetFileAttributesW(DirectoryOf(fileName).c_str());
    if (directory == INVALID_FILE_ATTRIBUTES || !(directory & FILE_ATTRIBUTE_DIRECTORY)) {
      throw EFCreateError(Message(u"No such directory for", fileName, ERROR_PATH_NOT_FOUND));
    }
    RemoveAbandonedTemporaryFiles(fileName);
    return;
  }
  // What creating the file over an existing one would refuse: a directory, a read-only file,
  // and a file marked hidden or system.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw EFCreateError(Message(u"Is a directory:", fileName, ERROR_ACCESS_DENIED));
  }
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
    throw EFCreateError(Message(u"Read-only, hidden or system file:", fileName, ERROR_ACCESS_DENIED));
  }
  s.TargetFile.Reset(CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!s.TargetFile.Valid()) throw EFCreateError(Message(u"Cannot open for writing", fileName, GetLastError()));
  s.Exists = true;

  // A symbolic link is followed: the file it points to is replaced and the link stays.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    std::wstring resolved(32768, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(s.TargetFile.Get(), resolved.data(), 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 32768) {
      throw EFCreateError(Message(u"Cannot resolve the link", fileName, GetLastError()));
    }
    resolved.resize(length);
    s.Target = resolved;
  }
  RemoveAbandonedTemporaryFiles(s.Target);
}

FileReplacement::~FileReplacement() {
  if (!state_) return;
  state_->TargetFile.Close();
  state_->TempFile.Close();
  if (state_->TempLive) DeleteFileW(state_->TempPath.c_str());
}

const PathString& FileReplacement::TargetPath() const noexcept { return state_->Target; }

bool FileReplacement::TargetExists() const noexcept { return state_->Exists; }

void FileReplacement::ReadTarget(const std::function<void(std::string_view piece)>& sink) {
  State& s = *state_;
  LARGE_INTEGER start{};
  if (!s.TargetFile.Valid() || !SetFilePointerEx(s.TargetFile.Get(), start, nullptr, FILE_BEGIN)) {
    throw EReadError(Message(u"Cannot read", s.Target, GetLastError()));
  }
  // A small file needs no MiB: one byte past its size is enough to see its end in one read.
  LARGE_INTEGER size{};
  std::size_t pieceBytes = kPieceBytes;
  if (GetFileSizeEx(s.TargetFile.Get(), &size) && static_cast<std::uint64_t>(size.QuadPart) < kPieceBytes) {
    pieceBytes = static_cast<std::size_t>(size.QuadPart) + 1;
  }
  const std::unique_ptr<char[]> buffer(new char[pieceBytes]);
  for (;;) {
    const std::size_t got = ReadFull(s.TargetFile.Get(), std::span<char>(buffer.get(), pieceBytes), s.Target);
    if (got == 0) return;
    sink(std::string_view(buffer.get(), got));
  }
}

bool FileReplacement::CopyTargetTo(const PathString& backupName) {
  UniqueHandle backup(
      CreateFileW(backupName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!backup.Valid()) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    throw EFCreateError(Message(u"Cannot create", backupName, error));
  }
  try {
    ReadTarget([&](std::string_view piece) { WriteAll(backup.Get(), piece, backupName); });
    Flush(backup.Get(), backupName);
    if (!backup.Close()) throw EWriteError(Message(u"Cannot close", backupName, GetLastError()));
  } catch (...) {
    backup.Close();
    DeleteFileW(backupName.c_str());
    throw;
  }
  return true;
}

HANDLE FileReplacement::State::Temporary() {
  if (TempFile.Valid()) return TempFile.Get();
  // A new file beside the target, "<target>.XXXXXX.tmp", under a name no other save uses.
  for (unsigned attempt = 0; attempt < 100 && !TempFile.Valid(); ++attempt) {
    PathString name = Target + L"." + RandomSuffix(attempt) + L".tmp";
    // No sharing while it is open: a later save cannot remove it as abandoned.
    TempFile.Reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (TempFile.Valid()) {
      TempPath = name;
      TempLive = true;
    } else if (DWORD error = GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      throw EFCreateError(Message(u"Cannot create a temporary file for", Target, error));
    }
  }
  if (!TempFile.Valid()) throw EFCreateError(Message(u"No free temporary name for", Target, ERROR_FILE_EXISTS));
  return TempFile.Get();
}

void FileReplacement::Write(std::string_view bytes) {
  State& s = *state_;
  WriteAll(s.Temporary(), bytes, s.TempPath);
}

void FileReplacement::Replace() {
  State& s = *state_;
  Flush(s.Temporary(), s.TempPath);
  if (!s.TempFile.Close()) throw EWriteError(Message(u"Cannot close", s.TempPath, GetLastError()));

  if (s.Exists) {
    // ReplaceFileW opens the target itself, so our exclusive hold ends here. It keeps the
    // target's attributes and security; on failure the target stays as it was.
    s.TargetFile.Close();
    if (!ReplaceFileW(s.Target.c_str(), s.TempPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr)) {
      throw EFCreateError(Message(u"Cannot replace", s.Target, GetLastError()));
    }
  } else if (!MoveFileExW(s.TempPath.c_str(), s.Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw EFCreateError(Message(u"Cannot create", s.Target, GetLastError()));
  }
  s.TempLive = false;
}

void FileReplacement::FlushDirectory() {
  // ReplaceFileW and MOVEFILE_WRITE_THROUGH leave nothing to flush.
}

}  // namespace noruteka::os
