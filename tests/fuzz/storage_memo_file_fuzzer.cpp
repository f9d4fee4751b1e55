// Fuzzes ReadMemoFile -> WriteMemoFile -> ReadMemoFile on real files: same text, a backup exactly for a lossy or failed
// load.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <unistd.h>

#include "base/errors.h"
#include "fuzz_invariants.h"
#include "storage/memo_file.h"
#include "testkit/storage/memo_whole.h"
#include "testkit/storage/string_memo.h"
#include "text/text_codec.h"

using namespace noruteka;

namespace {

// One directory for the whole run, on tmpfs where there is one (saves flush to disk).
const std::filesystem::path& Directory() {
  static const std::filesystem::path directory = [] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::filesystem::path dir = base / ("noruteka-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::atexit([] { std::filesystem::remove_all(Directory()); });
    return dir;
  }();
  return directory;
}

}  // namespace

// The first input byte picks the ANSI code page, how many bytes ReadMemoFile reads at a time and the
// memo's units; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MemoUnits units = data[0] / 48 % 2 == 0 ? MemoUnits::Utf16 : MemoUnits::Utf8;
  static const char* const codePages[] = {"UTF-8", "CP932", "CP1252"};
  const AnsiCodePage codePage = AnsiCodePage::Named(codePages[data[0] % 3]);
  const std::size_t readBytes = data[0] < 3 ? MemoBytesDecoder::kDefaultPieceBytes : 1 + data[0] / 3 % 16;
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::filesystem::path dir = Directory();
  const PathString path = (dir / "test.txt").native();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

  // Copied from one made once: asking the system for its code page loads the locale's data each time.
  static const test::MemoFileState kFreshState;
  test::StringMemo memo(u"Memo1\r\n", 0, units);
  test::MemoFileState state = kFreshState;
  state.CodePage = codePage;
  bool loaded = true;
  try {
    ReadMemoFile(memo, state, path, readBytes);
  } catch (const EEncodingError&) {
    loaded = false;
  }
  fuzz::RequireMemoText(memo.Text());
  fuzz::Require(state.Encoding.has_value(), "no encoding recorded after the file was read");
  const bool faithful = state.DiskBytes.has_value();
  WriteMemoFile(memo, state, path);

  std::size_t backups = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() == "test.txt") continue;
    fuzz::Require(entry.path().extension() == ".bak", "a file other than a backup was left");
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::Require(kept == file, "the backup differs from the file on disk");
    ++backups;
  }
  fuzz::Require(backups == (faithful ? 0u : 1u), "a backup was made when it should not, or not when it should");
  fuzz::Require(!faithful || loaded, "a failed load counted as faithful");

  test::StringMemo second(u"Memo1\r\n", 0, units);
  test::MemoFileState secondState = kFreshState;
  secondState.CodePage = codePage;
  ReadMemoFile(second, secondState, path);
  const bool legacyLossy = state.Encoding == TextEncoding::Ansi && !codePage.IsUtf8() && !faithful;
  // A UTF-8 ANSI code page writes the UTF-8 mark, so the second load reads strict UTF-8.
  const bool sameEncoding =
      secondState.Encoding == state.Encoding || (state.Encoding == TextEncoding::Ansi && codePage.IsUtf8());
  if (loaded && !legacyLossy && sameEncoding) {
    fuzz::Require(second.Text() == memo.Text(), "the second load differs from the first");
  }
  return 0;
}
