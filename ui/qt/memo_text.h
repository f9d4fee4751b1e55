// The memo's text (UTF-16, CR LF breaks) to and from the editor's UTF-8 bytes, exactly, in pieces.
#pragma once

#include <string>
#include <string_view>

#include "ui/unicode_string.h"

namespace noruteka::qt {

// UTF-16 pieces to the editor's bytes. Every code unit comes back as it went in: a surrogate
// pair becomes one four-byte sequence, also when it is split between two pieces; an unpaired
// surrogate is kept as its own three-byte sequence, which the editor shows as invalid bytes.
class EditorBytesFromMemoText {
public:
  // Appends the bytes of piece to out. A high surrogate at the end waits for the next piece.
  void Append(std::string& out, std::u16string_view piece);
  // Appends what a last high surrogate still waits for.
  void Finish(std::string& out);

private:
  char16_t pendingHigh_ = 0;
};

// The editor's bytes back to UTF-16 pieces, each line break as CR LF: a CR LF stays one break,
// a lone CR or LF (which the editor also counts as a line end) becomes CR LF. A byte that forms
// no sequence becomes U+FFFD. A piece must end at a character boundary.
class MemoTextFromEditorBytes {
public:
  // Appends the text of piece to out. A CR at the end waits for the next piece.
  void Append(std::u16string& out, std::string_view piece);
  // Appends what a last CR still waits for.
  void Finish(std::u16string& out);

private:
  bool pendingCr_ = false;
};

// Where a piece of the editor's bytes may end at most at limit without splitting a character:
// limit itself, or up to three bytes before it when a sequence would be cut.
std::size_t CharacterBoundaryBefore(std::string_view bytes, std::size_t limit) noexcept;

// Whether a text handed over in pieces has a CR or LF outside a CR LF pair, which the memo gives
// back as CR LF; a CR LF may be split between two pieces.
class LoneLineBreakFinder {
public:
  void Feed(std::u16string_view piece) noexcept;
  // Whether every break of the pieces fed so far is a CR LF pair.
  bool OnlyCrLf() const noexcept { return !found_ && !pendingCr_; }

private:
  bool pendingCr_ = false;
  bool found_ = false;
};

// Whether the memo gives this text back unchanged: false when it holds a CR or LF outside a
// CR LF pair, which comes back as CR LF. Every other character, U+2028, U+2029, NEL and
// noncharacters among them, stays a character.
bool MemoHoldsExactly(std::u16string_view text) noexcept;

}  // namespace noruteka::qt
