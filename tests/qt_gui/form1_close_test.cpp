// Every close path of the real window runs FormClose once, keeps the window on screen and ends the loop.
#include "gui_fixture.h"

#include <csignal>

#include <QCloseEvent>

namespace noruteka {
namespace {

// The test's fixture: CountCloses wraps whatever handler Form1 holds at that moment, so it must
// follow CreateAndShow for each new window, with closes_ reset before it.
class Form1Close : public Form1Gui {
protected:
  // Wraps FormClose to count its runs.
  void CountCloses() {
    TCloseEvent formClose = Form1->OnClose;
    // Visibility is read before FormClose runs, so the test learns whether the window was still
    // shown when the close began.
    Form1->OnClose = [this, formClose](TObject* sender, TCloseAction& action) {
      ++closes_;
      visibleDuringClose_ = Widget(Form1)->isVisible();
      formClose(sender, action);
      // Requests that arrive once the close has run (queued ahead of the quit request) change nothing.
      QMetaObject::invokeMethod(
          qApp,
          [] {
            Widget(Form1)->close();
            Form1->Button2->Click();
          },
          Qt::QueuedConnection);
    };
  }
  int closes_ = 0;
  bool visibleDuringClose_ = false;
};

TEST_F(Form1Close, EachPathSavesOnceAndEndsTheLoopWithTheWindowStillShown) {
  const struct {
    const char* name;
    std::function<void()> close;
  } paths[] = {
      {"a click on Close", [] { QTest::mouseClick(Widget(Form1->Button2), Qt::LeftButton); }},
      {"Space on Close",
       [] {
         Form1->Button2->SetFocus();
         QTest::keyClick(Handle(), Qt::Key_Space);
       }},
      {"the window manager's close (WM_DELETE_WINDOW)", [] { Widget(Form1)->close(); }},
      {"SIGTERM", [] { std::raise(SIGTERM); }},
      {"SIGHUP", [] { std::raise(SIGHUP); }},
      {"SIGINT", [] { std::raise(SIGINT); }},
  };
  // Each path gets a fresh application and a data file holding "old" in UTF-16 LE behind its mark,
  // so the bytes read afterwards show this path's save alone.
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    application_.Renew();
    WriteBytes(DataFile(), std::string("\xFF\xFE"
                                       "o\0l\0d\0",
                                       8));
    closes_ = 0;
    CreateAndShow();
    CountCloses();
    EXPECT_EQ(Form1->Memo1->Lines()->Text(), u"old");
    RunWith([&] {
      // "new\r\n" saves as 12 bytes: the 2-byte mark plus 5 characters of 2 bytes each, which is
      // what the check below expects.
      Form1->Memo1->Lines()->SetText(u"new\r\n");
      path.close();
    });
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(visibleDuringClose_);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(Widget(Form1)->isVisible());
    EXPECT_EQ(ReadBytes(DataFile()), std::string("\xFF\xFE"
                                                 "n\0e\0w\0\r\0\n\0",
                                                 12));
    // Runs whatever is still queued while Form1 and its controls still exist, before DestroyForms.
    QCoreApplication::processEvents();
    application_->DestroyForms();
  }
}

TEST_F(Form1Close, AfterTheLoopTheSignalsHaveTheirDefaultActionsBack) {
  CreateAndShow();
  RunWith([] { Form1->Button2->Click(); });
  struct sigaction current {};
  // A null new action only reads the handler in place; SIG_DFL shows the signals' handling was
  // given back once the loop ended.
  sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace noruteka
