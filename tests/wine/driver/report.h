// The driver's report: one line per check, and the count of failures.
#pragma once

#include <cstdio>
#include <string>

namespace noruteka::wine_test {

class Report {
public:
  void Check(bool ok, const std::string& name, const std::string& detail = {}) {
    std::string shown;
    for (char c : detail) {
      if (c == '\r')
        shown += "\\r";
      else if (c == '\n')
        shown += "\\n";
      else
        shown += c;
    }
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", name.c_str(), shown.empty() ? "" : ": ", shown.c_str());
    std::fflush(stdout);
    ++checks_;
    if (!ok) ++failures_;
  }
  void Note(const std::string& text) {
    std::printf("     %s\n", text.c_str());
    std::fflush(stdout);
  }
  int Failures() const noexcept { return failures_; }
  int Checks() const noexcept { return checks_; }
  // Prints the closing line; true when checks ran and none failed. A run with no check passes
  // nothing: a group name misspelt after --only, or cases that all skipped, must not read as a pass.
  bool Close() const {
    const bool passed = checks_ > 0 && failures_ == 0;
    std::printf("%s: %d checks, %d failed\n", passed ? "PASSED" : "FAILED", checks_, failures_);
    std::fflush(stdout);
    return passed;
  }

private:
  int checks_ = 0;
  int failures_ = 0;
};

}  // namespace noruteka::wine_test
