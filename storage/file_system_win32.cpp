// The file system on Windows: share modes as holds, reparse points never followed, FlushFileBuffers, MoveFileEx with
// write-through.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include <aclapi.h>

#include "base/path_parts.h"
#include "storage/file_system.h"

namespace noruteka::fs {
namespace {

Result Failure(DWORD error) noexcept {
  Fault kind = Fault::Other;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: kind = Fault::NotFound; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: kind = Fault::Exists; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: kind = Fault::Held; break;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: kind = Fault::Link; break;
    // A file marked for deletion answers so too: it is as good as held.
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: kind = Fault::Denied; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: kind = Fault::NoSpace; break;
    default: break;
  }
  return Result{kind, static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE)};
}

Result LastFailure() noexcept { return Failure(GetLastError()); }

DWORD ShareFor(Hold hold) noexcept {
  switch (hold) {
    case Hold::Shared: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case Hold::Readers: return FILE_SHARE_READ;
    case Hold::Alone: return 0;
  }
  return 0;
}

// A name that begins with "." is hidden, as it is on Linux.
DWORD AttributesFor(const PathString& path) noexcept {
  const PathString name = NameOf(path);
  return !name.empty() && name[0] == L'.' ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
}

FileStatus StatusOf(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
  FileStatus status;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    status.Type = Kind::Link;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    status.Type = Kind::Folder;
  } else {
    status.Type = Kind::Regular;
  }
  status.Id =
      FileId{info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  status.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const std::uint64_t written =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  status.Modified = static_cast<std::int64_t>(written) * 100;
  const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  status.Mode = readOnly ? 0444 : 0666;
  status.OwnedByUserOrAdmin = true;
  // A save must not replace a read-only, hidden or system file.
  status.Writable =
      (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
  return status;
}

// One Win32 file handle, closed when it goes.
class Handle {
public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const noexcept { return handle_; }
  bool Close() noexcept {
    bool closed = true;
    if (Valid()) closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

private:
  HANDLE handle_;
};

class Win32File final : public File {
public:
  explicit Win32File(HANDLE handle) noexcept : handle_(handle) {}
  HANDLE Get() const noexcept { return handle_.Get(); }

  Result Read(std::uint64_t at, std::span<char> into, std::size_t& got) override {
    got = 0;
    while (got < into.size()) {
      OVERLAPPED where{};
      const std::uint64_t offset = at + got;
      where.Offset = static_cast<DWORD>(offset);
      where.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(into.size() - got, 1u << 30));
      DWORD read = 0;
      if (!ReadFile(handle_.Get(), into.data() + got, chunk, &read, &where)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return LastFailure();
      }
      if (read == 0) break;
      got += read;
    }
    return Result::Done();
  }

  Result Append(std::string_view bytes) override {
    const LARGE_INTEGER none{};
    if (!SetFilePointerEx(handle_.Get(), none, nullptr, FILE_END)) return LastFailure();
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_.Get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
        return Failure(GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT);
      }
      bytes.remove_prefix(written);
    }
    return Result::Done();
  }

  Result Flush() override { return FlushFileBuffers(handle_.Get()) ? Result::Done() : LastFailure(); }

  FileStatus Status() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_.Get(), &info)) return FileStatus{};
    return StatusOf(info);
  }

  // A new file takes its rights from its folder; a save's file keeps the attributes that matter
  // by being refused where they are set (read-only, hidden, system).
  Result AdoptPermissions(const FileStatus* /*like*/) override { return Result::Done(); }

  Result Close() override { return handle_.Close() ? Result::Done() : LastFailure(); }

private:
  Handle handle_;
};

// Checks a fresh handle: no reparse point, a file on a disk, not a folder. Null (and result) when
// it is not a regular file.
std::unique_ptr<Win32File> Checked(HANDLE raw, Result& result) {
  if (raw == INVALID_HANDLE_VALUE) {
    result = LastFailure();
    return nullptr;
  }
  auto file = std::make_unique<Win32File>(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(raw, &info)) {
    result = LastFailure();
    return nullptr;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    result = Result{Fault::Link, ERROR_CANT_ACCESS_FILE};
    return nullptr;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(raw) != FILE_TYPE_DISK) {
    result = Result{Fault::NotRegular, ERROR_ACCESS_DENIED};
    return nullptr;
  }
  result = Result::Done();
  return file;
}

constexpr DWORD kWriting = GENERIC_READ | GENERIC_WRITE | DELETE;

HANDLE OpenRaw(const PathString& path, DWORD access, Hold hold, DWORD disposition, DWORD attributes) noexcept {
  return CreateFileW(path.c_str(), access, ShareFor(hold), nullptr, disposition,
                     attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Six characters for a temporary name: the clock, the process and the attempt, so that two
// processes, and two attempts, get two names.
std::wstring RandomSuffix(unsigned attempt) {
  static constexpr wchar_t kAlphabet[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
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
    suffix += kAlphabet[state % 62];
  }
  return suffix;
}

// The token's user, as the owner of what this process makes.
std::vector<BYTE> UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  const bool got = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  if (!got) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

// Whether the link at path is owned by this user, the administrators or the system: the links
// whose targets are followed.
bool LinkIsTheUsers(const PathString& path) {
  Handle link(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link.Valid()) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(link.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool theirs = false;
  const std::vector<BYTE> user = UserSid();
  if (!user.empty() && owner != nullptr && EqualSid(owner, const_cast<BYTE*>(user.data()))) theirs = true;
  for (const WELL_KNOWN_SID_TYPE admin : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!theirs && owner != nullptr && CreateWellKnownSid(admin, nullptr, sid, &size) && EqualSid(owner, sid)) {
      theirs = true;
    }
  }
  LocalFree(descriptor);
  return theirs;
}

class Win32FileSystem final : public FileSystem {
public:
  std::unique_ptr<File> Open(const PathString& path, Access access, Hold hold, Result& result) override {
    // A hold that excludes writers needs no write access of its own.
    const DWORD rights = access == Access::ReadAppend ? kWriting : GENERIC_READ;
    std::unique_ptr<Win32File> file = Checked(OpenRaw(path, rights, hold, OPEN_EXISTING, 0), result);
    if (!file && result.Cause == Fault::Denied && Status(path).Type == Kind::Folder) {
      result = Result{Fault::NotRegular, ERROR_ACCESS_DENIED};
    }
    return file;
  }

  std::unique_ptr<File> Create(const PathString& path, Hold hold, Result& result) override {
    // CREATE_NEW fails on any name that is taken, a link too: nothing is followed.
    return Checked(OpenRaw(path, kWriting, hold, CREATE_NEW, AttributesFor(path)), result);
  }

  std::unique_ptr<File> OpenOrCreate(const PathString& path, Hold hold, Result& result) override {
    return Checked(OpenRaw(path, kWriting, hold, OPEN_ALWAYS, AttributesFor(path)), result);
  }

  std::unique_ptr<File> CreateTemporary(const PathString& stem, Hold hold, PathString& name, Result& result) override {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      name = stem + L"." + RandomSuffix(attempt) + L".tmp";
      std::unique_ptr<File> file = Create(name, hold, result);
      if (file || result.Cause != Fault::Exists) return file;
    }
    return nullptr;
  }

  Result Rename(const PathString& from, const PathString& to) override {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? Result::Done()
                                                                                                     : LastFailure();
  }

  Result RenameNew(const PathString& from, const PathString& to) override {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? Result::Done() : LastFailure();
  }

  Result Remove(const PathString& path) override { return DeleteFileW(path.c_str()) ? Result::Done() : LastFailure(); }

  Result RemoveHeld(const PathString& path, File& file) override {
    // Marked for deletion through the held handle: the name goes as the handle closes, and no
    // other process opens the file meanwhile.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(static_cast<Win32File&>(file).Get(), FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
      return Result::Done();
    }
    return Remove(path);
  }

  Result HardLink(const PathString& existing, const PathString& name) override {
    return CreateHardLinkW(name.c_str(), existing.c_str(), nullptr) ? Result::Done() : LastFailure();
  }

  // Windows flushes no folder's names on request: MOVEFILE_WRITE_THROUGH makes each rename
  // durable as it returns, and the file system's journal keeps the rest.
  Result FlushFolder(const PathString& /*folder*/) override { return Result::Done(); }

  Result MakeFolder(const PathString& path, bool /*forUserAlone*/) override {
    // The rights come from the parent: the user's own data folder keeps other users out.
    return CreateDirectoryW(path.c_str(), nullptr) ? Result::Done() : LastFailure();
  }

  FileStatus Status(const PathString& path) override {
    Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return FileStatus{};
      // There, but not to be opened (a file marked for deletion): it is something all the same.
      FileStatus status;
      status.Type = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::Other;
      return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.Get(), &info)) return FileStatus{};
    FileStatus status = StatusOf(info);
    if (status.Type == Kind::Link) status.OwnedByUserOrAdmin = LinkIsTheUsers(path);
    return status;
  }

  std::vector<PathString> List(const PathString& folder, const PathString& prefix) override {
    std::vector<PathString> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(JoinPath(folder, prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const PathString name = found.cFileName;
      if (name != L"." && name != L".." && name.starts_with(prefix)) names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  Resolved ResolveUsersLinks(const PathString& path) override {
    const FileStatus status = Status(path);
    if (status.Type != Kind::Link) return Resolved{path, false};
    if (!status.OwnedByUserOrAdmin) return Resolved{path, true};
    // The user's own link: the file at its end, whose name the system gives for an open handle.
    Handle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.Valid()) return Resolved{path, false};
    std::wstring resolved(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(target.Get(), resolved.data(), 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 32768) return Resolved{path, false};
    resolved.resize(length);
    return Resolved{resolved, false};
  }

  bool MayWriteFolder(const PathString& folder) override {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool RenamesOverOpenFiles() const noexcept override { return false; }
};

}  // namespace

std::u16string Describe(const Result& result) {
  const std::string number = std::to_string(result.Code);
  return u"Windows error " + std::u16string(number.begin(), number.end());
}

FileSystem& NativeFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace noruteka::fs
