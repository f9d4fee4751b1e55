// Whether a font draws a text's characters as glyphs or as the box it draws for a character it lacks.
#pragma once

#include <string>

#include <windows.h>

namespace noruteka::wine_test {

// The characters of text (spaces aside) that font draws as it draws a code point no font has
// (U+0378, unassigned), or as nothing at all: the empty boxes a label shows when neither the face
// nor any font linked to it has a glyph. Drawn through ExtTextOut, the path the controls draw
// their labels through, so the system's font links and substitutes take part as they do there.
std::wstring BoxedCharacters(const LOGFONTW& font, const std::wstring& text);

// The face the program gives its controls, as it creates it (height as CreateFont takes it).
LOGFONTW ProgramFont(int height, bool bold);

}  // namespace noruteka::wine_test
