// The display's end inside the real loop, as Qt's X11 and Wayland platforms report it: the memo is
// saved by the close and the process exits with 0.
#include "gui_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace noruteka {
namespace {

// What Qt's platforms print just before they end the process.
constexpr char kX11Broke[] = "The X11 connection broke (error 1). Did the X11 server die?";
constexpr char kWaylandBroke[] = "The Wayland connection broke. Did the Wayland compositor die?";

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

class DisplayLoss : public Form1Gui {
protected:
  // The window with "old" read from a UTF-16 test.txt and "new" in the memo; its close reports on
  // stderr what it saved, which is all a process that ended can still tell.
  void CreateEdited() {
    application_.Renew();
    WriteBytes(DataFile(), std::string("\xFF\xFE"
                                       "o\0l\0d\0",
                                       8));
    CreateAndShow();
    Form1->Memo1->Lines()->SetText(u"new");
    TCloseEvent formClose = Form1->OnClose;
    Form1->OnClose = [formClose](TObject* sender, TCloseAction& action) {
      formClose(sender, action);
      std::fprintf(stderr, "the close saved %s\n", Hex(ReadBytes(MemoFilePath)).c_str());
    };
  }
};

// "new" in UTF-16 LE with its mark, as the memo was read.
constexpr char kSavedNew[] = "the close saved fffe6e0065007700";

TEST_F(DisplayLoss, TheMemoIsSavedAndTheProcessExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh, with a Qt session of its own
  const struct {
    const char* name;
    void (*breakage)();
    // QT_LOGGING_RULES as the user set them.
    const char* loggingRules = nullptr;
  } breakages[] = {
      {"X11: the warning, then exit(1) on the main thread",
       [] {
         qWarning("%s", kX11Broke);
         std::exit(1);
       }},
      // The main thread goes back to the loop, where the event thread's hand-over reaches it.
      {"Wayland: the warning, then _exit(1) on its event thread",
       [] {
         std::thread([] {
           qWarning("%s", kWaylandBroke);
           _exit(1);
         }).detach();
       }},
      {"Wayland: the event thread and the main thread at once",
       [] {
         std::thread([] {
           qWarning("%s", kWaylandBroke);
           _exit(1);
         }).detach();
         qWarning("%s", kWaylandBroke);
         _exit(1);
       }},
      // The event thread saves itself once the main thread has not come within a few seconds.
      {"Wayland: the event thread reports while the main thread is stuck",
       [] {
         std::thread([] {
           qWarning("%s", kWaylandBroke);
           _exit(1);
         }).join();
       }},
      {"exit(1) inside the loop without a warning", [] { std::exit(1); }},
      {"Wayland: the warning on the main thread with Qt's warnings switched off",
       [] {
         qWarning("%s", kWaylandBroke);
         _exit(1);
       },
       "default.warning=false"},
  };
  for (const auto& breakage : breakages) {
    SCOPED_TRACE(breakage.name);
    CreateEdited();
    EXPECT_EXIT(
        {
          if (breakage.loggingRules != nullptr)
            QLoggingCategory::setFilterRules(QString::fromLatin1(breakage.loggingRules));
          QTimer::singleShot(0, breakage.breakage);
          Application->Run();
        },
        ::testing::ExitedWithCode(0), kSavedNew);
    application_->DestroyForms();
  }
}

TEST_F(DisplayLoss, OtherWarningsAndTheSameWarningAfterTheLoopChangeNothing) {
  CreateEdited();
  RunWith([] {
    qWarning("QXcbConnection: XCB error: 3 (BadWindow)");
    Form1->Button2->Click();
  });
  EXPECT_TRUE(Application->Terminated());
  // The program's own end: past the loop, nothing is watched any more.
  qWarning("%s", kX11Broke);
  EXPECT_EQ(ReadBytes(DataFile()), std::string("\xFF\xFE"
                                               "n\0e\0w\0",
                                               8));
  application_->DestroyForms();
}

}  // namespace
}  // namespace noruteka
