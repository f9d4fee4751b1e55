// The calendar tests' one QApplication for the whole run, gone before main() returns.
#pragma once

#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

namespace noruteka::qt {

class QtEnvironment : public ::testing::Environment {
public:
  // prepare runs once the application exists (an accessibility factory to install, say).
  explicit QtEnvironment(void (*prepare)() = nullptr) : prepare_(prepare) {}
  void SetUp() override {
    static int argc = 1;
    static char name[] = "qt_calendar_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    if (prepare_ != nullptr) prepare_();
  }
  void TearDown() override { app_.reset(); }

private:
  void (*prepare_)();
  std::unique_ptr<QApplication> app_;
};

}  // namespace noruteka::qt
