// The format settings a memo's text carries to its data file: the encoding, the default one, the mark.
#pragma once

#include <optional>

#include "text/text_encoding.h"

namespace noruteka {

// Recorded by ReadMemoFile, read by WriteMemoFile; the memo's lines carry them from the load to the save.
struct MemoFormat {
  // Recorded by ReadMemoFile as soon as the file's first bytes are examined, before decoding, so a
  // failed decoding still records it. Stays empty when the file could not be opened.
  std::optional<TextEncoding> Encoding;
  TextEncoding DefaultEncoding = TextEncoding::Ansi;
  bool WriteBOM = true;
};

}  // namespace noruteka
