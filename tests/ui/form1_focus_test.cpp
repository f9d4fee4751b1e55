// Keyboard focus on the main window: the tab-order list, first focus, Tab, arrows, Enter, Space, Escape.
#include <gtest/gtest.h>

#include "fake_app_test.h"
#include "mainwindow/unit1.h"
#include "ui/focus.h"

namespace noruteka {
namespace {

using native::Key;

// Each test starts from the same state: Form1 is created, shown and its native window activated,
// so the form has already given out its first focus before the test body runs.
class Form1Focus : public FakeAppTest {
protected:
  Form1Focus() {
    Application->CreateForm(Form1);
    form_ = Form1;
    // window_ is the fake peer of the form's native window; activating it is what hands the
    // keyboard focus to a control.
    window_ = &fake::PeerOf<fake::Form>(form_->NativeWindow());
    form_->Show();
    window_->Activate();
  }
  // The control whose native peer holds the fake platform's focus.
  TWinControl* NativeFocus() const {
    // Only controls in the tab-order list are checked, so nullptr comes back when none of them
    // holds the native focus.
    for (TWinControl* control : TabOrderList(*form_)) {
      if (control->Focused()) return control;
    }
    return nullptr;
  }
  // The reference dynamic_cast throws std::bad_cast if the peer is not a fake::Window, which fails
  // the test.
  fake::Window& Peer(TWinControl* control) { return dynamic_cast<fake::Window&>(control->NativeWindow()); }
  // Presses a key in whatever control has the focus now.
  bool Press(Key key, native::ShiftState shift = {}) { return Peer(NativeFocus()).PressKey(key, shift); }

  TForm1* form_;
  fake::Form* window_;
};

// Parents come before their children, and siblings follow tab order: Panel1 with its two buttons,
// then Memo1, then Panel2 with the calendar.
TEST_F(Form1Focus, TabOrderListIsDepthFirstByTabOrder) {
  const std::vector<TWinControl*> expected = {form_->Panel1, form_->Button1, form_->Button2,
                                              form_->Memo1,  form_->Panel2,  form_->MonthCalendar1};
  EXPECT_EQ(TabOrderList(*form_), expected);
}

// Only Button1, Button2 and Memo1 take the focus, so Tab goes round that ring of three and
// Shift+Tab goes round it backward; the panels and the calendar are passed over.
TEST_F(Form1Focus, FirstFocusIsDeleteThenTabCyclesAndShiftTabGoesBack) {
  EXPECT_EQ(NativeFocus(), form_->Button1);
  EXPECT_EQ(form_->ActiveControl(), form_->Button1);
  // Four steps make one full lap of the three controls and then one wrap past the end.
  const TWinControl* forward[] = {form_->Button2, form_->Memo1, form_->Button1, form_->Button2};
  for (const TWinControl* next : forward) {
    EXPECT_TRUE(Press(Key::Tab));
    EXPECT_EQ(NativeFocus(), next);
  }
  const TWinControl* backward[] = {form_->Button1, form_->Memo1, form_->Button2, form_->Button1};
  for (const TWinControl* previous : backward) {
    EXPECT_TRUE(Press(Key::Tab, {.Shift = true}));
    EXPECT_EQ(NativeFocus(), previous);
  }
}

// Ctrl+Tab and Alt+Tab are not consumed, and the focus stays on Button1.
TEST_F(Form1Focus, TabWithCtrlOrAltIsLeftToTheControl) {
  EXPECT_FALSE(Press(Key::Tab, {.Ctrl = true}));
  EXPECT_FALSE(Press(Key::Tab, {.Alt = true}));
  EXPECT_EQ(NativeFocus(), form_->Button1);
}

// With only two buttons, every arrow in either direction lands on the other one: Right goes from
// Button1 to Button2, Down goes back, and so on.
TEST_F(Form1Focus, ArrowsMoveBetweenTheButtonsOnlyAndTheMemoKeepsThem) {
  for (Key key : {Key::Right, Key::Down, Key::Left, Key::Up}) {
    const TWinControl* before = NativeFocus();
    EXPECT_TRUE(Press(key));
    const TWinControl* other = before == form_->Button1 ? form_->Button2 : form_->Button1;
    EXPECT_EQ(NativeFocus(), other);
  }
  form_->Memo1->SetFocus();
  // In the memo every one of these keys goes to the control (false) and the focus does not move;
  // the int cast prints the failing key's number.
  for (Key key : {Key::Right, Key::Down, Key::Left, Key::Up, Key::Enter, Key::Space, Key::Escape}) {
    EXPECT_FALSE(Press(key)) << static_cast<int>(key);
    EXPECT_EQ(NativeFocus(), form_->Memo1);
  }
}

// Button1 has the focus here, so Escape and Shift+Enter change nothing, and a plain Enter clicks
// Button1, which empties the memo.
TEST_F(Form1Focus, EnterAndSpacePressTheFocusedButtonAndEscapeNothing) {
  auto& memo = fake::PeerOf<fake::Memo>(form_->Memo1->NativeWindow());
  EXPECT_FALSE(Press(Key::Escape));
  EXPECT_EQ(memo.Text(), u"Memo1\r\n");
  EXPECT_FALSE(Press(Key::Enter, {.Shift = true}));
  EXPECT_EQ(memo.Text(), u"Memo1\r\n");
  EXPECT_TRUE(Press(Key::Enter));  // "削除" right after start
  EXPECT_EQ(memo.Text(), u"");

  // The text is set again so that the second clear by Space can be seen, and deleting does not end
  // the application.
  memo.SetText(u"again");
  EXPECT_TRUE(Press(Key::Space));
  EXPECT_EQ(memo.Text(), u"");
  EXPECT_FALSE(application_->Terminated());

  // Tab moves the focus to Button2, and Space clicks it: the form closes and a quit is posted on
  // the fake platform.
  EXPECT_TRUE(Press(Key::Tab));
  EXPECT_TRUE(Press(Key::Space));  // "Close"
  EXPECT_TRUE(form_->Closed());
  EXPECT_TRUE(fake::State().quitPosted);
}

// TabStop false keeps the calendar out of the ring; six presses make two laps of three.
TEST_F(Form1Focus, TheCalendarNeverTakesTheFocusAndAClickMovesTheActiveControl) {
  EXPECT_FALSE(form_->MonthCalendar1->TabStop());
  for (int i = 0; i < 6; ++i) {
    Press(Key::Tab);
    EXPECT_NE(NativeFocus(), form_->MonthCalendar1);
  }
  // A click in the memo: the next Tab starts from there.
  Peer(form_->Memo1).TakeFocus();
  // The simulated click moves ActiveControl along with the native focus, so Tab from Memo1 wraps
  // around to Button1.
  EXPECT_EQ(form_->ActiveControl(), form_->Memo1);
  Press(Key::Tab);
  EXPECT_EQ(NativeFocus(), form_->Button1);
}

// Two Tabs from Button1 reach Memo1. Clearing the fake focus stands for losing activation, and
// reactivation must restore the last ActiveControl, not the first control in the ring.
TEST_F(Form1Focus, ALaterActivationGivesTheFocusBack) {
  Press(Key::Tab);
  Press(Key::Tab);
  ASSERT_EQ(NativeFocus(), form_->Memo1);
  fake::State().focused = nullptr;  // another program was active
  window_->Activate();
  EXPECT_EQ(NativeFocus(), form_->Memo1);
}

// With Button2 disabled, Tab from Button1 goes straight to Memo1. With Panel1 hidden, Memo1 is the
// only control left that can take the focus, so Tab wraps back to it.
TEST_F(Form1Focus, ADisabledOrHiddenControlIsSkipped) {
  form_->Button2->SetEnabled(false);
  Press(Key::Tab);
  EXPECT_EQ(NativeFocus(), form_->Memo1);
  form_->Button2->SetEnabled(true);
  form_->Panel1->SetVisible(false);  // hides both buttons with it
  Press(Key::Tab);
  EXPECT_EQ(NativeFocus(), form_->Memo1);
}

}  // namespace
}  // namespace noruteka
