// Shared by the widget-layer tests: a temporary folder, its files, and a scoped application object.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <stdlib.h>

#include "ui/application.h"

namespace noruteka {

// A fresh application object as the process's Application while it lives, its executable
// named as if it lay in folder (so test.txt is that folder's); the previous one comes back after.
class ScopedApplication {
public:
  explicit ScopedApplication(std::filesystem::path folder) : folder_(std::move(folder)), previous_(Application) {
    Renew();
  }
  ~ScopedApplication() {
    application_.reset();
    Application = previous_;
  }
  ScopedApplication(const ScopedApplication&) = delete;
  ScopedApplication& operator=(const ScopedApplication&) = delete;

  // Replaces the object by a fresh one, as a new run of the program would have.
  void Renew() {
    Application = nullptr;
    application_.reset();
    application_ = std::make_unique<TApplication>((folder_ / "noruteka").string());
    Application = application_.get();
  }
  TApplication& operator*() const { return *application_; }
  TApplication* operator->() const { return application_.get(); }

private:
  std::filesystem::path folder_;
  TApplication* previous_;
  std::unique_ptr<TApplication> application_;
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

}  // namespace noruteka
