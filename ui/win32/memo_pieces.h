// The memo's text gathered for one replacement: in steps, never past the most the memo holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "memo/memo_text.h"

namespace noruteka::win32 {

// The most UTF-16 units the memo holds, 256 Mi (a file of 256 MiB of ASCII, 512 MiB of UTF-16).
// The 32-bit program links large-address-aware, so on 64-bit Windows it has 4 GiB of address
// space; a memo of this size keeps two whole copies there (the control's buffer and the edit
// watch's, 512 MiB each, each in one block), and a load, a select-all cut or a paste of it needs
// one or two more for a moment. Twice this would need three blocks of 1 GiB at once during a
// load, which an address space split by the system's DLLs does not reliably hold. A larger text
// is refused as the Linux program refuses one past its limit: the memo keeps its text and the
// file stays whole on disk, kept as a backup at the next save. Where less address space is there
// (2 GiB on 32-bit Windows), a memo the memory cannot take is refused the same way.
inline constexpr std::uint64_t kMostMemoUnits = std::uint64_t{1} << 28;

// The room a copy of `units` units is given beyond them, so that typing and small pastes never
// reallocate (and so copy) a large text: a step of a thirty-second of it, between 4 Ki and 1 Mi
// units, rather than the doubling a string does on its own.
std::size_t RoomBeyond(std::size_t units) noexcept;

// Makes text's capacity hold at least `units` units: unchanged when it does, otherwise grown to
// `units` and RoomBeyond(units). Throws EInvalidOperation when the memory is not there.
void ReserveInSteps(std::u16string& text, std::size_t units);

// A replacement of the memo's text gathered in pieces of its own (so that no guess from the file's
// size reserves twice the text) and joined once at Commit into one string with room to grow,
// handed to commit. Append throws EInvalidOperation past kMostMemoUnits or when the memory is not
// there; the memo keeps its text then.
std::unique_ptr<MemoTextPieces> GatherMemoPiecesInSteps(std::uint64_t sizeHint,
                                                        std::function<void(std::u16string)> commit);

}  // namespace noruteka::win32
