// The ANSI code page: which one the system uses, and whether it is UTF-8.
#include "storage/code_page.h"

#include <cctype>

#include "storage/os_file.h"

namespace noruteka {
AnsiCodePage AnsiCodePage::System() { return AnsiCodePage(os::SystemCodePageName()); }

AnsiCodePage AnsiCodePage::Named(std::string name) { return AnsiCodePage(std::move(name)); }

bool AnsiCodePage::IsUtf8() const noexcept {
  std::string folded;
  for (const char c : name_) {
    if (c != '-' && c != '_') folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return folded == "UTF8" || folded == "CP65001";
}

}  // namespace noruteka
