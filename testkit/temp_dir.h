// A fresh folder for one test or benchmark run, removed with everything in it.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace noruteka::testkit {

// Made under the system's temporary folder (TMPDIR when set) as "noruteka-<purpose>-XXXXXX".
// Going, it gives its owner back every right on the folder first, since a test may have made it
// read-only, and then removes it with everything in it.
//
//   testkit::TempDir dir("storage");
//   testkit::WriteBytes(dir / "test.txt", "old");
class TempDir {
public:
  explicit TempDir(std::string_view purpose = "test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("noruteka-" + std::string(purpose) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

}  // namespace noruteka::testkit
