// The Windows program with a large memo under Wine: open and close + save, against copying the same file.
//
// noruteka_memo_bench <noruteka.exe> <work folder> [--mib N] [--runs N]
// For UTF-8 with its mark and for UTF-16 LE with its mark, writes a memo of N MiB (80-character
// lines, CR LF), copies the program beside it, and times: the copy of the file with CopyFileW and
// FlushFileBuffers (the floor); exec to the window shown with the memo's text in it and idle; the
// close request (WM_CLOSE to the window) to the process's exit, the save included. After each run
// the file must hold exactly the bytes it held before (the memo was not edited).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/win32_file_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// N MiB of 78 characters and CR LF per line, with a Japanese word now and then.
std::u16string MemoText(std::size_t mib) {
  const std::u16string plain = u"the memo and the calendar of tomorrow, lunch at 12 and a meeting (draft) 1234 ";
  const std::u16string japanese = u"\u4ECA\u65E5\u306F\u4F1A\u8B70\u304C\u3042\u308A\u307E\u3059 and the calendar 12 ";
  std::u16string text;
  for (std::size_t line = 0; text.size() < (mib << 20); ++line) {
    const std::u16string& words = line % 16 == 0 ? japanese : plain;
    text += words.substr(0, 78);
    text += u"\r\n";
  }
  return text;
}

std::string Utf8WithMark(const std::u16string& text) {
  std::string bytes = "\xEF\xBB\xBF";
  const int size = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()),
                                       static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  const std::size_t start = bytes.size();
  bytes.resize(start + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()),
                      bytes.data() + start, size, nullptr, nullptr);
  return bytes;
}

std::string Utf16LeWithMark(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// A file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path) {
  return noruteka::testkit::ReadFileBytes(path).value_or(std::string());
}
using noruteka::testkit::WriteFileBytes;

double CopyAndFlush(const std::wstring& from, const std::wstring& to) {
  DeleteFileW(to.c_str());
  const auto start = Clock::now();
  CopyFileW(from.c_str(), to.c_str(), FALSE);
  HANDLE file = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(file);
    CloseHandle(file);
  }
  const double ms = MillisecondsSince(start);
  DeleteFileW(to.c_str());
  return ms;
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

struct RunFigures {
  double openMs = -1;
  double closeMs = -1;
  bool exact = false;
};

RunFigures RunOnce(const std::wstring& program, const std::wstring& folder, const std::wstring& memoFile,
                   const std::string& bytes) {
  RunFigures figures;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + program + L"\"";
  const auto start = Clock::now();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start the program (%lu)\n", GetLastError());
    return figures;
  }
  Found found{process.dwProcessId, nullptr};
  HWND edit = nullptr;
  while (MillisecondsSince(start) < 120000) {
    if (found.window == nullptr) EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&found));
    if (found.window != nullptr && edit == nullptr)
      EnumChildWindows(found.window, FindEdit, reinterpret_cast<LPARAM>(&edit));
    DWORD_PTR length = 0;
    if (edit != nullptr && SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 60000, &length) &&
        length > 1000) {
      WaitForInputIdle(process.hProcess, 60000);
      figures.openMs = MillisecondsSince(start);
      break;
    }
    Sleep(1);
  }
  if (figures.openMs >= 0) {
    const auto closing = Clock::now();
    PostMessageW(found.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) figures.closeMs = MillisecondsSince(closing);
  }
  if (figures.closeMs < 0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  figures.exact = ReadFileBytes(memoFile) == bytes;
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: noruteka_memo_bench <noruteka.exe> <work folder> [--mib N] [--runs N]\n");
    return 2;
  }
  const std::wstring source = argv[1];
  const std::wstring folder = argv[2];
  std::size_t mib = 50;
  int runs = 3;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::wcscmp(argv[i], L"--mib") == 0) mib = static_cast<std::size_t>(std::wcstoul(argv[i + 1], nullptr, 10));
    if (std::wcscmp(argv[i], L"--runs") == 0) runs = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));
  }
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring program = folder + L"\\noruteka.exe";
  const std::wstring memoFile = folder + L"\\test.txt";
  const std::wstring copyFile = folder + L"\\copy.txt";
  if (!CopyFileW(source.c_str(), program.c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy the program (%lu)\n", GetLastError());
    return 1;
  }
  const std::u16string text = MemoText(mib);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"UTF-8", Utf8WithMark(text)}, {"UTF-16 LE", Utf16LeWithMark(text)}};

  bool allExact = true;
  std::printf("%zu MiB of text, %d runs each; medians in ms\n", mib, runs);
  std::printf("%-10s %10s %12s %12s %14s %14s\n", "file", "MiB", "copy+flush", "open", "close+save", "close/copy");
  for (const auto& file : files) {
    std::vector<double> copies, opens, closes;
    for (int run = 0; run < runs; ++run) {
      if (!WriteFileBytes(memoFile, file.bytes)) {
        std::fprintf(stderr, "cannot write test.txt\n");
        return 1;
      }
      copies.push_back(CopyAndFlush(memoFile, copyFile));
      const RunFigures figures = RunOnce(program, folder, memoFile, file.bytes);
      if (!figures.exact) {
        std::fprintf(stderr, "%s: test.txt does not hold its bytes after the run\n", file.name);
        allExact = false;
      }
      opens.push_back(figures.openMs);
      closes.push_back(figures.closeMs);
    }
    const double copy = Median(copies);
    const double close = Median(closes);
    std::printf("%-10s %10.1f %12.1f %12.1f %14.1f %13.2fx\n", file.name, file.bytes.size() / 1048576.0, copy,
                Median(opens), close, copy > 0 ? close / copy : 0.0);
  }
  std::printf(
      "open: exec to the window shown with the text in its memo and idle; close+save: WM_CLOSE to the\n"
      "process's exit; copy+flush: CopyFileW of the same file and FlushFileBuffers of the copy.\n");
  return allExact ? 0 : 1;
}
