// The system's code pages on Linux: the locale's character set, and iconv's conversions to and from a memo's units.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "base/errors.h"
#include "storage/code_page_conversion.h"
#include "text/text_codec.h"

namespace noruteka::os {
namespace {

std::u16string Utf16(std::string_view utf8) { return DecodeUtf8Lenient(utf8).Text; }

// Owns an iconv conversion.
class Converter {
public:
  Converter(const std::string& to, const std::string& from, const std::string& codePage)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw EEncodingError(u"The code page \"" + Utf16(codePage) + u"\" is not known to this system");
    }
  }
  ~Converter() { ::iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const noexcept { return cd_; }

private:
  iconv_t cd_;
};

const char* NativeUtf16() noexcept { return std::endian::native == std::endian::big ? "UTF-16BE" : "UTF-16LE"; }

// The iconv loop: converts what is left of the input into out from `used` on, doubling out while
// iconv asks for room, and moves used past what it wrote. Null input asks a stateful conversion
// for what it still owes. True when all the input was converted; false when iconv stopped for
// another reason, given in errno (EILSEQ, EINVAL), with in at the byte it stopped at.
template <class Text>
bool ConvertGrowing(iconv_t cd, char** in, std::size_t* inLeft, Text& out, std::size_t& used) {
  constexpr std::size_t kUnit = sizeof(typename Text::value_type);
  for (;;) {
    char* outPtr = reinterpret_cast<char*>(out.data() + used);
    std::size_t outLeft = (out.size() - used) * kUnit;
    const std::size_t result = ::iconv(cd, in, inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft / kUnit;
    if (result != static_cast<std::size_t>(-1)) return true;
    if (errno != E2BIG) return false;
    out.resize(out.size() * 2);
  }
}

}  // namespace

std::string SystemCodePageName() {
  // The user's locale from the environment, without touching the process's global locale.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "UTF-8";
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  std::string name = codeset != nullptr ? codeset : "";
  ::freelocale(locale);
  // The C and POSIX locales report ASCII; they count as UTF-8 so no typed character is lost.
  if (name.empty() || name == "ANSI_X3.4-1968") return "UTF-8";
  return name;
}

// iconv's name of the memo's units.
const char* UnitsName(MemoUnits units) noexcept { return units == MemoUnits::Utf8 ? "UTF-8" : NativeUtf16(); }

struct CodePageDecoder::State {
  State(const std::string& codePage, MemoUnits units) : Conversion(UnitsName(units), codePage, codePage) {}
  Converter Conversion;
};

CodePageDecoder::CodePageDecoder(const std::string& codePage, MemoUnits units)
    : state_(std::make_unique<State>(codePage, units)) {}

CodePageDecoder::~CodePageDecoder() = default;

namespace {

// U+FFFD in the units of out.
void AppendReplacement(std::u16string& out, std::size_t& used) {
  if (used == out.size()) out.resize(out.size() * 2);
  out[used++] = kReplacementCharacter;
}
void AppendReplacement(std::string& out, std::size_t& used) {
  if (used + 3 > out.size()) out.resize(out.size() * 2 + 3);
  for (const char byte : std::string_view("\xEF\xBF\xBD")) out[used++] = byte;
}

template <class Text>
std::size_t DecodeCodePage(iconv_t cd, std::string_view bytes, bool last, Text& out, bool& lossy) {
  std::size_t used = out.size();
  // A byte of a code page becomes at most three bytes of UTF-8.
  out.resize(used + (sizeof(typename Text::value_type) == 1 ? 3 : 1) * bytes.size() + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    if (ConvertGrowing(cd, &in, &inLeft, out, used)) break;
    if (errno == EILSEQ) {
      // A byte that starts no character of the code page.
      AppendReplacement(out, used);
      lossy = true;
      ++in;
      --inLeft;
    } else if (!last) {
      // EINVAL: the piece ends inside a character; the caller hands its bytes again.
      break;
    } else {
      // EINVAL at the very end: the bytes end inside a character.
      AppendReplacement(out, used);
      lossy = true;
      inLeft = 0;
    }
  }
  // After the last piece a stateful code page may still have something to emit.
  if (last) ConvertGrowing(cd, nullptr, nullptr, out, used);
  out.resize(used);
  return bytes.size() - inLeft;
}

// The iconv loop of an encoder: a character the code page lacks and iconv knows no substitute
// for becomes the default "?", and the conversion goes on after it.
void EncodeCodePage(iconv_t cd, char* in, std::size_t inLeft, bool utf8, std::string& out) {
  std::size_t used = out.size();
  out.resize(used + inLeft + 16);
  while (inLeft > 0 && !ConvertGrowing(cd, &in, &inLeft, out, used)) {
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = '?';
    std::size_t skip = 2;
    if (utf8) {
      const Utf8Lead lead = Utf8LeadOf(static_cast<unsigned char>(*in));
      skip = lead.Length == 0 ? 1 : lead.Length;
    } else {
      char16_t unit;
      std::memcpy(&unit, in, 2);
      if (IsHighSurrogate(unit) && inLeft >= 4) skip = 4;
    }
    in += std::min(skip, inLeft);
    inLeft -= std::min(skip, inLeft);
  }
  out.resize(used);
}

}  // namespace

std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::u16string& out, bool& lossy) {
  return DecodeCodePage(state_->Conversion.Get(), bytes, last, out, lossy);
}

std::size_t CodePageDecoder::Decode(std::string_view bytes, bool last, std::string& out, bool& lossy) {
  return DecodeCodePage(state_->Conversion.Get(), bytes, last, out, lossy);
}

struct CodePageEncoder::State {
  State(const std::string& codePage, MemoUnits units)
      : Conversion(codePage + "//TRANSLIT", UnitsName(units), codePage) {}
  Converter Conversion;
};

CodePageEncoder::CodePageEncoder(const std::string& codePage, MemoUnits units)
    : state_(std::make_unique<State>(codePage, units)) {}

CodePageEncoder::~CodePageEncoder() = default;

void CodePageEncoder::Encode(std::u16string_view text, std::string& out) {
  EncodeCodePage(state_->Conversion.Get(), const_cast<char*>(reinterpret_cast<const char*>(text.data())),
                 text.size() * 2, false, out);
}

void CodePageEncoder::Encode(std::string_view utf8, std::string& out) {
  EncodeCodePage(state_->Conversion.Get(), const_cast<char*>(utf8.data()), utf8.size(), true, out);
}

void CodePageEncoder::Finish(std::string& out) {
  std::size_t used = out.size();
  out.resize(used + 64);  // a shift sequence is a few bytes
  ConvertGrowing(state_->Conversion.Get(), nullptr, nullptr, out, used);
  out.resize(used);
}

}  // namespace noruteka::os
