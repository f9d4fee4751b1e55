// TStrings: the memo's text for storage, and the file-format state of this run.
#include "ui/memo_strings.h"

#include <utility>

namespace noruteka {

std::u16string TStrings::Text() const { return memo_.Text(); }

void TStrings::ReplaceText(std::u16string text) { memo_.SetText(std::move(text)); }

void TStrings::LoadFromFile(const PathString& fileName) { noruteka::LoadMemo(*this, state_, fileName); }

void TStrings::SaveToFile(const PathString& fileName) { noruteka::SaveMemo(*this, state_, fileName); }

}  // namespace noruteka
