// The main window's control tree, settings and layout: designed size, resizing and 120 dpi.
#include <gtest/gtest.h>

#include "fake_app_test.h"
#include "mainwindow/unit1.h"

namespace noruteka {
namespace {

// Create sets the dpi on the fake state before CreateForm, so the form is built for that dpi.
class Form1Layout : public FakeAppTest {
protected:
  TForm1& Create(int dpi = 96) {
    fake::State().screenDpi = dpi;
    Application->CreateForm(Form1);
    return *Form1;
  }
  static TRect NativeBounds(TWinControl* control) {
    return dynamic_cast<fake::Window&>(control->NativeWindow()).Bounds();
  }
};

// The client size and the bounds of the six controls, in the order ExpectLayout checks them.
struct Expected {
  TSize client;
  TRect panel1, button1, button2, memo1, panel2, calendar;
};

// Each control is checked twice, once in the portable layout (BoundsRect) and once in the fake
// backend's window, so a layout that is computed but not passed to the native side still fails;
// SCOPED_TRACE labels each failure with what.
void ExpectLayout(TForm1& form, const Expected& e, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(form.ClientWidth(), e.client.Width);
  EXPECT_EQ(form.ClientHeight(), e.client.Height);
  const std::pair<TWinControl*, TRect> rows[] = {
      {form.Panel1, e.panel1}, {form.Button1, e.button1}, {form.Button2, e.button2},
      {form.Memo1, e.memo1},   {form.Panel2, e.panel2},   {form.MonthCalendar1, e.calendar},
  };
  for (const auto& [control, rect] : rows) {
    const TRect& got = control->BoundsRect();
    EXPECT_EQ(got, rect) << "control at " << got.Left << "," << got.Top << " " << got.Width() << "x" << got.Height()
                         << ", wanted " << rect.Left << "," << rect.Top << " " << rect.Width() << "x" << rect.Height();
    // What the backend was told is what the layout computed.
    EXPECT_EQ(dynamic_cast<fake::Window&>(control->NativeWindow()).Bounds(), rect);
  }
}

// At the designed size the bottom band (41 high) sits at 389 - 41 = 348, and the top band is 168
// high. The memo fills the gap between them, 348 - 168 = 180. The calendar fills Panel2 inside a
// 1-pixel bevel, 604 - 2 = 602 by 168 - 2 = 166.
TEST_F(Form1Layout, DesignedWiderNarrowerAndTinyClientAreas) {
  TForm1& form = Create();
  auto& window = fake::PeerOf<fake::Form>(form.NativeWindow());
  EXPECT_EQ(window.ClientSize(), (TSize{604, 389}));
  ExpectLayout(form,
               {{604, 389},
                RectFromBounds(0, 348, 604, 41),
                RectFromBounds(40, 6, 75, 25),
                RectFromBounds(488, 6, 75, 25),
                RectFromBounds(0, 168, 604, 180),
                RectFromBounds(0, 0, 604, 168),
                RectFromBounds(1, 1, 602, 166)},
               "designed 604 x 389");

  // The bands and the memo widen to 704 and the calendar to 702, while both buttons keep 40 and
  // 488: they are not tied to the right edge.
  window.Resize({704, 389});
  ExpectLayout(form,
               {{704, 389},
                RectFromBounds(0, 348, 704, 41),
                RectFromBounds(40, 6, 75, 25),
                RectFromBounds(488, 6, 75, 25),
                RectFromBounds(0, 168, 704, 180),
                RectFromBounds(0, 0, 704, 168),
                RectFromBounds(1, 1, 702, 166)},
               "100 wider");

  // Narrower than Close's right edge (563): the button keeps its place and is cut off.
  window.Resize({500, 450});
  // At 450 high the bottom band moves to 450 - 41 = 409, and the memo grows to 409 - 168 = 241.
  ExpectLayout(form,
               {{500, 450},
                RectFromBounds(0, 409, 500, 41),
                RectFromBounds(40, 6, 75, 25),
                RectFromBounds(488, 6, 75, 25),
                RectFromBounds(0, 168, 500, 241),
                RectFromBounds(0, 0, 500, 168),
                RectFromBounds(1, 1, 498, 166)},
               "narrower than 563 and taller");

  // Below 209 the bands overlap and the memo has no room; no minimum size is imposed.
  window.Resize({100, 150});
  // At 150 high the bottom band starts at 109, inside the top band, which ends at 168; the memo is
  // put at 168 with height 0 rather than a negative height.
  ExpectLayout(form,
               {{100, 150},
                RectFromBounds(0, 109, 100, 41),
                RectFromBounds(40, 6, 75, 25),
                RectFromBounds(488, 6, 75, 25),
                RectFromBounds(0, 168, 100, 0),
                RectFromBounds(0, 0, 100, 168),
                RectFromBounds(1, 1, 98, 166)},
               "shorter than the two bands");
}

// Every edge is scaled by 120/96 with halves rounded away from zero. The client 604 x 389 becomes
// 755 x 486.25, so 755 x 486. The bottom band's 41 becomes 51 and sits at 486 - 51 = 435.
// Button1's edges 40, 6, 115, 31 become 50, 8, 144, 39, so 94 x 31. The top band's 168 becomes
// 210, and the memo gets 435 - 210 = 225.
TEST_F(Form1Layout, At120DpiEveryEdgeFontAndTheClientAreaScale) {
  TForm1& form = Create(120);
  ExpectLayout(form,
               {{755, 486},
                RectFromBounds(0, 435, 755, 51),
                RectFromBounds(50, 8, 94, 31),
                RectFromBounds(610, 8, 94, 31),
                RectFromBounds(0, 210, 755, 225),
                RectFromBounds(0, 0, 755, 210),
                RectFromBounds(1, 1, 753, 208)},
               "120 dpi");
  // The portable font heights are negative and scale the same way: -11 becomes -13.75, so -14; -13
  // becomes -16.25, so -16; and -16 becomes -20.
  EXPECT_EQ(form.Font().Height, -14);
  EXPECT_EQ(form.Button1->Font().Height, -16);
  EXPECT_EQ(form.Memo1->Font().Height, -20);
  // The panels and the calendar follow the window's font; the backend gets character heights.
  EXPECT_EQ(fake::PeerOf<fake::MonthCalendar>(form.MonthCalendar1->NativeWindow()).Font().Height, 14);
  EXPECT_EQ(fake::PeerOf<fake::Button>(form.Button2->NativeWindow()).Font().Height, 16);
  EXPECT_EQ(fake::PeerOf<fake::Memo>(form.Memo1->NativeWindow()).Font().Height, 20);
  // The native client area was sized to the scaled values too, not left at the designed 604 x 389.
  EXPECT_EQ(fake::PeerOf<fake::Form>(form.NativeWindow()).ClientSize(), (TSize{755, 486}));
}

// At 96 dpi the peers get 11, 13 and 16, the magnitudes of the portable heights that the 120 dpi
// test sees scaled.
TEST_F(Form1Layout, ControlsCarryTheirSettings) {
  TForm1& form = Create();
  EXPECT_EQ(fake::PeerOf<fake::Form>(form.NativeWindow()).Caption(), u"ノルテカ  Ver 1.00 2018.1");
  EXPECT_EQ(fake::PeerOf<fake::Button>(form.Button1->NativeWindow()).Caption(), u"削除");
  EXPECT_EQ(fake::PeerOf<fake::Button>(form.Button2->NativeWindow()).Caption(), u"Close");

  // Panel1's font is read as the window's font, because panels follow the form's font.
  const auto& windowFont = fake::PeerOf<fake::Panel>(form.Panel1->NativeWindow()).Font();
  EXPECT_EQ(windowFont.Face, u"Tahoma");
  EXPECT_EQ(windowFont.Height, 11);
  EXPECT_FALSE(windowFont.Bold);
  const auto& buttonFont = fake::PeerOf<fake::Button>(form.Button1->NativeWindow()).Font();
  EXPECT_EQ(buttonFont.Height, 13);
  EXPECT_TRUE(buttonFont.Bold);
  const auto& memoFont = fake::PeerOf<fake::Memo>(form.Memo1->NativeWindow()).Font();
  EXPECT_EQ(memoFont.Height, 16);
  EXPECT_FALSE(memoFont.Bold);

  auto& memo = fake::PeerOf<fake::Memo>(form.Memo1->NativeWindow());
  EXPECT_TRUE(memo.HorizontalBar());
  EXPECT_TRUE(memo.VerticalBar());

  // Each child lives in the native window of its parent.
  EXPECT_EQ(fake::PeerOf<fake::Button>(form.Button1->NativeWindow()).ParentWindow(),
            &fake::PeerOf<fake::Panel>(form.Panel1->NativeWindow()));
  // As the buttons hang under Panel1's native window, the calendar's native parent is Panel2's.
  EXPECT_EQ(fake::PeerOf<fake::MonthCalendar>(form.MonthCalendar1->NativeWindow()).ParentWindow(),
            &fake::PeerOf<fake::Panel>(form.Panel2->NativeWindow()));
  // Created hidden: CreateForm does not show the window.
  EXPECT_FALSE(fake::PeerOf<fake::Form>(form.NativeWindow()).Shown());
}

}  // namespace
}  // namespace noruteka
