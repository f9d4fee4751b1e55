// Shared helpers of the storage tests: a plain-string memo, a temporary directory, and file bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <stdlib.h>

#include "base/errors.h"
#include "storage/memo_bytes.h"
#include "storage/memo_text.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"

namespace noruteka::test {

// A memo that is just a string; it can be told to refuse the next replacement, or to be an editor
// that would not give the text back unchanged. With pieceUnits > 0 it is an editor that gives its
// text in pieces of that many code units and takes a replacement piece by piece (counted), so
// that every edge between two pieces is crossed; with 0 it takes and gives its text whole.
class StringMemo : public MemoText {
public:
  explicit StringMemo(std::u16string text = u"Memo1\r\n", std::size_t pieceUnits = 0)
      : text_(std::move(text)), pieceUnits_(pieceUnits) {}
  std::u16string Text() const override { return text_; }
  void ReplaceText(std::u16string text) override {
    if (refuse_) throw EInvalidOperation(u"The memo refuses the text");
    text_ = std::move(text);
  }
  bool HoldsExactly(std::u16string_view) const override { return exact_; }
  void ReadText(const MemoTextSink& sink) const override {
    if (pieceUnits_ == 0) return MemoText::ReadText(sink);
    for (std::size_t at = 0; at < text_.size(); at += pieceUnits_) {
      sink(std::u16string_view(text_).substr(at, pieceUnits_));
    }
  }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    if (pieceUnits_ == 0) return MemoText::BeginReplace(sizeHint);
    return std::make_unique<Pieces>(*this);
  }
  void Refuse(bool refuse) { refuse_ = refuse; }
  void Inexact(bool inexact) { exact_ = !inexact; }
  // The pieces appended to replacements so far, committed or not.
  std::size_t PiecesTaken() const { return piecesTaken_; }

private:
  class Pieces final : public MemoTextPieces {
  public:
    explicit Pieces(StringMemo& memo) : memo_(memo) {}
    void Append(std::u16string_view piece) override {
      text_ += piece;
      ++memo_.piecesTaken_;
    }
    bool HoldsExactly() const override { return memo_.HoldsExactly(text_); }
    void Commit() override { memo_.ReplaceText(std::move(text_)); }

  private:
    StringMemo& memo_;
    std::u16string text_;
  };

  std::u16string text_;
  std::size_t pieceUnits_;
  std::size_t piecesTaken_ = 0;
  bool refuse_ = false;
  bool exact_ = true;
};

// How a test memo and LoadMemo cut the text: whole (the memo's defaults, LoadMemo's usual reads),
// or in small pieces that put an edge at every few bytes and code units.
struct PieceWay {
  const char* name;
  std::size_t memoUnits;  // 0: the memo takes and gives its text whole
  std::size_t readBytes;  // the bytes LoadMemo reads at a time
};
inline constexpr PieceWay kPieceWays[] = {{"whole", 0, MemoBytesDecoder::kDefaultPieceBytes}, {"pieces_of_1", 1, 1},
                                          {"pieces_of_7", 7, 7}};

// The names in a directory, sorted.
inline std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// The test kit's temporary folder, whose names the storage tests check.
class TempDir : public testkit::TempDir {
public:
  TempDir() : testkit::TempDir("storage") {}
  // The names in the directory, sorted.
  std::set<std::string> Names() const { return test::Names(Path()); }
};

using testkit::ReadBytes;
using testkit::WriteBytes;

// "61 0D 0A" for failure messages.
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline std::string Hex(const std::u16string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char16_t u : text) {
    if (!out.empty()) out += ' ';
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
  }
  return out;
}

}  // namespace noruteka::test
