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
      if (c == '\r') shown += "\\r";
      else if (c == '\n') shown += "\\n";
      else shown += c;
    }
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", name.c_str(), shown.empty() ? "" : ": ", shown.c_str());
    std::fflush(stdout);
    if (!ok) ++failures_;
  }
  void Note(const std::string& text) {
    std::printf("     %s\n", text.c_str());
    std::fflush(stdout);
  }
  int Failures() const noexcept { return failures_; }

private:
  int failures_ = 0;
};

}  // namespace noruteka::wine_test
