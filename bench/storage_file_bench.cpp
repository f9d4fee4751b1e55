// LoadMemo and SaveMemo of a 50 MB file next to `cat file > /dev/null` and `cp`, as medians and ratios.
// Run: build/storage_file_bench [directory]   (default: the system's temporary directory)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_texts.h"
#include "storage/memo_file.h"

namespace noruteka::bench {
namespace {

class StringMemo : public MemoText {
public:
  explicit StringMemo(std::u16string text) : text_(std::move(text)) {}
  std::u16string Text() const override { return text_; }
  void ReplaceText(std::u16string text) override { text_ = std::move(text); }

private:
  std::u16string text_;
};

constexpr int kRounds = 5;

double MedianMilliseconds(const std::function<void()>& action) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    action();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kRounds / 2];
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

int Run(const std::filesystem::path& base) {
  const std::filesystem::path dir = base / ("noruteka-file-bench-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "test.txt").string();
  const std::string copy = (dir / "copy.txt").string();

  MemoFileState state;
  state.CodePage = AnsiCodePage::Named("UTF-8");
  state.Encoding = TextEncoding::Utf8;
  SaveMemo(StringMemo(MostlyAsciiText(50'000'000)), state, file);
  const double megabytes = static_cast<double>(std::filesystem::file_size(file)) / 1e6;

  StringMemo memo(u"");
  const double load = MedianMilliseconds([&] { LoadMemo(memo, state, file); });
  const double save = MedianMilliseconds([&] { SaveMemo(memo, state, file); });
  const double cat = MedianMilliseconds([&] { Shell("cat '" + file + "' > /dev/null"); });
  const double cp = MedianMilliseconds([&] { Shell("cp '" + file + "' '" + copy + "'"); });
  const double cpSync = MedianMilliseconds([&] { Shell("cp '" + file + "' '" + copy + "' && sync '" + copy + "'"); });
  std::filesystem::remove_all(dir);

  std::printf("%.1f MB of mostly-ASCII UTF-8 with CR LF, median of %d rounds, in %s\n", megabytes, kRounds,
              base.string().c_str());
  std::printf("  LoadMemo            %8.1f ms  %7.1f MB/s  %5.2f x the time of cat\n", load, megabytes / load * 1e3,
              load / cat);
  std::printf("  cat file >/dev/null %8.1f ms  %7.1f MB/s\n", cat, megabytes / cat * 1e3);
  std::printf("  SaveMemo            %8.1f ms  %7.1f MB/s  %5.2f x the time of cp, %5.2f x cp + sync\n", save,
              megabytes / save * 1e3, save / cp, save / cpSync);
  std::printf("  cp                  %8.1f ms  %7.1f MB/s\n", cp, megabytes / cp * 1e3);
  std::printf("  cp + sync copy      %8.1f ms  %7.1f MB/s\n", cpSync, megabytes / cpSync * 1e3);
  return 0;
}

}  // namespace
}  // namespace noruteka::bench

int main(int argc, char** argv) {
  return noruteka::bench::Run(argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path());
}
