// ReadMemoFile and WriteMemoFile of 50 MB files (UTF-8, UTF-16 LE, CP932) next to `cat file > /dev/null` and `cp` +
// sync, and the close's save next to the safe-save floor. Run: build/storage_file_bench [directory]   (default: the
// system's temporary directory); NORUTEKA_BENCH_CLOSE_ONLY=1 runs the close alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "storage/memo_file.h"
#include "testkit/file_bytes.h"
#include "testkit/storage/memo_whole.h"
#include "text/text_codec.h"

namespace noruteka::bench {
namespace {

// A memo that takes the text the way an editor does, in its own units (UTF-8 as the Linux memo,
// UTF-16 as the Windows one): pieces appended to a buffer it keeps from one load to the next, and
// pieces of about 1 MiB handed out for a save. The figures are then storage's own cost, not that
// of a string growing from nothing.
template <class Unit>
class EditorLikeMemo : public MemoText {
public:
  using Text = std::basic_string<Unit>;
  using View = std::basic_string_view<Unit>;
  MemoUnits Units() const noexcept override { return sizeof(Unit) == 1 ? MemoUnits::Utf8 : MemoUnits::Utf16; }
  void SetText(const std::u16string& text) {
    if constexpr (sizeof(Unit) == 1) {
      text_.clear();
      AppendMemoUtf8(text_, text);
    } else {
      text_ = text;
    }
  }
  void ReadText(const MemoTextSink& sink) const override {
    constexpr std::size_t kPiece = (1 << 20) / sizeof(Unit);
    for (std::size_t at = 0; at < text_.size(); at += kPiece) sink(View(text_).substr(at, kPiece));
  }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    return std::make_unique<Replacement>(*this, sizeHint);
  }

private:
  class Replacement final : public MemoTextPieces {
  public:
    Replacement(EditorLikeMemo& memo, std::uint64_t sizeHint) : memo_(memo) {
      memo_.incoming_.clear();
      memo_.incoming_.reserve(static_cast<std::size_t>(sizeHint));
    }
    void Append(MemoPiece piece) override { memo_.incoming_.append(std::get<View>(piece)); }
    void Commit() override { memo_.text_.swap(memo_.incoming_); }

  private:
    EditorLikeMemo& memo_;
  };

  Text text_;
  Text incoming_;
};

// A memo that only counts what it is handed: ReadMemoFile into it is storage's cost alone.
class CountingMemo : public MemoText {
public:
  explicit CountingMemo(MemoUnits units) : units_(units) {}
  MemoUnits Units() const noexcept override { return units_; }
  void ReadText(const MemoTextSink&) const override {}
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t) override { return std::make_unique<Counter>(); }

private:
  class Counter final : public MemoTextPieces {
  public:
    void Append(MemoPiece piece) override {
      units_ += std::visit([](auto units) { return units.size(); }, piece);
    }
    void Commit() override {}

  private:
    std::size_t units_ = 0;
  };
  MemoUnits units_;
};

// Lines of 80 characters and CR LF, about `bytes` bytes once written as the case's encoding;
// one word in 40 beyond ASCII, and one line in 8 Japanese for the CP932 case.
std::u16string Lines80(std::size_t bytes, bool japanese, std::size_t bytesPerUnit) {
  std::mt19937 random(1);
  const std::u16string words[] = {u"the", u"memo", u"calendar", u"note",    u"and",      u"of",
                                  u"to",  u"1234", u"meeting",  u"(draft)", u"tomorrow", u"lunch"};
  const std::u16string rare[] = {u"caf\u00E9", u"na\u00EFve", u"\u2192"};
  const std::u16string kana[] = {u"\u4ECA\u65E5\u306F", u"\u4F1A\u8B70", u"\u30E1\u30E2", u"\u4E88\u5B9A"};
  std::u16string text;
  while (text.size() * bytesPerUnit < bytes) {
    std::u16string line;
    const bool japaneseLine = japanese && random() % 8 == 0;
    while (line.size() < 80) {
      const std::u16string& word = japaneseLine                      ? kana[random() % std::size(kana)]
                                   : !japanese && random() % 40 == 0 ? rare[random() % std::size(rare)]
                                                                     : words[random() % std::size(words)];
      line += word;
      line += u' ';
    }
    line.resize(80);
    text += line;
    text += u"\r\n";
  }
  return text;
}

constexpr int kRounds = 7;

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

struct Case {
  const char* name;
  TextEncoding encoding;
  const char* codePage;
  bool japanese;
  std::size_t bytesPerUnit;  // roughly, to size the text
};

template <class Unit>
void RunCase(const Case& c, const std::filesystem::path& dir) {
  const std::string file = (dir / "test.txt").string();
  const std::string copy = (dir / "copy.txt").string();
  test::MemoFileState state;
  state.CodePage = AnsiCodePage::Named(c.codePage);
  state.Encoding = c.encoding;
  {
    EditorLikeMemo<Unit> source;
    source.SetText(Lines80(50'000'000, c.japanese, c.bytesPerUnit));
    WriteMemoFile(source, state, file);
  }
  const double megabytes = static_cast<double>(std::filesystem::file_size(file)) / 1e6;

  EditorLikeMemo<Unit> memo;
  // Two untimed loads give the memo its buffers, as an editor that has run a while has them.
  ReadMemoFile(memo, state, file);
  ReadMemoFile(memo, state, file);
  const double load = MedianMilliseconds([&] { ReadMemoFile(memo, state, file); });
  CountingMemo counting(memo.Units());
  test::MemoFileState countingState = state;
  const double loadAlone = MedianMilliseconds([&] { ReadMemoFile(counting, countingState, file); });
  const double save = MedianMilliseconds([&] { WriteMemoFile(memo, state, file); });
  const double cat = MedianMilliseconds([&] { Shell("cat '" + file + "' > /dev/null"); });
  const double cpSync = MedianMilliseconds([&] { Shell("cp '" + file + "' '" + copy + "' && sync '" + copy + "'"); });
  std::filesystem::remove(copy);

  std::printf("%s, memo of %s: %.1f MB, lines of 80 characters with CR LF, median of %d rounds\n", c.name,
              sizeof(Unit) == 1 ? "UTF-8 (Linux)" : "UTF-16 (Windows)", megabytes, kRounds);
  std::printf("  ReadMemoFile        %8.1f ms  %7.1f MB/s  %5.2f x cat\n", load, megabytes / load * 1e3, load / cat);
  std::printf("    of which storage  %8.1f ms  %7.1f MB/s  %5.2f x cat (into a memo that only counts)\n", loadAlone,
              megabytes / loadAlone * 1e3, loadAlone / cat);
  std::printf("  cat file >/dev/null %8.1f ms\n", cat);
  std::printf("  WriteMemoFile       %8.1f ms  %7.1f MB/s  %5.2f x cp + sync\n", save, megabytes / save * 1e3,
              save / cpSync);
  std::printf("  cp + sync copy      %8.1f ms\n", cpSync);
}

// The safe-save floor: the same bytes into a new temporary file, fdatasync, a rename over the
// file, and the folder flushed.
void SafeSave(const std::string& bytes, const std::filesystem::path& file) {
  const std::filesystem::path temporary = file.string() + ".floor.tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (std::size_t at = 0; ok && at < bytes.size(); at += std::size_t{1} << 20) {
    const std::size_t size = std::min(bytes.size() - at, std::size_t{1} << 20);
    ok = ::write(fd, bytes.data() + at, size) == static_cast<ssize_t>(size);
  }
  ok = ok && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  if (!ok) {
    std::fprintf(stderr, "the safe-save floor failed\n");
    std::exit(1);
  }
}

// A data file last written long ago, as a note saved in an earlier run is.
void Age(const std::string& file) {
  timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// The close's save of a 50 MB UTF-8 memo loaded from test.txt, with no edit and with one, beside
// the safe-save floor of the same bytes, in alternate rounds; and the save of a test.txt written
// just before its load, which the save reads and hashes to tell a change.
void CloseCase(const std::filesystem::path& dir) {
  const std::string file = (dir / "test.txt").string();
  test::MemoFileState state;
  state.CodePage = AnsiCodePage::Named("UTF-8");
  state.Encoding = TextEncoding::Utf8;
  state.WriteBOM = true;
  EditorLikeMemo<char> memo, edited;
  const std::u16string text = Lines80(50'000'000, false, 1);
  memo.SetText(text);
  edited.SetText(text.substr(0, text.size() - 1) + u"!");
  WriteMemoFile(memo, state, file);
  const std::string bytes = testkit::ReadBytes(file);
  std::vector<double> unedited, withEdit, fresh, floor;
  const auto timed = [](std::vector<double>& times, const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  for (int round = 0; round < kRounds; ++round) {
    for (auto* times : {&unedited, &withEdit, &fresh}) {
      SafeSave(bytes, file);
      if (times != &fresh) Age(file);
      EditorLikeMemo<char> loaded;
      ReadMemoFile(loaded, state, file);
      timed(*times, [&] { WriteMemoFile(times == &withEdit ? edited : memo, state, file); });
    }
    Age(file);
    timed(floor, [&] { SafeSave(bytes, file); });
  }
  const auto median = [](std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  std::printf("the close's save, UTF-8 memo of %.1f MB, median of %d rounds, against the safe-save floor\n",
              static_cast<double>(bytes.size()) / 1e6, kRounds);
  std::printf("  test.txt unchanged since its load, no edit  %8.1f ms  %5.2f x the floor\n", median(unedited),
              median(unedited) / median(floor));
  std::printf("  test.txt unchanged since its load, an edit  %8.1f ms  %5.2f x the floor\n", median(withEdit),
              median(withEdit) / median(floor));
  std::printf("  test.txt written just before its load       %8.1f ms  %5.2f x the floor\n", median(fresh),
              median(fresh) / median(floor));
  std::printf("  floor: temporary file, fdatasync, rename, folder fsync  %8.1f ms\n", median(floor));
  std::vector<double> hash;
  std::uint64_t seen = 0;
  for (int round = 0; round < kRounds; ++round) timed(hash, [&] { seen ^= BytesFingerprint::Of(bytes).Hash; });
  std::printf("  the fingerprint of those bytes (BytesFingerprint::Of)  %8.1f ms  (%016llx)\n", median(hash),
              static_cast<unsigned long long>(seen));
}

int Run(const std::filesystem::path& base) {
  const std::filesystem::path dir = base / ("noruteka-file-bench-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  std::printf("in %s\n", base.string().c_str());
  CloseCase(dir);
  if (std::getenv("NORUTEKA_BENCH_CLOSE_ONLY") != nullptr) {
    std::filesystem::remove_all(dir);
    return 0;
  }
  const Case cases[] = {{"UTF-8 with mark", TextEncoding::Utf8, "UTF-8", false, 1},
                        {"UTF-16 LE with mark", TextEncoding::Utf16LE, "UTF-8", false, 2},
                        {"ANSI, code page CP932", TextEncoding::Ansi, "CP932", true, 1}};
  for (const Case& c : cases) {
    RunCase<char>(c, dir);
    RunCase<char16_t>(c, dir);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace noruteka::bench

int main(int argc, char** argv) {
  return noruteka::bench::Run(argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path());
}
