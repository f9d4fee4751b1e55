// The memo as a screen reader sees it: an editable text named "Memo", with its caret and selection.
#pragma once

class QAccessibleEvent;

namespace noruteka::qt {

class MemoEditor;

// Gives the editor the interface of memo_accessible.cpp, through an accessibility factory
// installed once for every MemoEditor. Offsets there are UTF-16 code units of the memo's text,
// found through the document's line index in logarithmic time, so a caret at the end of a large
// memo costs no more than one at its start; notices go out only while an assistive tool listens.
void InstallMemoAccessibility(MemoEditor& editor);

// Whether the editor tells its container of each change of its text. The editor component's
// own accessibility counts the characters from the start of the text up to each insertion and
// deletion, so the notices are wanted only while an assistive tool listens; InstallMemoAccessibility keeps them
// so as the toolkit's accessibility comes and goes.
void WantEditNotices(MemoEditor& editor, bool wanted);

// Tells an assistive tool, while one listens, of the memo's caret, selection and edits. By
// default listening is whether the toolkit's accessibility is active, and announce hands the
// event to the toolkit.
using MemoAnnouncement = void (*)(QAccessibleEvent* event);
void AnnounceMemoChanges(MemoEditor& editor, bool (*listening)() = nullptr, MemoAnnouncement announce = nullptr);

}  // namespace noruteka::qt
