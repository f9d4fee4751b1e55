// The texts of the error box: its message rule and the application title rule.
#pragma once

#include <functional>
#include <string_view>

#include "base/errors.h"
#include "ui/unicode_string.h"

namespace noruteka {

// The message of the innermost wrapped Exception when that message is not empty, else E's own.
UnicodeString InnermostMessage(const Exception& error);

// Appends "." when the text is not empty and its last UTF-16 unit is above that of "." (46).
UnicodeString WithFullStop(UnicodeString text);

// The error box text for E: WithFullStop(InnermostMessage(E)).
UnicodeString ErrorBoxText(const Exception& error);

// The application title from the executable's full file name: the part after the last path
// separator ("\" on Windows, "/" elsewhere), cut at its first ".", every character
// after the first converted by lowerCase.
UnicodeString TitleFromExeName(std::u16string_view exeName,
                               const std::function<UnicodeString(const UnicodeString&)>& lowerCase);

}  // namespace noruteka
