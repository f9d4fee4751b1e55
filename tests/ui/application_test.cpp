// The application object and the start-up sequence: the loop, the error reports, start-up failures.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "fake_app_test.h"
#include "mainwindow/unit1.h"

namespace noruteka {
namespace {

// Adds nothing to FakeAppTest, so each test starts with a reset fake platform, a fresh application
// object and a temporary folder standing for the executable's.
class ApplicationTest : public FakeAppTest {};

TEST_F(ApplicationTest, HandleExceptionDropsAnAbortAndShowsEverythingElse) {
  // The box field says whether an error box is expected, and text gives its exact text. "Cannot
  // open file" gains a period, "Stop!" keeps its own ending, an empty message stays empty, a
  // std::exception's message gets the period too, and a thrown value that is no exception still
  // gets a box, with empty text.
  const struct {
    const char* name;
    std::exception_ptr error;
    bool box;
    std::u16string text;
  } cases[] = {
      {"EAbort", std::make_exception_ptr(EAbort(u"quiet")), false, u""},
      {"Exception", std::make_exception_ptr(EFOpenError(u"Cannot open file")), true, u"Cannot open file."},
      {"message ending in !", std::make_exception_ptr(Exception(u"Stop!")), true, u"Stop!"},
      {"empty message", std::make_exception_ptr(Exception(u"")), true, u""},
      {"standard exception", std::make_exception_ptr(std::runtime_error("bad thing")), true, u"bad thing."},
      {"anything else", std::make_exception_ptr(42), true, u""},
  };
  for (const auto& c : cases) {
    // Boxes pile up across HandleException calls in one test, so they are cleared each time and
    // the count checks only this case.
    fake::State().errorBoxes.clear();
    application_->HandleException(c.error);
    // ASSERT rather than EXPECT, so errorBoxes[0] below is only read when a box exists.
    ASSERT_EQ(fake::State().errorBoxes.size(), c.box ? 1u : 0u) << c.name;
    if (!c.box) continue;
    EXPECT_EQ(fake::State().errorBoxes[0].Text, c.text) << c.name;
    // The executable is <dir>/noruteka: the title rule gives "noruteka".
    EXPECT_EQ(fake::State().errorBoxes[0].Caption, u"noruteka") << c.name;
  }
}

TEST_F(ApplicationTest, TheBoxIsOwnedByTheActiveForm) {
  application_->CreateForm(Form1);
  application_->ShowException(Exception(u"x"));
  // No form is active yet, because the fake form's active flag starts false, so the box is shown
  // without an owner.
  EXPECT_EQ(fake::State().errorBoxes.back().Owner, nullptr);
  // Activate sets the peer's active flag and sends the activation event, and the next box takes
  // that form's native peer as its owner.
  fake::PeerOf<fake::Form>(Form1->NativeWindow()).Activate();
  application_->ShowException(Exception(u"x"));
  EXPECT_EQ(fake::State().errorBoxes.back().Owner, &Form1->NativeForm());
}

TEST_F(ApplicationTest, RunShowsTheMainFormInTheLaunchersStateAndReturnsOnTheQuitRequest) {
  fake::State().launchState = native::ShowState::Maximized;
  application_->CreateForm(Form1);
  EXPECT_EQ(application_->MainForm(), Form1);
  EXPECT_FALSE(application_->Terminated());
  bool shownInLoop = false;
  // The fake loop delivers only its steps, one per pass. This single step records whether the main
  // form was already shown when the loop began, then terminates.
  fake::State().loopSteps.push_back([&](native::LoopEvents&) {
    shownInLoop = fake::PeerOf<fake::Form>(Form1->NativeWindow()).Shown();
    EXPECT_FALSE(application_->Terminated());
    application_->Terminate();
  });
  application_->Run();
  EXPECT_TRUE(shownInLoop);
  EXPECT_TRUE(application_->Terminated());
}

// With the display gone, a failing close is not reported: an error box would need the display.
// SIGTERM's close, which has a display, reports the same failure.
TEST_F(ApplicationTest, AFailedCloseAfterTheDisplayIsLostShowsNoBox) {
  const struct {
    const char* name;
    void (*event)(native::LoopEvents&);
    std::size_t boxes;
  } cases[] = {
      {"the display lost", [](native::LoopEvents& loop) { loop.NativeDisplayLost(); }, 0},
      {"SIGTERM", [](native::LoopEvents& loop) { loop.NativeTerminateRequest(); }, 1},
  };
  // Each case starts from a reset fake platform and its own application object, so the boxes
  // counted belong to that case alone.
  for (const auto& c : cases) {
    fake::Reset();
    ScopedApplication application(dir_.Path());
    application->CreateForm(Form1);
    // OnClose throws, so the close that each event sets off fails. Of the two events, only losing
    // the display keeps that failure out of the error boxes.
    Form1->OnClose = [](TObject*, TCloseAction&) { throw EFCreateError(u"Cannot create file"); };
    fake::State().loopSteps.push_back([&](native::LoopEvents& loop) { c.event(loop); });
    application->Run();
    EXPECT_EQ(fake::State().errorBoxes.size(), c.boxes) << c.name;
    // The forms are destroyed while this case's application object still exists.
    application->DestroyForms();
  }
}

// A form whose OnCreate fails: the error gets the box and the window is created all the same.
class FailingCreate : public TForm {
public:
  FailingCreate() {
    // OnCreate is set in the constructor, so it is in place when CreateForm creates the window.
    // Its throw is expected to be reported while the form is still stored and becomes the main
    // form.
    OnCreate = [](TObject*) { throw Exception(u"Out of memory"); };
  }
};

TEST_F(ApplicationTest, AnErrorEscapingOnCreateIsReportedAndCreationGoesOn) {
  FailingCreate* form = nullptr;
  // The pointer is null going in, and CreateForm fills it in.
  application_->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(application_->MainForm(), form);
  ASSERT_EQ(fake::State().errorBoxes.size(), 1u);
  EXPECT_EQ(fake::State().errorBoxes[0].Text, u"Out of memory.");
}

class FailingConstruction : public TForm {
public:
  // The throw comes from the constructor itself, so no object exists and failingForm is expected
  // to stay null.
  FailingConstruction() { throw EInvalidOperation(u"Cannot create window"); }
};

// A global, because the case functions are plain function pointers that cannot capture. It is set
// back to null before each case.
FailingConstruction* failingForm = nullptr;

TEST_F(ApplicationTest, StartUpFailuresGiveOneBoxNoWindowAndExitCodeZero) {
  const struct {
    const char* name;
    void (*createForms)();
    std::u16string text;
  } cases[] = {
      {"the window's construction fails", [] { Application->CreateForm(failingForm); }, u"Cannot create window."},
      {"an error that is not an Exception", [] { throw std::bad_alloc(); }, u""},
      {"an Exception from elsewhere", [] { throw Exception(u"Gone wrong"); }, u"Gone wrong."},
  };
  for (const auto& c : cases) {
    fake::State().errorBoxes.clear();
    fake::State().loopRan = false;
    failingForm = nullptr;
    // Every case expects exit code 0, exactly one ownerless box, a loop that never ran and no main
    // form.
    EXPECT_EQ(RunApplication(c.createForms), 0) << c.name;
    ASSERT_EQ(fake::State().errorBoxes.size(), 1u) << c.name;
    EXPECT_EQ(fake::State().errorBoxes[0].Text, c.text) << c.name;
    EXPECT_EQ(fake::State().errorBoxes[0].Owner, nullptr) << c.name;
    EXPECT_FALSE(fake::State().loopRan) << c.name;
    EXPECT_EQ(application_->MainForm(), nullptr) << c.name;
    EXPECT_EQ(failingForm, nullptr) << c.name;
  }
  // No start-up got as far as a save, so test.txt in the temporary folder was never written.
  EXPECT_FALSE(std::filesystem::exists(DataFile()));
}

TEST_F(ApplicationTest, TheProgramsStartUpRunsAndSavesOnClose) {
  // The loop step runs with the real main form and clicks Button2, the close button, which is
  // expected to save and end the loop.
  fake::State().loopSteps.push_back([](native::LoopEvents&) {
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(Application->MainFormOnTaskBar);
    Form1->Button2->Click();
  });
  EXPECT_EQ(RunApplication(&CreateMainForm), 0);
  EXPECT_TRUE(fake::State().loopRan);
  EXPECT_TRUE(fake::State().errorBoxes.empty());
  // Form1 is null once RunApplication has returned, so the form it created was gone by then.
  EXPECT_EQ(Form1, nullptr);
  EXPECT_TRUE(std::filesystem::exists(DataFile()));
}

}  // namespace
}  // namespace noruteka
