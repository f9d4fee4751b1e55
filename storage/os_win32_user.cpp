// The running user's facts on Windows: rights on a folder, the environment, the local application data folder.
#include <cstring>
#include <string>

#include <windows.h>

#include <shlobj.h>

#include "base/path_parts.h"
#include "storage/os_user.h"

namespace noruteka::os {
namespace {

// Whether a file can be created in folder (a path that ends with its separator) and deleted
// again, by trying it. The rights that decide it are spread over the folder's access list, the
// share's rights on a network drive, a read-only medium, a read-only mount seen through Wine, and
// Wine's mapping of all that onto Unix modes; reading any one of them (the access list, the
// read-only attribute) misses the others, while an attempt meets them all. The probe is hidden,
// of a name nobody uses, opened with DELETE access and deleted by the system when its handle
// closes, so nothing is left even when this process dies: a folder that grants creating files
// but not deleting them refuses the open, and counts as not the user's.
bool ProbeCreatesAndDeletes(const PathString& folder) {
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const PathString probe = folder + L".noruteka-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".probe";
    const HANDLE file =
        CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

}  // namespace

bool MayCreateAndReplace(const PathString& file) {
  const PathString folder = FolderPart(file);
  if (!ProbeCreatesAndDeletes(folder.empty() ? folder : JoinPath(folder, PathString()))) return false;
  // An existing plain file is replaced by a rename over it, which needs DELETE access to it: its
  // rights may deny that to this user (another user's file in a shared folder). A sharing
  // conflict (the file open elsewhere) says nothing about rights. A directory and a read-only,
  // hidden or system file are refused by the save itself, wherever they are, so they stay here.
  const DWORD attributes = GetFileAttributesW(file.c_str());
  constexpr DWORD kRefusedBySave =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kRefusedBySave) != 0) return true;
  const HANDLE existing = CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
  CloseHandle(existing);
  return true;
}

PathString Environment(const char* name) {
  const std::wstring wideName(name, name + std::strlen(name));  // the names asked are ASCII
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return PathString();
  PathString value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (length == 0 || length >= size) return PathString();
  value.resize(length);
  return value;
}

PathString KnownLocalAppData() {
  // The shell is loaded here, when the folder beside the program is not the user's, and not at
  // every start: importing it would load it and the half-dozen DLLs it needs before WinMain.
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  HMODULE com = LoadLibraryW(L"ole32.dll");
  using GetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using FreeTaskMemory = void(WINAPI*)(void*);
  const auto getKnownFolder =
      shell != nullptr
          ? reinterpret_cast<GetKnownFolder>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")))
          : nullptr;
  const auto freeTaskMemory =
      com != nullptr ? reinterpret_cast<FreeTaskMemory>(reinterpret_cast<void*>(GetProcAddress(com, "CoTaskMemFree")))
                     : nullptr;
  PathString folder;
  if (getKnownFolder != nullptr && freeTaskMemory != nullptr) {
    PWSTR path = nullptr;
    const HRESULT result = getKnownFolder(FOLDERID_LocalAppData, 0, nullptr, &path);
    if (SUCCEEDED(result) && path != nullptr) folder = path;
    // The shell's buffer is freed whether the call succeeded or not.
    freeTaskMemory(path);
  }
  if (com != nullptr) FreeLibrary(com);
  if (shell != nullptr) FreeLibrary(shell);
  return folder;
}

}  // namespace noruteka::os
