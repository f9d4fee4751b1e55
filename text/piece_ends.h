// Where a piece of bytes may end, so that the text before the cut reads as it does in the whole.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/memo_units.h"

namespace noruteka {

// What a piece leaves to the next one waits in front of it; these say where the ready part ends.
// A CR waits in every encoding: whether an LF follows it decides the line break.

// UTF-8, whether a file's (read by the decoders of text_codec.h) or a memo's (read as the memo
// reads it): the piece ends before a sequence whose lead byte is among its last three bytes and
// whose length reaches past the piece, and before a last CR. No reader of ours takes a byte of
// C0..FF as a continuation, so a cut before one changes nothing.
std::size_t Utf8PieceEnd(std::string_view bytes) noexcept;

// UTF-16 stored as bytes (low byte first unless bigEndian): the piece ends after its last whole
// code unit, before a last CR, and, for a memo of UTF-8 (which writes a pair as one sequence),
// before a last high surrogate, which waits for its low half.
std::size_t Utf16PieceEnd(std::string_view bytes, bool bigEndian, MemoUnits units) noexcept;

}  // namespace noruteka
