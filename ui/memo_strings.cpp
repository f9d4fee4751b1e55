// TStrings: the memo's text for storage.
#include "ui/memo_strings.h"

#include <utility>

namespace noruteka {

std::u16string TStrings::Text() const { return memo_.Text(); }

void TStrings::ReplaceText(std::u16string text) { memo_.SetText(std::move(text)); }

}  // namespace noruteka
