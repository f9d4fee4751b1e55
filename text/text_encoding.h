// The encodings a memo data file can have; what each one means is a row of encoding_table.h.
#pragma once

namespace noruteka {

// One value per file format: the byte order of UTF-16 is part of the encoding. ANSI is the legacy
// code page, which a file without a mark has.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

}  // namespace noruteka
