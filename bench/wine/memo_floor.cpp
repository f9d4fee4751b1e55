// The floor of the large-memo benchmark: the least a Win32 program with the memo's EDIT control does.
//
// noruteka_memo_floor (no arguments): reads test.txt from the current folder (UTF-8 or UTF-16 LE
// by its mark, the ANSI code page without one), shows it in a multi-line EDIT of the memo's
// styles, size and font (WS_EX_CLIENTEDGE, ES_MULTILINE | WS_HSCROLL | WS_VSCROLL, no length
// limit, Tahoma -16, the text set with SetWindowTextW), and at the close reads the text back,
// encodes it as it was read, writes it to a temporary file, flushes it and moves it into place.
// No recovery log, no edit watch, no checks beyond what a write needs: what remains of the time is
// the control's and the system's.
#include <string>

#include <windows.h>

namespace {

enum class Encoding { Utf8Mark, Utf16LeMark, CodePage };

Encoding encoding = Encoding::CodePage;
HWND edit = nullptr;

std::string ReadAll(const wchar_t* path) {
  std::string bytes;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

std::wstring Decode(const std::string& bytes) {
  std::wstring text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    encoding = Encoding::Utf16LeMark;
    text.resize((bytes.size() - 2) / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                     static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    }
    return text;
  }
  std::size_t start = 0;
  UINT codePage = CP_ACP;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoding = Encoding::Utf8Mark;
    start = 3;
    codePage = CP_UTF8;
  }
  const int size = static_cast<int>(bytes.size() - start);
  const int units = MultiByteToWideChar(codePage, 0, bytes.data() + start, size, nullptr, 0);
  text.resize(static_cast<std::size_t>(units));
  MultiByteToWideChar(codePage, 0, bytes.data() + start, size, text.data(), units);
  return text;
}

std::string Encode(const std::wstring& text) {
  if (encoding == Encoding::Utf16LeMark) {
    std::string bytes = "\xFF\xFE";
    bytes.resize(2 + text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes[2 + 2 * i] = static_cast<char>(text[i] & 0xFF);
      bytes[3 + 2 * i] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
  }
  const UINT codePage = encoding == Encoding::Utf8Mark ? CP_UTF8 : CP_ACP;
  std::string bytes = encoding == Encoding::Utf8Mark ? "\xEF\xBB\xBF" : "";
  const std::size_t start = bytes.size();
  const int units = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(codePage, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  bytes.resize(start + static_cast<std::size_t>(size));
  WideCharToMultiByte(codePage, 0, text.data(), units, bytes.data() + start, size, nullptr, nullptr);
  return bytes;
}

void Save() {
  const int length = GetWindowTextLengthW(edit);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), length + 1)));
  const std::string bytes = Encode(text);
  HANDLE file = CreateFileW(L"test.txt.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  FlushFileBuffers(file);
  CloseHandle(file);
  MoveFileExW(L"test.txt.tmp", L"test.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE); return 0;
    case WM_SETFOCUS: SetFocus(edit); return 0;
    case WM_CLOSE:
      Save();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"NorutekaMemoFloor";
  RegisterClassW(&windowClass);
  // The memo's own size: 604 x 180 in a window of 604 x 389.
  RECT frame{0, 0, 604, 180};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window =
      CreateWindowExW(0, L"NorutekaMemoFloor", L"floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_HSCROLL | WS_VSCROLL,
                         0, 0, 604, 180, window, nullptr, instance, nullptr);
  SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  {
    const std::wstring text = Decode(ReadAll(L"test.txt"));
    SetWindowTextW(edit, text.c_str());
  }
  ShowWindow(window, SW_SHOWNORMAL);
  SetFocus(edit);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(font);
  return 0;
}
