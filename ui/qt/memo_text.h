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
// when the text is longer than the editor can hold; the editor then keeps its text. The text is
// taken over and released once the editor has built its document from it.
void SetMemoText(QPlainTextEdit& editor, UnicodeString text);

// Whether the editor gives this text back unchanged: false when it holds a character that the
// editor's document turns into a paragraph break (a CR or LF outside a CR LF pair, U+2029,
// U+FDD0, U+FDD1), which would come back as CR LF.
bool MemoHoldsExactly(std::u16string_view text) noexcept;

}  // namespace noruteka::qt
