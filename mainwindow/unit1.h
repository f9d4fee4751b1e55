// Unit1: the main window TForm1 (calendar, memo, the bar with "削除" and "Close") and its handlers.
#pragma once

#include "base/path_string.h"
#include "ui/button.h"
#include "ui/events.h"
#include "ui/form.h"
#include "ui/memo.h"
#include "ui/month_calendar.h"
#include "ui/panel.h"

namespace noruteka {

// The one window. It adds nothing to TForm but its six controls (created, and owned, by the form
// in this order) and its handlers, bound to the events in the constructor.
class TForm1 : public TForm {
public:
  TForm1();

  TPanel* Panel1;
  TButton* Button1;
  TButton* Button2;
  TMemo* Memo1;
  TPanel* Panel2;
  TMonthCalendar* MonthCalendar1;

  void Button2Click(TObject* Sender);
  void Button1Click(TObject* Sender);
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // The desktop session is ending: the memo is saved as a close would save it, without asking,
  // and the window stays open in case the session goes on after all.
  void FormEndSession(TObject* Sender);
};

// The main window, once CreateForm has made it; null before and after.
extern TForm1* Form1;

// The data file's full path, set once by FormCreate (with MemoOnDisk, memo_on_disk.h).
extern PathString MemoFilePath;

}  // namespace noruteka
