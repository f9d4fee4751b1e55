// For the widget-layer tests: a scoped application object beside the test kit's folder and files.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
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

// The widget tests' folders and files come from the test kit.
using testkit::ReadBytes;
using testkit::TempDir;
using testkit::WriteBytes;

}  // namespace noruteka
