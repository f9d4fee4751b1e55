// The recovery file on Windows: a hidden file whose open handle, shared with no writer, is the run's lock.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

#include "base/errors.h"
#include "storage/recovery_file.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// Others may read the file (nothing of ours does) and may rename or delete it, which is what
// Replace needs to move its temporary file over the name; no one else may write it. A second run
// opens the file for writing, so its open fails with ERROR_SHARING_VIOLATION while we hold it.
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_DELETE;
// DELETE lets Remove mark the held file for deletion without letting go of it first.
constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

// One Win32 file handle, closed when it goes out of scope. (The data file's own handle class is
// private to os_win32.cpp.)
class FileHandle {
public:
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const noexcept { return handle_; }
  void Close() noexcept {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileHandle OpenHeld(const PathString& path, DWORD disposition) {
  return FileHandle(
      CreateFileW(path.c_str(), kAccess, kShareMode, nullptr, disposition, FILE_ATTRIBUTE_HIDDEN, nullptr));
}

// CreateFileW sets the attribute on a file it makes; a file made by hand, or copied, is hidden
// here. A file that stays visible is still a working log, so a failure is ignored.
void Hide(HANDLE file) noexcept {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) return;
  if (info.FileAttributes & FILE_ATTRIBUTE_HIDDEN) return;
  info.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  // Times of 0 leave the file's times as they are.
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart = 0;
  info.ChangeTime.QuadPart = 0;
  SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

void MarkForDeletion(HANDLE file) noexcept {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The error of the call that just failed, never 0 (a call may fail without setting one).
int LastError(DWORD fallback) noexcept {
  const DWORD error = GetLastError();
  return static_cast<int>(error != 0 ? error : fallback);
}

int WriteAll(HANDLE file, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return LastError(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return 0;
}

class Win32RecoveryFile final : public RecoveryFile {
public:
  Win32RecoveryFile(PathString path, FileHandle file) noexcept
      : path_(std::move(path)), temporaryPath_(path_ + L".tmp"), file_(std::move(file)) {}
  Win32RecoveryFile(const Win32RecoveryFile&) = delete;
  Win32RecoveryFile& operator=(const Win32RecoveryFile&) = delete;

  std::string ReadAll() override {
    LARGE_INTEGER start{};
    LARGE_INTEGER size{};
    if (!file_.Valid() || !SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN) ||
        !GetFileSizeEx(file_.Get(), &size)) {
      throw ReadError(GetLastError());
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > std::string().max_size()) throw ReadError(ERROR_FILE_TOO_LARGE);
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file_.Get(), bytes.data() + done, chunk, &got, nullptr)) throw ReadError(GetLastError());
      if (got == 0) break;  // the file became shorter since its size was taken
      done += got;
    }
    bytes.resize(done);
    return bytes;
  }

  int Write(std::string_view bytes) override {
    if (!file_.Valid()) return ERROR_INVALID_HANDLE;
    const LARGE_INTEGER none{};
    if (!SetFilePointerEx(file_.Get(), none, nullptr, FILE_END)) return LastError(ERROR_SEEK);
    return WriteAll(file_.Get(), bytes);
  }

  int Flush() override {
    if (!file_.Valid()) return ERROR_INVALID_HANDLE;
    return FlushFileBuffers(file_.Get()) ? 0 : LastError(ERROR_WRITE_FAULT);
  }

  int Replace(std::string_view bytes) override {
    if (!file_.Valid()) return ERROR_INVALID_HANDLE;
    // One fixed name beside the file: only the run holding the file replaces it, and a
    // temporary file a crash left behind is simply overwritten by the next Replace.
    FileHandle temporary = OpenHeld(temporaryPath_, CREATE_ALWAYS);
    if (!temporary.Valid()) return LastError(ERROR_CANNOT_MAKE);
    if (const int error = WriteAll(temporary.Get(), bytes); error != 0) return Abandon(std::move(temporary), error);
    if (!FlushFileBuffers(temporary.Get())) return Abandon(std::move(temporary), LastError(ERROR_WRITE_FAULT));
    // Windows renames over no open file, so the old handle goes first. The temporary file's
    // handle, open with the same sharing, follows the file to its new name and is the lock from
    // then on: the name is unheld only for the rename itself.
    file_.Close();
    if (MoveFileExW(temporaryPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      file_ = std::move(temporary);
      return 0;
    }
    const int error = LastError(ERROR_CANNOT_MAKE);
    // The old log is still there, whole: hold it again and go on with it. Should another run
    // have taken it in that moment, this run holds nothing and writes no more.
    file_ = OpenHeld(path_, OPEN_EXISTING);
    return Abandon(std::move(temporary), error);
  }

  void Remove() noexcept override {
    // Marked for deletion through the held handle, so that no other run can take the file
    // between letting go of it and deleting it; the system deletes it as the handle closes.
    MarkForDeletion(file_.Get());
    file_.Close();
    // Wine deletes the name a handle had when it was opened, which for the handle that Replace
    // renamed is the temporary one: a file still under the name is opened once more, and deleted
    // only if no other run holds it by now.
    if (FileHandle again = OpenHeld(path_, OPEN_EXISTING); again.Valid()) MarkForDeletion(again.Get());
    DeleteFileW(temporaryPath_.c_str());  // one a crash inside Replace left behind
  }

private:
  EReadError ReadError(DWORD error) const {
    std::u16string message = u"Cannot read the recovery file ";
    message += PathForMessage(path_);
    message += u" (Windows error ";
    const std::string number = std::to_string(error);
    message.append(number.begin(), number.end());
    message += u")";
    return EReadError(message);
  }

  // Removes a temporary file that did not take the file's name; returns error.
  int Abandon(FileHandle temporary, int error) noexcept {
    temporary.Close();
    DeleteFileW(temporaryPath_.c_str());
    return error;
  }

  const PathString path_;
  const PathString temporaryPath_;
  FileHandle file_;
};

}  // namespace

std::unique_ptr<RecoveryFile> OpenRecoveryFile(const PathString& path, RecoveryFileOpening& opening) {
  FileHandle file = OpenHeld(path, OPEN_ALWAYS);
  if (!file.Valid()) {
    opening =
        GetLastError() == ERROR_SHARING_VIOLATION ? RecoveryFileOpening::HeldByAnother : RecoveryFileOpening::Failed;
    return nullptr;
  }
  Hide(file.Get());
  opening = RecoveryFileOpening::Opened;
  return std::make_unique<Win32RecoveryFile>(path, std::move(file));
}

}  // namespace noruteka
