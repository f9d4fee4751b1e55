// The main window's handlers: load at creation, today's date, "削除", and every close saving once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fake_app_test.h"
#include "mainwindow/unit1.h"

namespace noruteka {
namespace {

// Create goes through Application->CreateForm, so Form1 is set. MemoPeer and FormPeer reach the
// fake peers, and CountFiles counts the entries in the temporary folder, where any backup would
// appear.
class Form1Behaviour : public FakeAppTest {
protected:
  TForm1& Create() {
    Application->CreateForm(Form1);
    return *Form1;
  }
  fake::Memo& MemoPeer() { return fake::PeerOf<fake::Memo>(Form1->Memo1->NativeWindow()); }
  fake::Form& FormPeer() { return fake::PeerOf<fake::Form>(Form1->NativeWindow()); }
  int CountFiles() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Path())) ++count;
    return count;
  }
};

TEST_F(Form1Behaviour, FirstStartShowsMemo1AndTodayAndCloseWritesThatLine) {
  fake::State().todayYear = 2027;
  fake::State().todayMonth = 3;
  fake::State().todayDay = 9;
  TForm1& form = Create();
  EXPECT_EQ(MemoFilePath, (dir_.Path() / "test.txt").string());
  // No test.txt exists yet, so the memo keeps its designed text, Memo1 with CR LF, and no encoding
  // is recorded.
  EXPECT_EQ(MemoPeer().Text(), u"Memo1\r\n");
  EXPECT_FALSE(form.Memo1->Lines()->Encoding().has_value());
  const auto& calendar = fake::PeerOf<fake::MonthCalendar>(form.MonthCalendar1->NativeWindow());
  EXPECT_EQ(calendar.Year(), 2027);
  EXPECT_EQ(calendar.Month(), 3);
  EXPECT_EQ(calendar.Day(), 9);
  EXPECT_EQ(form.MonthCalendar1->Date(), EncodeDate(2027, 3, 9));

  // Button2 is the close button, and clicking it saves.
  form.Button2->Click();
  // The C locale of the test counts as UTF-8: the ANSI save then carries the UTF-8 mark.
  const std::string bytes = ReadBytes(DataFile());
  EXPECT_TRUE(bytes == "Memo1\r\n" || bytes == "\xEF\xBB\xBFMemo1\r\n") << bytes;
}

TEST_F(Form1Behaviour, AFileIsLoadedAndWrittenBackInItsEncoding) {
  // FF FE, then a, CR, LF and b as UTF-16LE: 2 + 4 × 2 = 10 bytes.
  WriteBytes(DataFile(), std::string("\xFF\xFE"
                                     "a\0\r\0\n\0b\0",
                                     10));
  TForm1& form = Create();
  EXPECT_EQ(MemoPeer().Text(), u"a\r\nb");
  MemoPeer().SetText(u"a\r\nb\r\nc");  // typed
  FormPeer().RequestClose();
  // Written back with the same mark and unit width: 2 + 7 × 2 = 16 bytes for a CR LF b CR LF c.
  EXPECT_EQ(ReadBytes(DataFile()), std::string("\xFF\xFE"
                                               "a\0\r\0\n\0b\0\r\0\n\0c\0",
                                               16));
  EXPECT_TRUE(form.Closed());
}

TEST_F(Form1Behaviour, AnUnloadableFileLeavesMemo1AndCreationGoesOn) {
  WriteBytes(DataFile(), "\xEF\xBB\xBF\xFF");  // a UTF-8 mark before a byte that is no UTF-8
  TForm1& form = Create();
  // The load fails, so Memo1 stays. The encoding read from the mark is still recorded and no box
  // appears.
  EXPECT_EQ(MemoPeer().Text(), u"Memo1\r\n");
  EXPECT_EQ(form.Memo1->Lines()->Encoding(), TextEncoding::Utf8);
  EXPECT_TRUE(fake::State().errorBoxes.empty());
  // Creation went on past the failed load: the calendar shows the platform's default today, whose
  // year is 2026.
  EXPECT_EQ(fake::PeerOf<fake::MonthCalendar>(form.MonthCalendar1->NativeWindow()).Year(), 2026);
}

TEST_F(Form1Behaviour, AMemoThatRefusesTheTextKeepsMemo1) {
  WriteBytes(DataFile(),
             "\xEF\xBB\xBF"
             "a text too long for the memo");
  // With a limit of 10, the fake memo's SetText throws on the 28-unit text.
  fake::State().memoMaxLength = 10;
  TForm1& form = Create();
  EXPECT_EQ(MemoPeer().Text(), u"Memo1\r\n");
  EXPECT_EQ(form.Memo1->Lines()->Encoding(), TextEncoding::Utf8);
  EXPECT_TRUE(fake::State().errorBoxes.empty());
}

TEST_F(Form1Behaviour, DeleteEmptiesTheMemoWithoutAskingAndWritesNothingYet) {
  WriteBytes(DataFile(), "\xEF\xBB\xBFkeep");
  TForm1& form = Create();
  // Button1 empties the memo with no question and no box, and the file is untouched until Close,
  // which writes just the UTF-8 mark.
  form.Button1->Click();
  EXPECT_EQ(MemoPeer().Text(), u"");
  EXPECT_EQ(ReadBytes(DataFile()), "\xEF\xBB\xBFkeep");
  EXPECT_TRUE(fake::State().errorBoxes.empty());
  form.Close();
  EXPECT_EQ(ReadBytes(DataFile()), "\xEF\xBB\xBF");
}

TEST_F(Form1Behaviour, DeleteIsAnEditTheMemoCanUndo) {
  WriteBytes(DataFile(),
             "\xEF\xBB\xBF"
             "keep\r\n  this ");
  TForm1& form = Create();
  MemoPeer().Undo();  // the loaded text starts the history: nothing to undo
  EXPECT_EQ(MemoPeer().Text(), u"keep\r\n  this ");
  // The fake memo's Clear keeps the text it had as one undo step, which is why Undo below brings
  // the loaded text back.
  form.Button1->Click();
  EXPECT_EQ(MemoPeer().Text(), u"");
  MemoPeer().Undo();
  EXPECT_EQ(MemoPeer().Text(), u"keep\r\n  this ");
  form.Close();
  EXPECT_EQ(ReadBytes(DataFile()),
            "\xEF\xBB\xBF"
            "keep\r\n  this ");
}

// Every way to close runs FormClose once, leaves the window on screen and posts the quit request.
TEST_F(Form1Behaviour, EachClosePathSavesOnceAndEndsTheLoop) {
  struct ClosePath {
    const char* name;
    std::function<void(TForm1&, fake::Form&, native::LoopEvents&)> close;
  };
  const ClosePath paths[] = {
      {"the Close button", [](TForm1& f, fake::Form&, native::LoopEvents&) { f.Button2->Click(); }},
      {"Close pressed by Space",
       [](TForm1& f, fake::Form&, native::LoopEvents&) {
         // A Space key sent to the button's native peer goes through the portable key handling and
         // acts as a click.
         dynamic_cast<fake::Window&>(f.Button2->NativeWindow()).PressKey(native::Key::Space);
       }},
      {"the window manager", [](TForm1&, fake::Form& w, native::LoopEvents&) { w.RequestClose(); }},
      {"SIGTERM", [](TForm1&, fake::Form&, native::LoopEvents& loop) { loop.NativeTerminateRequest(); }},
      {"the display lost", [](TForm1&, fake::Form&, native::LoopEvents& loop) { loop.NativeDisplayLost(); }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    // Each path gets a reset platform, its own application object and a fresh old file.
    fake::Reset();
    ScopedApplication application(dir_.Path());
    WriteBytes(DataFile(), "\xEF\xBB\xBFold");
    application->CreateForm(Form1);
    int closes = 0;
    TCloseEvent formClose = Form1->OnClose;
    // Wraps the form's own OnClose: it counts the calls and checks that the action arrives as
    // caHide, then passes on, so the save still happens.
    Form1->OnClose = [&](TObject* sender, TCloseAction& action) {
      ++closes;
      EXPECT_EQ(action, caHide);
      formClose(sender, action);
    };
    fake::State().loopSteps.push_back([&](native::LoopEvents& loop) {
      // First pass: new text is typed, then this path closes the window.
      MemoPeer().SetText(u"new");
      path.close(*Form1, FormPeer(), loop);
    });
    // Whatever arrives after the close (a second close request, a signal) changes nothing.
    fake::State().loopSteps.push_back([&](native::LoopEvents& loop) {
      FormPeer().RequestClose();
      loop.NativeTerminateRequest();
    });
    application->Run();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(application->Terminated());
    EXPECT_TRUE(FormPeer().Shown());
    EXPECT_TRUE(FormPeer().IsVisible());  // not hidden before the process ends
    EXPECT_EQ(ReadBytes(DataFile()), "\xEF\xBB\xBFnew");
    // FormClose with the second close request would have run before the loop ended.
    FormPeer().RequestClose();
    EXPECT_EQ(closes, 1);
    application->DestroyForms();
  }
}

TEST_F(Form1Behaviour, TheEndOfTheSessionSavesWithoutClosingAndTheLaterCloseMakesNoBackup) {
  WriteBytes(DataFile(), "\xEF\xBB\xBFold");
  TForm1& form = Create();
  fake::State().loopSteps.push_back([&](native::LoopEvents& loop) {
    MemoPeer().SetText(u"edited");
    // NativeEndSession saves at once but neither closes the form nor posts the quit.
    loop.NativeEndSession();
    EXPECT_EQ(ReadBytes(DataFile()),
              "\xEF\xBB\xBF"
              "edited");
    EXPECT_FALSE(form.Closed());
    EXPECT_FALSE(fake::State().quitPosted);
    MemoPeer().SetText(u"edited twice");
    form.Button2->Click();
  });
  application_->Run();
  EXPECT_EQ(ReadBytes(DataFile()),
            "\xEF\xBB\xBF"
            "edited twice");
  // Only test.txt is in the folder, so the close after the session-end save wrote no backup file.
  EXPECT_EQ(CountFiles(), 1) << "a backup of the program's own save was made";
}

TEST_F(Form1Behaviour, AFailedSaveIsSilentAndTheWindowStillCloses) {
  WriteBytes(DataFile(), "\xEF\xBB\xBFread-only");
  // Mode 0444 makes the file read-only, so the save on close is expected to fail.
  ASSERT_EQ(chmod(DataFile().c_str(), 0444), 0);
  TForm1& form = Create();
  MemoPeer().SetText(u"lost");
  // The failed write is not reported: the form still closes, the quit is posted, no box appears
  // and the old bytes remain.
  form.Button2->Click();
  EXPECT_TRUE(form.Closed());
  EXPECT_TRUE(fake::State().quitPosted);
  EXPECT_TRUE(fake::State().errorBoxes.empty());
  EXPECT_EQ(ReadBytes(DataFile()), "\xEF\xBB\xBFread-only");
}

}  // namespace
}  // namespace noruteka
