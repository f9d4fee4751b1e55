// TControl and TWinControl: the base of every component, with bounds, alignment, focus and tab order.
#pragma once

#include <memory>
#include <vector>

#include "ui/align_layout.h"
#include "ui/events.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/native.h"

namespace noruteka {

class TForm;
class TWinControl;

// What every control has: a parent, bounds in device pixels relative to the parent's client area,
// an alignment, visibility and enabled state. The form owns every control; a control never
// outlives its form, and its parent outlives it.
class TControl : public TObject {
public:
  TWinControl* Parent() const noexcept { return parent_; }

  const TRect& BoundsRect() const noexcept { return bounds_; }
  int Left() const noexcept { return bounds_.Left; }
  int Top() const noexcept { return bounds_.Top; }
  int Width() const noexcept { return bounds_.Width(); }
  int Height() const noexcept { return bounds_.Height(); }
  void SetBounds(int left, int top, int width, int height);
  virtual void SetBoundsRect(const TRect& bounds);

  TAlign Align() const noexcept { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const noexcept { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const noexcept { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // The font the control draws with: its own, or its parent's while ParentFont is true.
  TFont Font() const;
  void SetFont(const TFont& font);  // also sets ParentFont to false
  bool ParentFont() const noexcept { return parentFont_; }
  void SetParentFont(bool parentFont);

protected:
  explicit TControl(TWinControl* parent) noexcept : parent_(parent) {}
  // Pushes the effective font to the native peer (and to children that follow it).
  virtual void FontChanged() {}

  TFont ownFont_;
  bool parentFont_ = true;

private:
  TWinControl* parent_;
  TRect bounds_;
  TAlign align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
};

// A control with a native window: it can hold the focus, has a place in the tab order and
// contains children, which it lays out by their Align.
class TWinControl : public TControl, protected native::ControlEvents {
public:
  ~TWinControl() override;

  native::Window& NativeWindow() const noexcept { return *native_; }

  // Children in creation order.
  const std::vector<TWinControl*>& Controls() const noexcept { return children_; }

  int TabOrder() const noexcept { return tabOrder_; }
  void SetTabOrder(int tabOrder) noexcept { tabOrder_ = tabOrder; }
  bool TabStop() const noexcept { return tabStop_; }
  void SetTabStop(bool tabStop) noexcept { tabStop_ = tabStop; }

  // The control and all its parents are visible and enabled.
  bool CanFocus() const noexcept;
  // Gives this control the keyboard focus (no effect when it cannot take it).
  void SetFocus();
  bool Focused() const;

  // The rectangle inside this control that its aligned children share.
  virtual TRect AlignRect() const;
  // Places the children by their Align, then lays out each child's own children.
  void Realign();

  void SetBoundsRect(const TRect& bounds) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;

  // The form this control sits on (itself for a form).
  TForm* ParentForm() noexcept;

protected:
  // The derived class creates its native peer and hands it over at once.
  explicit TWinControl(TWinControl* parent) noexcept;
  void AttachNative(std::unique_ptr<native::Window> native);
  void FontChanged() override;

  // native::ControlEvents: the focus and key decisions belong to the form.
  void NativeFocusGained() noexcept override;
  bool NativeKey(native::Key key, native::ShiftState shift) noexcept override;

private:
  friend class TForm;
  std::unique_ptr<native::Window> native_;
  std::vector<TWinControl*> children_;
  int tabOrder_ = 0;
  bool tabStop_ = false;
};

}  // namespace noruteka
