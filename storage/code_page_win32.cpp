// The system's code pages on Windows: the ANSI code page, and the Win32 conversions to and from a memo's units.
#include <climits>
#include <string>

#include <windows.h>

#include "base/errors.h"
#include "storage/code_page_conversion.h"
#include "text/text_codec.h"

namespace noruteka::os {
namespace {

// The code page number of a name as SystemCodePageName writes it ("CP932"); "UTF-8" is 65001.
UINT CodePageNumber(const std::string& name) {
  if (name == "UTF-8" || name == "utf-8") return CP_UTF8;
  if (name.size() > 2 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p')) {
    UINT number = 0;
    for (std::size_t i = 2; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9' || number > 100000) {
        number = 0;
        break;
      }
      number = number * 10 + static_cast<UINT>(name[i] - '0');
    }
    if (number != 0 && IsValidCodePage(number)) return number;
  }
  std::u16string message = u"Unknown code page ";
  message.append(name.begin(), name.end());
  throw EEncodingError(message);
}

// The Win32 conversions take int lengths; a longer run is refused rather than cut.
int CheckedLength(std::size_t size, const std::string& codePage) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    std::u16string message = u"Text too long for the conversion of code page ";
    message.append(codePage.begin(), codePage.end());
    throw EEncodingError(message);
  }
  return static_cast<int>(size);
}

}  // namespace

std::string SystemCodePageName() { return "CP" + std::to_string(GetACP()); }

struct CodePageDecoder::State {
  UINT CodePage = 0;
  std::string Name;
  bool LeadByte[256] = {};  // the bytes that begin a two-byte character
};

CodePageDecoder::CodePageDecoder(const std::string& codePage, MemoUnits /*units*/) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Name = codePage;
  s.CodePage = CodePageNumber(codePage);
  CPINFO info{};
  if (GetCPInfo(s.CodePage, &info)) {
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) s.LeadByte[b] = true;
    }
  }
}

CodePageDecoder::~CodePageDecoder() = default;

std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::u16string& out, bool& lossy) {
  const State& s = *state_;
  std::size_t end = bytes.size();
  if (!last) {
    // A byte that is no lead byte always ends a character; the lead bytes after the last such
    // byte pair up, so an odd count leaves a lead byte whose second byte is in the next piece.
    std::size_t leads = 0;
    while (leads < end && s.LeadByte[static_cast<unsigned char>(bytes[end - 1 - leads])]) ++leads;
    if (leads % 2 == 1) --end;
  }
  if (end == 0) return 0;
  const int length = CheckedLength(end, s.Name);
  // The system's own lenient conversion (flags 0) makes the text; a strict pass only tells
  // whether any byte formed no character, so that storage knows the load was not faithful.
  const int strict = MultiByteToWideChar(s.CodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (strict == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) lossy = true;
  int units = MultiByteToWideChar(s.CodePage, 0, bytes.data(), length, nullptr, 0);
  if (units <= 0) {
    lossy = true;
    return end;
  }
  const std::size_t used = out.size();
  out.resize(used + static_cast<std::size_t>(units));
  units =
      MultiByteToWideChar(s.CodePage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data() + used), units);
  out.resize(used + static_cast<std::size_t>(units > 0 ? units : 0));
  return end;
}

// The system converts a code page to UTF-16 only: a memo of UTF-8 (which this system's memo is
// not; tests use one) gets the UTF-16 rewritten.
std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::string& out, bool& lossy) {
  std::u16string units;
  const std::size_t taken = Decode(bytes, last, units, lossy);
  AppendMemoUtf8(out, units);
  return taken;
}

struct CodePageEncoder::State {
  UINT CodePage = 0;
  std::string Name;
};

CodePageEncoder::CodePageEncoder(const std::string& codePage, MemoUnits /*units*/) : state_(std::make_unique<State>()) {
  state_->Name = codePage;
  state_->CodePage = CodePageNumber(codePage);
}

CodePageEncoder::~CodePageEncoder() = default;

void CodePageEncoder::Encode(std::u16string_view text, std::string& out) {
  const State& s = *state_;
  if (text.empty()) return;
  const int length = CheckedLength(text.size(), s.Name);
  const wchar_t* units = reinterpret_cast<const wchar_t*>(text.data());
  // Flags 0 and no default character of our own: the code page's best fit, else its default.
  int size = WideCharToMultiByte(s.CodePage, 0, units, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  const std::size_t used = out.size();
  out.resize(used + static_cast<std::size_t>(size));
  size = WideCharToMultiByte(s.CodePage, 0, units, length, out.data() + used, size, nullptr, nullptr);
  out.resize(used + static_cast<std::size_t>(size > 0 ? size : 0));
}

void CodePageEncoder::Encode(std::string_view utf8, std::string& out) {
  if (utf8.empty()) return;
  const int length = CheckedLength(utf8.size(), state_->Name);
  std::u16string units(utf8.size(), u'\0');
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, reinterpret_cast<wchar_t*>(units.data()), length);
  units.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  Encode(units, out);
}

void CodePageEncoder::Finish(std::string& /*out*/) {
  // WideCharToMultiByte leaves no state between calls.
}

}  // namespace noruteka::os
