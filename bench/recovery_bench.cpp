// The recovery file's costs: what one typed key costs the program's thread and the disk, and replaying 10,000
// records at start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "storage/memo_data_file.h"
#include "storage/recovery_format.h"
#include "testkit/file_bytes.h"
#include "testkit/storage/reference_rebuild.h"
#include "testkit/storage/string_memo.h"
#include "testkit/temp_dir.h"

namespace noruteka {
namespace {

constexpr std::size_t kMemoBytes = 6 << 20;  // a 6 MB memo, as the figures are asked for

// A memo of UTF-8 loaded from a 6 MB data file, with its recovery running.
struct LoadedMemo {
  LoadedMemo() : memo(u"", 0, MemoUnits::Utf8) {
    std::string text;
    while (text.size() < kMemoBytes) text += "A line of the memo, as long as a line of notes tends to be.\r\n";
    testkit::WriteBytes(dir.Path() / "test.txt", "\xEF\xBB\xBF" + text);
    file.Load(memo, format, (dir.Path() / "test.txt").native());
  }
  // The log's size; 0 before the first edit made it.
  std::uint64_t RecoveryBytes() const {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(dir.Path() / ".test.txt.recovery", missing);
    return missing ? 0 : size;
  }
  // Waits until the log grew past size (its writer flushed the last edit).
  void WaitForGrowthPast(std::uint64_t size) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (RecoveryBytes() <= size && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  testkit::TempDir dir{"recovery-bench"};
  test::StringMemo memo;
  MemoFormat format;
  MemoDataFile file;
};

// One key typed at the end: the program's thread applies it and queues its record, nothing more.
void BM_KeyOnTheProgramsThread(benchmark::State& state) {
  LoadedMemo loaded;
  std::size_t end = loaded.memo.Utf8().size();
  for (auto _ : state) {
    loaded.memo.Edit(end, 0, u"k");
    ++end;
  }
  loaded.file.Close();
}
BENCHMARK(BM_KeyOnTheProgramsThread);

// Ten keys, each on the disk before the next (the worst case: no two gathered into one write): the
// bytes the recovery file grows by, per key, and what it holds after the first (its header, which
// names the data file's bytes, and the key).
void BM_BytesWrittenPerKey(benchmark::State& state) {
  LoadedMemo loaded;
  std::size_t end = loaded.memo.Utf8().size();
  loaded.memo.Edit(end++, 0, u"k");
  loaded.WaitForGrowthPast(0);
  const std::uint64_t start = loaded.RecoveryBytes();
  std::size_t keys = 0;
  for (auto _ : state) {
    const std::uint64_t before = loaded.RecoveryBytes();
    loaded.memo.Edit(end++, 0, u"k");
    loaded.WaitForGrowthPast(before);
    ++keys;
  }
  state.counters["bytes_per_key"] = static_cast<double>(loaded.RecoveryBytes() - start) / static_cast<double>(keys);
  state.counters["log_bytes_after_first_key"] = static_cast<double>(start);
  loaded.file.Close();
}
BENCHMARK(BM_BytesWrittenPerKey)->Iterations(10)->UseRealTime();

// A log of a 6 MB copy and 10,000 typed keys read back into the text, as a start after a crash does.
void BM_Replay10000Records(benchmark::State& state) {
  std::string text(kMemoBytes, 'x');
  RecoveryHeader header;
  header.Units = MemoUnits::Utf8;
  std::string log;
  AppendRecoveryHeader(log, header);
  AppendRecoveryCopy(log, text);
  for (std::size_t i = 0; i < 10000; ++i) AppendRecoveryEdit(log, kMemoBytes / 2 + i, 0, "k");
  const auto noDataFile = [](const RecoveryHeader&) { return std::optional<std::string>(); };
  for (auto _ : state) {
    const std::optional<test::RecoveredText> read = test::ReadRecovery(log, noDataFile);
    if (!read || read->Records != 10001) state.SkipWithError("the log did not read back");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_Replay10000Records)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace noruteka
