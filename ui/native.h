// The one interface between the widget layer and a platform backend (Qt on Linux, Win32 on Windows).
//
// The portable components (TForm, TButton, ...) each hold one native peer from here and decide
// everything themselves: layout, scaling, tab order, which control gets the focus, texts. A backend
// only creates native widgets, applies the rectangles it is given and forwards events back through
// the *Events interfaces. A backend defines every class and function declared here; the build picks
// the backend by which files it links. Event calls into the portable side never throw.
#pragma once

#include <memory>
#include <string_view>

#include "memo/memo_text.h"
#include "ui/geometry.h"
#include "ui/unicode_string.h"

namespace noruteka::native {

// A font as the portable side resolved it. Height is the character height in device pixels
// (a component Font.Height of -13 arrives as 13). A backend without the face uses a sans face.
struct FontRequest {
  UnicodeString Face;
  int Height = 11;
  bool Bold = false;
};

// The keys whose meaning the portable side decides (focus moves, pressing a button).
enum class Key { Tab, Left, Right, Up, Down, Enter, Space, Escape };

struct ShiftState {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

enum class ShowState { Normal, Maximized, Minimized };

// Events every native control sends back to its component.
class ControlEvents {
public:
  // The native control took the keyboard focus (by a click, by the window manager, ...).
  virtual void NativeFocusGained() noexcept = 0;
  // One of the keys above was pressed in the control, before the control handles it itself.
  // Returns true when the portable side used it; the control then must not see the key.
  virtual bool NativeKey(Key key, ShiftState shift) noexcept = 0;
  // A button was pressed by the mouse (keyboard presses come through NativeKey).
  virtual void NativeClick() noexcept {}

protected:
  ~ControlEvents() = default;
};

// Events of the top-level window.
class FormEvents : public ControlEvents {
public:
  // The window manager asks the window to close (title-bar box, Alt+F4, window menu, taskbar,
  // WM_DELETE_WINDOW / WM_CLOSE from another program). The window stays until the portable side
  // destroys it.
  virtual void NativeCloseRequest() noexcept = 0;
  // The client area now has this size in device pixels.
  virtual void NativeResized(TSize clientSize) noexcept = 0;
  // The window became the active window.
  virtual void NativeActivated() noexcept = 0;

protected:
  ~FormEvents() = default;
};

// Events of the message loop that concern the whole program.
class LoopEvents {
public:
  // The desktop session is ending (log-off, shut-down): save now, never ask, never delay.
  virtual void NativeEndSession() noexcept = 0;
  // The program was asked to end (SIGTERM, SIGHUP, SIGINT): close as the user would.
  virtual void NativeTerminateRequest() noexcept = 0;
  // The connection to the display broke (the X server or the Wayland compositor is gone): save
  // what a close saves, without touching any window and without showing anything. The backend
  // ends the process with exit code 0 once this returns.
  virtual void NativeDisplayLost() noexcept = 0;

protected:
  ~LoopEvents() = default;
};

// Every native control. Copying a native window makes no sense.
class Window {
public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  // Position and size in device pixels, relative to the parent's client area. A child that
  // extends past its parent is cut off by it.
  virtual void SetBounds(const TRect& bounds) = 0;
  virtual void SetFont(const FontRequest& font) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
};

// A top-level window with a title bar and a resizable frame; created hidden. The system chooses
// where it is first placed, frame included: a backend ignores SetBounds on a form, and its size
// comes from SetClientSize alone.
class Form : public Window {
public:
  virtual void SetCaption(const UnicodeString& caption) = 0;
  // Sets the client area; the frame grows around it.
  virtual void SetClientSize(TSize clientSize) = 0;
  virtual TSize ClientSize() const = 0;
  virtual void Show(ShowState state) = 0;
  virtual bool Active() const = 0;
};

// A plain container with a raised one-pixel bevel in the system's 3-D colours and no text.
class Panel : public Window {};

// A push button with a one-line caption; never a default or cancel button.
class Button : public Window {
public:
  virtual void SetCaption(const UnicodeString& caption) = 0;
};

// A multi-line plain-text editor with a sunken edge. Its text has CR LF line breaks; it is held in
// the control's own units (MemoText::Units: UTF-16 for the system's edit control, UTF-8 for an
// editor of bytes), which storage reads and writes straight through MemoText.
// Enter inserts a line break; Tab is left to the portable side (see ControlEvents::NativeKey).
class Memo : public Window, public MemoText {
public:
  // Empties the text as an ordinary edit, which the user can undo.
  virtual void Clear() = 0;
  // Both bars shown at all times (disabled when there is nothing to scroll) and no wrapping
  // when horizontal is true; the vertical bar likewise.
  virtual void SetScrollBars(bool horizontal, bool vertical) = 0;
};

// A month calendar that never takes the keyboard focus.
class MonthCalendar : public Window {
public:
  // Makes this day the selected day and shows its month.
  virtual void SetDate(int year, int month, int day) = 0;
};

// Factories. A child is created inside its parent, hidden until its parent is shown.
std::unique_ptr<Form> CreateForm(FormEvents& events);
std::unique_ptr<Panel> CreatePanel(Window& parent, ControlEvents& events);
std::unique_ptr<Button> CreateButton(Window& parent, ControlEvents& events);
std::unique_ptr<Memo> CreateMemo(Window& parent, ControlEvents& events);
std::unique_ptr<MonthCalendar> CreateMonthCalendar(Window& parent, ControlEvents& events);

// The screen's vertical logical resolution in pixels per inch as the program sees it.
int ScreenLogicalDpi();

// How the launcher asked the first window to be shown.
ShowState LaunchShowState();

// Runs the message loop until the quit request posted by PostQuit is taken.
void RunMessageLoop(LoopEvents& events);

// Posts the quit request; the loop takes it after the events already queued.
void PostQuit();

// The modal error box: the error icon, one OK button, owned by owner (or by no window when null).
// Returns when the user dismisses it.
void ShowErrorBox(const UnicodeString& caption, const UnicodeString& text, Form* owner);

// Today's date on this machine, in local time.
void LocalToday(int& year, int& month, int& day);

// The operating system's lower-case conversion of a text.
UnicodeString LowerCase(const UnicodeString& text);

}  // namespace noruteka::native
