// Case directories: created fresh, with the program copied in, and the data file read and written byte for byte.
#include "case_dir.h"

#include <windows.h>

namespace noruteka::wine_test {
namespace {

// Attributes are cleared first so that read-only files can be deleted. The . and .. entries are
// skipped, subfolders are emptied by recursion, and the folder itself is removed last; failures
// are ignored.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path + L"\\" + name;
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

// Whatever an earlier run left under the same name is removed first. The base folder is created if
// it is missing; a failure there is ignored because it may already exist. ready_ is true only if
// the case folder was created and the exe was copied into it.
CaseDir::CaseDir(const std::wstring& base, const std::wstring& name, const std::wstring& exe)
    : path_(base + L"\\" + name) {
  RemoveTree(path_);
  CreateDirectoryW(base.c_str(), nullptr);
  ready_ = CreateDirectoryW(path_.c_str(), nullptr) && CopyFileW(exe.c_str(), Exe().c_str(), FALSE);
}

bool CaseDir::WriteDataFile(const std::string& bytes) const { return WriteFileBytes(DataFile(), bytes); }

std::optional<std::string> CaseDir::ReadDataFile() const { return ReadFileBytes(DataFile()); }

// Returns every name that matches pattern, folders included, or an empty list when nothing
// matches.
std::vector<std::wstring> CaseDir::Files(const std::wstring& pattern) const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path_ + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Each byte becomes two upper-case hex digits, separated by spaces. Past limit a note with the
// total size is added, so bytes 0A FF with limit 1 give "0A ... (2 bytes)". Empty input gives
// "(empty)".
std::string Hex(const std::string& bytes, std::size_t limit) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i) text += ' ';
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  if (bytes.size() > limit) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
  if (bytes.empty()) text = "(empty)";
  return text;
}

// The first call only measures the UTF-8 size and the second converts into a buffer of that size;
// empty text returns early because a size of 0 would mean failure.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace noruteka::wine_test
