// Shared by the widget-layer tests: a fresh application on the fake backend, and a temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fake_native.h"
#include "ui/application.h"

namespace noruteka {

struct TApplicationTestAccess {
  static void SetExeName(TApplication& application, PathString exeName) {
    application.exeNameForTests_ = std::move(exeName);
  }
};

// A temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "noruteka-ui-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets its own application object and fake platform; the program's executable is
// pretended to lie in a temporary folder, so test.txt is that folder's.
class FakeAppTest : public ::testing::Test {
protected:
  FakeAppTest() {
    fake::Reset();
    previous_ = Application;
    application_ = std::make_unique<TApplication>();
    Application = application_.get();
    TApplicationTestAccess::SetExeName(*application_, (dir_.Path() / "noruteka").string());
  }
  ~FakeAppTest() override {
    application_.reset();
    Application = previous_;
    fake::Reset();
  }
  std::filesystem::path DataFile() const { return dir_.Path() / "test.txt"; }

  TempDir dir_;
  std::unique_ptr<TApplication> application_;
  TApplication* previous_ = nullptr;
};

}  // namespace noruteka
