// A fresh directory per test case holding a copy of the program and its test.txt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testkit/win32_file_bytes.h"

namespace noruteka::wine_test {

class CaseDir {
public:
  // Creates (or empties) base\name and copies exe into it as noruteka.exe.
  CaseDir(const std::wstring& base, const std::wstring& name, const std::wstring& exe);

  const std::wstring& Path() const noexcept { return path_; }
  std::wstring Exe() const { return path_ + L"\\noruteka.exe"; }
  std::wstring DataFile() const { return path_ + L"\\test.txt"; }
  bool Ready() const noexcept { return ready_; }

  bool WriteDataFile(const std::string& bytes) const;
  // The data file's bytes; nothing when it does not exist or cannot be read.
  std::optional<std::string> ReadDataFile() const;
  // Files in the directory whose names match pattern ("test.txt.*.bak", "*.tmp").
  std::vector<std::wstring> Files(const std::wstring& pattern) const;

private:
  std::wstring path_;
  bool ready_ = false;
};

// A file's bytes read and written whole (the test kit's Windows half).
using testkit::ReadFileBytes;
using testkit::WriteFileBytes;

// "61 0D 0A" for a report.
std::string Hex(const std::string& bytes, std::size_t limit = 48);
// UTF-8 of a wide text (for reports and for UTF-8 data files).
std::string Narrow(const std::wstring& text);
inline std::string Utf8(const std::wstring& text) { return Narrow(text); }

}  // namespace noruteka::wine_test
