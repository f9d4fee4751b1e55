// The fixture of the tests on the fake backend: a fresh application object and fake platform.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "fake_native.h"
#include "test_support.h"

namespace noruteka {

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
