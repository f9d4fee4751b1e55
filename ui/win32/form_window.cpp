// The top-level window: its own class, client size, showing, and the messages of closing and of the session's end.
#include <windows.h>

#include "base/errors.h"
#include "ui/native.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/peer.h"
#include "ui/win32/win32_text.h"

namespace noruteka::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"NorutekaForm";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

void RegisterFormClassOnce() {
  static const bool done = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Peer::OwnClassProc;
    windowClass.hInstance = Instance();
    // The one 64 x 64 image, scaled by the system to the large and the small icon.
    windowClass.hIcon = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(
        Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)done;
}

// The one top-level window. It is the only window with a taskbar button, so the program has
// one entry there and in the task switcher.
class FormWindow final : public PeerWindow<native::Form> {
public:
  explicit FormWindow(native::FormEvents& events) : PeerWindow(events), formEvents_(events) {
    InitCommonControlsOnce();
    RegisterFormClassOnce();
    // The system chooses the position; the size follows from SetClientSize.
    HWND hwnd = CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                                nullptr, Instance(), static_cast<Peer*>(this));
    if (hwnd == nullptr) throw Exception(u"Cannot create the window");
  }

  // The position is the system's and the size follows the client area: the form's own bounds
  // are not applied.
  void SetBounds(const TRect&) override {}
  void SetVisible(bool visible) override { ShowWindow(Hwnd(), visible ? SW_SHOW : SW_HIDE); }

  void SetCaption(const UnicodeString& caption) override {
    std::wstring text = WideFromUnicode(caption);
    SetWindowTextW(Hwnd(), text.c_str());
  }

  void SetClientSize(TSize clientSize) override {
    RECT frame{0, 0, clientSize.Width, clientSize.Height};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    SetWindowPos(Hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  TSize ClientSize() const override {
    RECT client{};
    GetClientRect(Hwnd(), &client);
    return TSize{client.right, client.bottom};
  }

  void Show(native::ShowState state) override {
    int command = SW_SHOWNORMAL;
    if (state == native::ShowState::Maximized) command = SW_SHOWMAXIMIZED;
    if (state == native::ShowState::Minimized) command = SW_SHOWMINNOACTIVE;
    ShowWindow(Hwnd(), command);
    UpdateWindow(Hwnd());
  }

  bool Active() const override { return GetActiveWindow() == Hwnd(); }

private:
  LRESULT OwnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) formEvents_.NativeResized(TSize{LOWORD(lParam), HIWORD(lParam)});
        return 0;
      case WM_ACTIVATE: return Activate(wParam, lParam);
      case WM_CLOSE:
        // Title-bar box, Alt+F4, window menu, taskbar, another program: the portable close.
        formEvents_.NativeCloseRequest();
        return 0;
      case WM_QUERYENDSESSION: return TRUE;  // never refuse or delay the end of the session
      case WM_ENDSESSION:
        if (wParam) EndSession();
        return 0;
      default: return Peer::OwnMessage(message, wParam, lParam);
    }
  }

  LRESULT Activate(WPARAM wParam, LPARAM lParam) {
    const bool activated = LOWORD(wParam) != WA_INACTIVE;
    const bool minimized = HIWORD(wParam) != 0;
    if (!activated || minimized) return DefWindowProcW(Hwnd(), WM_ACTIVATE, wParam, lParam);
    // The portable side gives the focus to the control that last held it, or to the first.
    formEvents_.NativeActivated();
    if (GetFocus() == nullptr) ::SetFocus(Hwnd());
    return 0;
  }

  void EndSession() {
    // The session ends: the main form's OnEndSession saves the memo without a question, then
    // the loop ends and the program exits with code 0, as after a close.
    if (native::LoopEvents* loop = RunningLoopEvents()) loop->NativeEndSession();
    PostQuitMessage(0);
  }

  native::FormEvents& formEvents_;
};

}  // namespace
}  // namespace noruteka::win32

namespace noruteka::native {

std::unique_ptr<Form> CreateForm(FormEvents& events) { return std::make_unique<win32::FormWindow>(events); }

}  // namespace noruteka::native
