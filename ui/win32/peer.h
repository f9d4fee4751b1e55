// The Win32 side of every native control: its HWND, its font, and the way from an HWND back to it.
#pragma once

#include <memory>

#include <windows.h>

#include "ui/native.h"

namespace noruteka::win32 {

// What the window procedures and the message loop need of any control, whatever its kind.
// A peer owns its HWND and destroys it with itself; the HWND carries a pointer back to the peer
// (a window property) from creation until the peer goes.
class Peer {
public:
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  HWND Hwnd() const noexcept { return hwnd_; }
  native::ControlEvents& Events() const noexcept { return events_; }

  // The peer behind a window (or behind its nearest ancestor that has one); null if none.
  static Peer* FromHwnd(HWND hwnd) noexcept;
  static Peer* FromHwndOrAncestor(HWND hwnd) noexcept;

  // The window procedure of our own classes (form, panel): finds the peer, stored on
  // WM_NCCREATE from CreateWindowExW's parameter, and calls its OwnMessage.
  static LRESULT CALLBACK OwnClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // A notification that a child control sent to its parent (WM_COMMAND), delivered to the child.
  virtual void Command(WORD /*code*/) noexcept {}

protected:
  explicit Peer(native::ControlEvents& events) noexcept : events_(events) {}
  virtual ~Peer();

  // Takes over a newly created window; also subclasses standard controls (see SubclassProc).
  // A window of our own classes is attached from its WM_NCCREATE, before CreateWindowExW returns.
  void Attach(HWND hwnd, bool subclass);
  virtual LRESULT OwnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Destroys the window now (before a re-creation or in the destructor).
  void DestroyHwnd() noexcept;

  // Creates the font and hands it to the window; the previous font is released afterwards.
  void ApplyFont(const native::FontRequest& font);
  HFONT Font() const noexcept { return font_.get(); }

  // Messages of a subclassed standard control; the default goes to the control's own procedure.
  virtual LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Each window procedure ends here: focus reports, and the notifications of child controls.
  bool CommonMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);

  struct FontDeleter {
    void operator()(HFONT font) const noexcept { DeleteObject(font); }
  };

  native::ControlEvents& events_;
  HWND hwnd_ = nullptr;
  bool subclassed_ = false;
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
};

// The common part of native::Window on top of a Peer.
template <class Interface>
class PeerWindow : public Interface, public Peer {
public:
  explicit PeerWindow(native::ControlEvents& events) noexcept : Peer(events) {}

  void SetBounds(const TRect& bounds) override {
    // No copied bits: a moved control repaints itself whole.
    SetWindowPos(Hwnd(), nullptr, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }
  void SetFont(const native::FontRequest& font) override { ApplyFont(font); }
  void SetVisible(bool visible) override { ShowWindow(Hwnd(), visible ? SW_SHOWNA : SW_HIDE); }
  void SetEnabled(bool enabled) override { EnableWindow(Hwnd(), enabled ? TRUE : FALSE); }
  void SetFocus() override { ::SetFocus(Hwnd()); }
  bool Focused() const override { return GetFocus() == Hwnd(); }
};

// The window of a control's parent, for creating the control inside it.
HWND HwndOf(native::Window& window) noexcept;

// The program's module, for window classes and resources.
HINSTANCE Instance() noexcept;

// Registers the common controls (push buttons, edits and the month calendar) once.
void InitCommonControlsOnce();

}  // namespace noruteka::win32
