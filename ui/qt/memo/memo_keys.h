// The editing keys the memo keeps: the usual ones of a plain text field, none of a code editor's.
#pragma once

class QsciScintillaBase;

namespace noruteka::qt {

// Clears the editor's whole key map and binds only the usual editing keys: the arrows, Home,
// End, Page Up and Page Down, each with Shift and Ctrl; Backspace and Delete, with Ctrl for a
// word; Enter; Ctrl+A, Ctrl+C/X/V, Shift+Insert, Ctrl+Insert, Shift+Delete; Ctrl+Z, Ctrl+Y and
// Ctrl+Shift+Z; Insert for overtype. Tab and Shift+Tab never reach the editor (they move the
// focus), and the extra commands (line duplicate, cut or transpose, case change, zoom, ...) are gone.
void KeepOnlyMemoKeys(QsciScintillaBase& editor);

}  // namespace noruteka::qt
