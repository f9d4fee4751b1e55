// TControl and TWinControl: bounds, fonts, alignment of children, focus and the native peer.
#include "ui/control.h"

#include <algorithm>

#include "ui/error_boundary.h"
#include "ui/form.h"

namespace noruteka {
namespace {

// Both signs give the same size: a height of -12 or 12 both request 12.
native::FontRequest FontRequestOf(const TFont& font) {
  // A negative height is the character height; a positive one is taken as it stands.
  return native::FontRequest{font.Name, font.Height < 0 ? -font.Height : font.Height, font.Bold};
}

}  // namespace

void TControl::SetBounds(int left, int top, int width, int height) {
  SetBoundsRect(RectFromBounds(left, top, width, height));
}

void TControl::SetBoundsRect(const TRect& bounds) { bounds_ = bounds; }

void TControl::SetAlign(TAlign align) { align_ = align; }

void TControl::SetVisible(bool visible) { visible_ = visible; }

void TControl::SetEnabled(bool enabled) { enabled_ = enabled; }

// The lookup recurses upward: a chain of controls that follow their parents resolves to the first
// ancestor with ParentFont false, or to the root's own font.
TFont TControl::Font() const {
  if (parentFont_ && parent_ != nullptr) return parent_->Font();
  return ownFont_;
}

void TControl::SetFont(const TFont& font) {
  ownFont_ = font;
  parentFont_ = false;
  FontChanged();
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  FontChanged();
}

// Registration in creation order is what Controls and Realign rely on; a control is listed by its
// parent before the derived constructor has attached a peer.
TWinControl::TWinControl(TWinControl* parent) noexcept : TControl(parent) {
  if (parent != nullptr) parent->children_.push_back(this);
}

// Removing itself keeps Realign and FontChanged from reaching a destroyed child through the
// parent's list.
TWinControl::~TWinControl() {
  if (TWinControl* parent = Parent()) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// Bounds and font set before the peer existed are pushed to it here, so the peer starts in step
// with the portable state.
void TWinControl::AttachNative(std::unique_ptr<native::Window> native) {
  native_ = std::move(native);
  native_->SetBounds(BoundsRect());
  native_->SetFont(FontRequestOf(Font()));
}

// A child with its own font stops the walk, and so do its descendants, even those following it.
void TWinControl::FontChanged() {
  if (native_) native_->SetFont(FontRequestOf(Font()));
  for (TWinControl* child : children_) {
    if (child->ParentFont()) child->FontChanged();
  }
}

// Every ancestor is checked, so a hidden or disabled panel blocks the focus of everything inside
// it.
bool TWinControl::CanFocus() const noexcept {
  for (const TWinControl* control = this; control != nullptr; control = control->Parent()) {
    if (!control->Visible() || !control->Enabled()) return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) return;
  native_->SetFocus();
  // A form focusing itself is not reported to itself; otherwise the form learns which control
  // holds the focus.
  if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlFocused(*this);
}

bool TWinControl::Focused() const { return native_ && native_->Focused(); }

TRect TWinControl::AlignRect() const { return TRect{0, 0, Width(), Height()}; }

// items[i] always pairs with children_[i]; only changed bounds reach the peer, but every child is
// laid out again, moved or not.
void TWinControl::Realign() {
  std::vector<AlignedItem> items;
  items.reserve(children_.size());
  for (const TWinControl* child : children_) items.push_back({child->Align(), child->BoundsRect()});
  AlignItems(AlignRect(), items);
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (items[i].Bounds != children_[i]->BoundsRect()) children_[i]->SetBoundsRect(items[i].Bounds);
    children_[i]->Realign();
  }
}

void TWinControl::SetBoundsRect(const TRect& bounds) {
  TControl::SetBoundsRect(bounds);
  if (native_) native_->SetBounds(bounds);
}

void TWinControl::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  if (native_) native_->SetVisible(visible);
}

void TWinControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  if (native_) native_->SetEnabled(enabled);
}

// Null when the topmost ancestor is not a TForm.
TForm* TWinControl::ParentForm() noexcept {
  TWinControl* control = this;
  while (control->Parent() != nullptr) control = control->Parent();
  return dynamic_cast<TForm*>(control);
}

void TWinControl::NativeFocusGained() noexcept {
  if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlFocused(*this);
}

// If the form's handling throws, the error is reported and the result is true.
bool TWinControl::NativeKey(native::Key key, native::ShiftState shift) noexcept {
  return ReportingErrors(
      [&] {
        TForm* form = ParentForm();
        return form != nullptr && form->DialogKey(*this, key, shift);
      },
      true);
}

}  // namespace noruteka
