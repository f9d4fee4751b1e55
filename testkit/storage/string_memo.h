// A memo that is a string in its own units, standing for the editor in storage's tests and fuzzers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "memo/memo_text.h"
#include "text/text_codec.h"

namespace noruteka::test {

// A memo that is just a string of UTF-16, or of UTF-8 as the Linux memo holds it (an unpaired
// surrogate as its own three-byte sequence); it can be told to refuse the next replacement, or to
// be an editor that would not give the text back unchanged. With pieceUnits > 0 it is an editor
// that gives its text in pieces of that many units (cut anywhere, also inside a character) and
// takes a replacement piece by piece (counted), so that every edge between two pieces is crossed;
// with 0 it takes and gives its text whole.
class StringMemo : public MemoText {
public:
  explicit StringMemo(std::u16string text = u"Memo1\r\n", std::size_t pieceUnits = 0,
                      MemoUnits units = MemoUnits::Utf16)
      : pieceUnits_(pieceUnits), units_(units) {
    SetText(text);
  }
  MemoUnits Units() const noexcept override { return units_; }
  // The text as the memo reads it back, in UTF-16.
  std::u16string Text() const { return units_ == MemoUnits::Utf8 ? MemoUtf8ToUtf16(utf8_) : utf16_; }
  // The memo's own units: its UTF-8 bytes (a memo of UTF-8), or its UTF-16 as bytes.
  const std::string& Utf8() const { return utf8_; }
  void SetText(const std::u16string& text) {
    utf16_ = text;
    utf8_.clear();
    if (units_ == MemoUnits::Utf8) {
      AppendMemoUtf8(utf8_, text);
      utf16_.clear();
    }
  }
  void ReadText(const MemoTextSink& sink) const override {
    ++textReads_;
    ReportEdits();
    if (units_ == MemoUnits::Utf8) {
      ReadIn(std::string_view(utf8_), sink);
    } else {
      ReadIn(std::u16string_view(utf16_), sink);
    }
  }
  // Known without reading the text out, as a control that keeps its length knows it.
  std::uint64_t UnitCount() const override {
    ReportEdits();
    return units_ == MemoUnits::Utf8 ? utf8_.size() : utf16_.size();
  }
  // How often the whole text was read out.
  std::size_t TextReads() const { return textReads_; }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t /*sizeHint*/) override {
    return std::make_unique<Pieces>(*this);
  }
  void WatchEdits(MemoEditSink sink) override { watcher_ = std::move(sink); }
  // Edits not yet told go to the watcher now.
  void ReportEdits() const override {
    for (const Untold& edit : untold_) Tell(edit);
    untold_.clear();
  }
  // An edit as the user makes it (units of the memo; for a memo of UTF-8, bytes): applied, then
  // told to the watcher, at once or, for a memo that tells late, at the next ReportEdits or
  // ReadText.
  void Edit(std::size_t position, std::size_t removed, std::u16string_view inserted) {
    Untold edit{position, removed, {}, {}};
    if (units_ == MemoUnits::Utf8) {
      AppendMemoUtf8(edit.Utf8, inserted);
      utf8_.replace(position, removed, edit.Utf8);
    } else {
      edit.Utf16.assign(inserted);
      utf16_.replace(position, removed, inserted);
    }
    if (tellsLate_) {
      untold_.push_back(std::move(edit));
    } else {
      Tell(edit);
    }
  }
  // Tells of its edits only when asked (as a memo that reports them on a timer).
  void TellLate(bool late) { tellsLate_ = late; }
  void Refuse(bool refuse) { refuse_ = refuse; }
  // The pieces appended to replacements so far, committed or not.
  std::size_t PiecesTaken() const { return piecesTaken_; }

private:
  struct Untold {
    std::size_t Position;
    std::size_t Removed;
    std::string Utf8;
    std::u16string Utf16;
  };
  void Tell(const Untold& edit) const {
    if (!watcher_) return;
    if (units_ == MemoUnits::Utf8) {
      watcher_(MemoEdit{edit.Position, edit.Removed, std::string_view(edit.Utf8)});
    } else {
      watcher_(MemoEdit{edit.Position, edit.Removed, std::u16string_view(edit.Utf16)});
    }
  }

  template <class View>
  void ReadIn(View text, const MemoTextSink& sink) const {
    if (pieceUnits_ == 0) return sink(text);
    for (std::size_t at = 0; at < text.size(); at += pieceUnits_) sink(text.substr(at, pieceUnits_));
  }

  class Pieces final : public MemoTextPieces {
  public:
    explicit Pieces(StringMemo& memo) : memo_(memo) {}
    void Append(MemoPiece piece) override {
      if (memo_.units_ == MemoUnits::Utf8) {
        utf8_ += std::get<std::string_view>(piece);
      } else {
        utf16_ += std::get<std::u16string_view>(piece);
      }
      ++memo_.piecesTaken_;
    }
    void Commit() override {
      if (memo_.refuse_) throw EInvalidOperation(u"The memo refuses the text");
      memo_.utf8_ = std::move(utf8_);
      memo_.utf16_ = std::move(utf16_);
    }

  private:
    StringMemo& memo_;
    std::string utf8_;
    std::u16string utf16_;
  };

  std::u16string utf16_;
  std::string utf8_;
  MemoEditSink watcher_;
  mutable std::vector<Untold> untold_;
  bool tellsLate_ = false;
  std::size_t pieceUnits_;
  MemoUnits units_;
  std::size_t piecesTaken_ = 0;
  mutable std::size_t textReads_ = 0;
  bool refuse_ = false;
};

}  // namespace noruteka::test
