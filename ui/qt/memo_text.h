// The memo's text (UTF-16, CR LF breaks) to and from a QPlainTextEdit's paragraphs, exactly.
#pragma once

#include <string_view>

#include "ui/unicode_string.h"

class QPlainTextEdit;

namespace noruteka::qt {

// The editor's whole text: paragraphs joined by CR LF (an empty last paragraph after a final CR LF).
// Every other character comes back as it went in (no-break spaces included).
UnicodeString MemoTextOf(const QPlainTextEdit& editor);

// Replaces the editor's whole text: each CR LF starts a new paragraph. Throws EInvalidOperation
// when the text is longer than the editor can hold; the editor then keeps its text.
void SetMemoText(QPlainTextEdit& editor, std::u16string_view text);

}  // namespace noruteka::qt
