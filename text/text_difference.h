// The one replacement that turns a memo's earlier text into its current one, for a control that reports no positions.
#pragma once

#include <cstddef>
#include <string_view>

namespace noruteka {

// At Position, Removed units of the earlier text gave way to Inserted units of the current one
// (current.substr(Position, Inserted)). All zero when the texts are equal.
struct TextDifference {
  std::size_t Position = 0;
  std::size_t Removed = 0;
  std::size_t Inserted = 0;
};

// The shortest such replacement: everything both texts begin with and end with stays. Its edges
// never part a surrogate pair, so that the replaced units are whole characters whenever both texts
// hold only whole ones. Reads each text once at memory speed (a memo of 50 MB is compared in
// milliseconds), so a control's text can be compared on every tick of a timer.
TextDifference FindTextDifference(std::u16string_view earlier, std::u16string_view current) noexcept;

}  // namespace noruteka
