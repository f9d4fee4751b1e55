// Unit1: the main window TForm1 (calendar, memo, the bar with "削除" and "Close") and its handlers.
#pragma once

#include "base/path_string.h"
#include "storage/memo_data_file.h"
#include "ui/button.h"
#include "ui/events.h"
#include "ui/form.h"
#include "ui/memo.h"
#include "ui/month_calendar.h"
#include "ui/panel.h"

namespace noruteka {

// The one window. It adds to TForm its six controls (created, and owned, by the form in this
// order), its handlers, bound to the events in the constructor, and what it knows of the data file
// from the load at start to the save at close.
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

  // The data file's text into the memo's lines (or the text of an earlier run that ended without
  // saving, from the recovery file beside it), and back. The lines carry the format (Encoding,
  // DefaultEncoding, WriteBOM); the window keeps the rest of what a load learns of the file for
  // the save. Errors as storage throws them (ReadMemoFile, WriteMemoFile).
  void LoadMemo(TStrings* Lines, const PathString& FileName);
  void SaveMemo(TStrings* Lines, const PathString& FileName);

private:
  // The save of a close and of the session's end: nothing is asked and nothing is shown.
  void SaveMemoQuietly() noexcept;

  // What the load learned of the data file, and the recovery of the memo's edits beside it.
  MemoDataFile memoFile_;
};

// The main window, once CreateForm has made it; null before and after.
extern TForm1* Form1;

// The data file's full path: empty until FormCreate sets it, once.
extern PathString MemoFilePath;

}  // namespace noruteka
