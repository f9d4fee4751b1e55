// The Windows program with a large memo under Wine, against the floor: the least program with the same control.
//
// noruteka_memo_bench <noruteka.exe> <noruteka_memo_floor.exe> <work folder> [--kib N]... [--runs N]
// For each size (default 1 KiB, 1 MiB, 5 MiB and 23 MiB) writes a memo of UTF-8 with its mark
// (80-character lines, CR LF, a Japanese line now and then), and runs ours and the floor
// (bench/wine/memo_floor.cpp) in turn, each in its own copy of the file, timing:
//   open         exec to the window shown with the text in its memo and idle
//   first key    a click into the memo and a key there: until the key is in the text, plus the
//                longest stall of the window in the second after it (where a report of the edit,
//                or any other work the key sets off, falls)
//   end key      Ctrl+End and a key there, timed the same way
//   close        WM_CLOSE to the process's exit, the save of the edited text included
// and prints the medians and ours against the floor. Each saved file must hold the two keys more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/win32_file_bytes.h"
#include "tests/wine/driver/input.h"

namespace {

using Clock = std::chrono::steady_clock;
using noruteka::testkit::ReadFileBytes;
using noruteka::testkit::WriteFileBytes;
namespace input = noruteka::wine_test;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// At least `bytes` bytes of UTF-8 after the mark: lines of 78 characters and CR LF, every
// sixteenth with Japanese words.
std::string MemoFile(std::size_t bytes) {
  const std::wstring plain = L"the memo and the calendar of tomorrow, lunch at 12 and a meeting (draft) 1234 ";
  const std::wstring japanese = L"\u4ECA\u65E5\u306F\u4F1A\u8B70\u304C\u3042\u308A\u307E\u3059 and the calendar 12 ";
  std::wstring text;
  std::size_t encoded = 0;
  for (std::size_t line = 0; encoded < bytes; ++line) {
    const std::wstring& words = line % 16 == 0 ? japanese : plain;
    text += words.substr(0, 78);
    text += L"\r\n";
    encoded += line % 16 == 0 ? 80 + 20 : 80;
  }
  std::string utf8 = "\xEF\xBB\xBF";
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  utf8.resize(3 + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data() + 3, size, nullptr, nullptr);
  return utf8;
}

struct Found {
  DWORD processId;
  HWND window;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == found->processId && IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindEdit(HWND child, LPARAM param) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (_wcsicmp(name, L"Edit") == 0) {
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
  }
  return TRUE;
}

// The control's length, or -1 when it does not answer within a minute.
long long TextLength(HWND edit) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 60000, &length)) return -1;
  return static_cast<long long>(length);
}

// Sends the keys, and times them until the text has grown by one unit and then the longest time
// the window took to answer within the second after that.
double TimeKey(HWND window, HWND edit, bool atTheEnd) {
  const long long before = TextLength(edit);
  const auto start = Clock::now();
  if (atTheEnd) input::PressKey(VK_END, {VK_CONTROL});
  input::TypeText(L"x");
  while (TextLength(edit) != before + 1) {
    if (MillisecondsSince(start) > 60000) return -1;
    Sleep(1);
  }
  const double arrived = MillisecondsSince(start);
  double longest = 0;
  for (const auto after = Clock::now(); MillisecondsSince(after) < 1000;) {
    const auto asked = Clock::now();
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 60000, &ignored);
    longest = std::max(longest, MillisecondsSince(asked));
    Sleep(1);
  }
  return arrived + longest;
}

struct RunFigures {
  double open = -1, firstKey = -1, endKey = -1, close = -1;
  bool saved = false;
};

RunFigures RunOnce(const std::wstring& program, const std::wstring& folder, const std::string& bytes) {
  RunFigures figures;
  const std::wstring memoFile = folder + L"\\test.txt";
  if (!WriteFileBytes(memoFile, bytes)) return figures;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + program + L"\"";
  const auto start = Clock::now();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start %ls (%lu)\n", program.c_str(), GetLastError());
    return figures;
  }
  Found found{process.dwProcessId, nullptr};
  HWND edit = nullptr;
  while (MillisecondsSince(start) < 300000) {
    if (found.window == nullptr) EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&found));
    if (found.window != nullptr && edit == nullptr)
      EnumChildWindows(found.window, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr && TextLength(edit) > 100) {
      WaitForInputIdle(process.hProcess, 60000);
      figures.open = MillisecondsSince(start);
      break;
    }
    Sleep(1);
  }
  if (figures.open >= 0 && input::BringToFront(found.window)) {
    input::ClickCentre(edit);
    figures.firstKey = TimeKey(found.window, edit, false);
    figures.endKey = TimeKey(found.window, edit, true);
    const auto closing = Clock::now();
    PostMessageW(found.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0) figures.close = MillisecondsSince(closing);
  }
  if (figures.close < 0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Two keys of one byte each, the last at the end.
  const std::string after = ReadFileBytes(memoFile).value_or(std::string());
  figures.saved = after.size() == bytes.size() + 2 && after.back() == 'x';
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

struct Series {
  std::vector<double> open, firstKey, endKey, close;
  void Add(const RunFigures& f) {
    open.push_back(f.open);
    firstKey.push_back(f.firstKey);
    endKey.push_back(f.endKey);
    close.push_back(f.close);
  }
};

void PrintRow(const char* size, const char* what, const std::vector<double>& ours, const std::vector<double>& floor) {
  const double o = Median(ours), f = Median(floor);
  std::printf("%-9s %-10s %12.1f %12.1f %9.2fx\n", size, what, o, f, f > 0 ? o / f : 0.0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: noruteka_memo_bench <noruteka.exe> <noruteka_memo_floor.exe> <work folder> [--kib N]... "
                 "[--runs N]\n");
    return 2;
  }
  const std::wstring folder = argv[3];
  std::vector<std::size_t> kibs;
  int runs = 3;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (std::wcscmp(argv[i], L"--kib") == 0) kibs.push_back(std::wcstoul(argv[i + 1], nullptr, 10));
    if (std::wcscmp(argv[i], L"--runs") == 0) runs = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));
  }
  if (kibs.empty()) kibs = {1, 1024, 5 * 1024, 23 * 1024};
  // Each program in a folder of its own: ours keeps its recovery log beside its file.
  const std::wstring oursFolder = folder + L"\\ours", floorFolder = folder + L"\\floor";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(oursFolder.c_str(), nullptr);
  CreateDirectoryW(floorFolder.c_str(), nullptr);
  const std::wstring ours = oursFolder + L"\\noruteka.exe", floor = floorFolder + L"\\floor.exe";
  if (!CopyFileW(argv[1], ours.c_str(), FALSE) || !CopyFileW(argv[2], floor.c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy the programs (%lu)\n", GetLastError());
    return 1;
  }
  bool allSaved = true;
  std::printf("UTF-8 with its mark, %d runs of each program in turn; medians in ms\n", runs);
  std::printf("%-9s %-10s %12s %12s %10s\n", "size", "step", "ours", "floor", "ours/floor");
  for (const std::size_t kib : kibs) {
    const std::string bytes = MemoFile(kib << 10);
    Series oursSeries, floorSeries;
    for (int run = 0; run < runs; ++run) {
      for (const bool isOurs : {true, false}) {
        const RunFigures figures = RunOnce(isOurs ? ours : floor, isOurs ? oursFolder : floorFolder, bytes);
        if (!figures.saved) {
          std::fprintf(stderr, "%s, %zu KiB: test.txt does not hold the two keys after the run\n",
                       isOurs ? "ours" : "the floor", kib);
          allSaved = false;
        }
        (isOurs ? oursSeries : floorSeries).Add(figures);
      }
    }
    char size[32];
    std::snprintf(size, sizeof size, kib < 1024 ? "%zu KiB" : "%zu MiB", kib < 1024 ? kib : kib >> 10);
    PrintRow(size, "open", oursSeries.open, floorSeries.open);
    PrintRow(size, "first key", oursSeries.firstKey, floorSeries.firstKey);
    PrintRow(size, "end key", oursSeries.endKey, floorSeries.endKey);
    PrintRow(size, "close", oursSeries.close, floorSeries.close);
    std::fflush(stdout);
  }
  std::printf(
      "open: exec to the window shown with its text and idle; first key: a click into the memo and a\n"
      "key, until it is in the text, plus the longest stall in the second after; end key: Ctrl+End and\n"
      "a key, the same; close: WM_CLOSE to the process's exit, the save included.\n");
  return allSaved ? 0 : 1;
}
