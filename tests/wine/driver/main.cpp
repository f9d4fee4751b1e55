// The Wine test driver: starts noruteka.exe as a user would and checks its window, keys, close paths and test.txt.
//
// Usage: noruteka_wine_driver.exe <noruteka.exe> <work directory> [--screenshot <file.png>] [--only <group>]
//                                 [--read-only-folder <folder holding noruteka.exe and test.txt>]
//        noruteka_wine_driver.exe --probe          (exits 0: this Wine runs programs of this build)
//        noruteka_wine_driver.exe --list-groups    (prints the groups --only takes, one a line)
// Each case runs a fresh copy of the program in its own directory with a prepared test.txt.
// Prints one line per check and exits with 1 when any check failed or none ran.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "cases.h"
#include "report.h"

namespace {

// The screen's resolution as set (the system tells a program unaware of it 96 where it enlarges
// such programs, so the setting is read where it is kept).
int ScreenDpiSetting() {
  DWORD dpi = 0;
  DWORD size = sizeof dpi;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", RRF_RT_REG_DWORD, nullptr, &dpi,
                   &size) != ERROR_SUCCESS ||
      dpi == 0) {
    return 96;
  }
  return static_cast<int>(dpi);
}

// The groups of cases, in the order a whole run takes them: --only runs one, --list-groups names them.
using namespace noruteka::wine_test;
const struct {
  const wchar_t* name;
  void (*run)(Report&, const Options&);
} kGroups[] = {
    {L"window", WindowCase},          {L"close", ClosePathCases},  {L"bytes", ByteCases},
    {L"refill", RefillCases},         {L"refusals", RefusalCases}, {L"show", ShowCases},
    {L"long", LongTextCase},          {L"large", LargeMemoCases},  {L"session", SessionCases},
    {L"errorbox", ErrorBoxCases},     {L"place", PlaceCases},      {L"recovery", RecoveryCases},
    {L"filesystem", FileSystemCases},
};

// One group's name a line, for the scripts that run the groups one by one.
void ListGroups() {
  for (const auto& group : kGroups) {
    const std::wstring name = group.name;
    std::printf("%s\n", std::string(name.begin(), name.end()).c_str());  // the names are ASCII
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  std::vector<std::wstring> positional;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--screenshot" && i + 1 < argc) {
      options.screenshot = argv[++i];
    } else if (arg == L"--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (arg == L"--read-only-folder" && i + 1 < argc) {
      options.readOnlyFolder = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  // Tells the caller that this Wine can run the driver at all (for the 32-bit build).
  if (positional.size() == 1 && positional[0] == L"--probe") return 0;
  if (positional.size() == 1 && positional[0] == L"--list-groups") {
    ListGroups();
    return 0;
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: noruteka_wine_driver <noruteka.exe> <work directory> [--screenshot <png>]\n");
    return 2;
  }
  options.exe = positional[0];
  options.base = positional[1];
  options.errorProbe = options.exe.substr(0, options.exe.find_last_of(L'\\') + 1) + L"noruteka_error_probe.exe";

  // The driver, like the program, declares no awareness of the screen's resolution: it reads
  // the program's windows in the same units as the program lays them out.
  Report report;
  const int dpi = ScreenDpiSetting();
  report.Note("code page " + std::to_string(GetACP()) + ", " + std::to_string(dpi) + " dpi");
  if (dpi == 120) {
    // A screen set to 120 dpi: the scaled layout; everything else is checked at 96.
    Dpi120Case(report, options);
    return report.Close() ? 0 : 1;
  }
  for (const auto& group : kGroups) {
    if (options.only.empty() || options.only == group.name) group.run(report, options);
  }
  return report.Close() ? 0 : 1;
}
