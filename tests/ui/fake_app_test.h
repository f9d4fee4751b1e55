// The fixture of the tests on the fake backend: a fresh application object and fake platform.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "fake_native.h"
#include "testkit/ui_application.h"

namespace noruteka {

// Each test gets its own application object and fake platform; the program's executable is
// pretended to lie in a temporary folder, so test.txt is that folder's.
class FakeAppTest : public ::testing::Test {
protected:
  std::filesystem::path DataFile() const { return dir_.Path() / "test.txt"; }

  TempDir dir_;
  // The fake platform starts clean and is cleaned again once the application object is gone.
  struct CleanPlatform {
    CleanPlatform() { fake::Reset(); }
    ~CleanPlatform() { fake::Reset(); }
  } platform_;
  ScopedApplication application_{dir_.Path()};
};

}  // namespace noruteka
