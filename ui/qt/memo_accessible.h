// The memo as a screen reader sees it: an editable text named "Memo", with its caret and selection.
#pragma once

class QAccessibleEvent;

namespace noruteka::qt {

class MemoEditor;

// Installs, once, the accessibility factory that gives every MemoEditor the interface of
// memo_accessible.cpp. Offsets there are UTF-16 code units of the memo's text, found through the
// document's line index in logarithmic time, so a caret at the end of a large memo costs no more
// than one at its start; notices go out only while an assistive tool listens.
void InstallMemoAccessibility();

// Tells an assistive tool, while one listens, of the memo's caret, selection and edits. By
// default listening is whether the toolkit's accessibility is active, and announce hands the
// event to the toolkit.
using MemoAnnouncement = void (*)(QAccessibleEvent* event);
void AnnounceMemoChanges(MemoEditor& editor, bool (*listening)() = nullptr, MemoAnnouncement announce = nullptr);

}  // namespace noruteka::qt
