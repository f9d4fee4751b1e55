// The memo's text (UTF-16, CR LF breaks) to and from a QPlainTextEdit's paragraphs, exactly.
#pragma once

#include "ui/unicode_string.h"

class QPlainTextEdit;

namespace noruteka::qt {

// The editor's whole text: paragraphs joined by CR LF (an empty last paragraph after a final CR LF).
// Every other character comes back as it went in (no-break spaces included).
UnicodeString MemoTextOf(const QPlainTextEdit& editor);

// Replaces the editor's whole text: each CR LF starts a new paragraph. Throws EInvalidOperation
// when the text is longer than the editor can hold; the editor then keeps its text. The text is
// taken over and released once the editor has built its document from it.
void SetMemoText(QPlainTextEdit& editor, UnicodeString text);

}  // namespace noruteka::qt
