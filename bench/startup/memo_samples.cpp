// The memo files the bench opens, written line by line and converted by iconv where they are not UTF-8.
#include "memo_samples.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <iconv.h>

#include "testkit/file_bytes.h"

namespace noruteka::bench {
namespace {

// One line of the memo in UTF-8, without its break: 80 characters, five of them Japanese.
std::string Line(unsigned number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07u ", number % 10000000u);
  std::string row = digits;
  // 今日はメモ and a blank: 14 characters so far.
  row += "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x83\xA1\xE3\x83\xA2 ";
  static constexpr std::string_view kWords = "the quick brown fox jumps over the lazy dog 0123456789 ";
  for (unsigned characters = 14; characters < 80; ++characters) row += kWords[(number + characters) % kWords.size()];
  return row;
}

// A converter from UTF-8; lines are converted one at a time, so none is split inside a character.
class FromUtf8 {
public:
  explicit FromUtf8(const char* target) : handle_(iconv_open(target, "UTF-8")) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv lacks ") + target);
  }
  ~FromUtf8() { iconv_close(handle_); }
  FromUtf8(const FromUtf8&) = delete;
  FromUtf8& operator=(const FromUtf8&) = delete;

  std::string Convert(std::string text) {
    std::string out(text.size() * 4, '\0');
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    if (iconv(handle_, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) {
      throw std::runtime_error("iconv cannot convert a memo line");
    }
    out.resize(out.size() - outLeft);
    return out;
  }

private:
  iconv_t handle_;
};

}  // namespace

std::string EncodingName(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::Utf8: return "utf8";
    case SampleEncoding::Utf16LE: return "utf16";
    case SampleEncoding::Cp932: return "cp932";
  }
  return "?";
}

void WriteMemoSample(const std::filesystem::path& file, std::size_t bytes, SampleEncoding encoding) {
  std::string text;
  std::optional<FromUtf8> converter;
  switch (encoding) {
    case SampleEncoding::Utf8: text = "\xEF\xBB\xBF"; break;
    case SampleEncoding::Utf16LE:
      text = "\xFF\xFE";
      converter.emplace("UTF-16LE");
      break;
    case SampleEncoding::Cp932: converter.emplace("CP932"); break;
  }
  text.reserve(bytes + 256);
  for (unsigned number = 0;; ++number) {
    std::string line = Line(number) + "\r\n";
    if (converter) line = converter->Convert(std::move(line));
    // Small files still get one line; large ones stop before they pass the size asked for.
    if (number > 0 && text.size() + line.size() > bytes) break;
    text += line;
  }
  testkit::WriteBytes(file, text);
}

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const auto size = std::filesystem::file_size(a, error);
  if (error || size != std::filesystem::file_size(b, error) || error) return false;
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::string left(1 << 20, '\0'), right(1 << 20, '\0');
  while (first && second) {
    first.read(left.data(), static_cast<std::streamsize>(left.size()));
    second.read(right.data(), static_cast<std::streamsize>(right.size()));
    if (first.gcount() != second.gcount()) return false;
    if (!std::equal(left.begin(), left.begin() + first.gcount(), right.begin())) return false;
  }
  return first.eof() && second.eof();
}

}  // namespace noruteka::bench
