// Unit1: the main window's controls with their settings, its five handlers, and the data file's load and save.
#include "mainwindow/unit1.h"

#include "storage/memo_place.h"
#include "ui/application.h"
#include "ui/date_time.h"

namespace noruteka {

TForm1* Form1 = nullptr;
PathString MemoFilePath;

TForm1::TForm1() {
  SetCaption(u"ノルテカ  Ver 1.00 2018.1");
  SetClientSize(604, 389);
  SetFont(TFont{u"Tahoma", -11, false});
  OnCreate = Bind(this, &TForm1::FormCreate);
  OnClose = Bind(this, &TForm1::FormClose);
  OnEndSession = Bind(this, &TForm1::FormEndSession);

  Panel1 = CreateControl<TPanel>(*this);
  Panel1->SetBounds(0, 348, 604, 41);
  Panel1->SetAlign(alBottom);
  Panel1->SetTabOrder(0);

  Button1 = CreateControl<TButton>(*Panel1);
  Button1->SetBounds(40, 6, 75, 25);
  Button1->SetCaption(u"削除");
  Button1->SetFont(TFont{u"Tahoma", -13, true});
  Button1->SetTabOrder(0);
  Button1->OnClick = Bind(this, &TForm1::Button1Click);

  Button2 = CreateControl<TButton>(*Panel1);
  Button2->SetBounds(488, 6, 75, 25);
  Button2->SetCaption(u"Close");
  Button2->SetFont(TFont{u"Tahoma", -13, true});
  Button2->SetTabOrder(1);
  Button2->OnClick = Bind(this, &TForm1::Button2Click);

  Memo1 = CreateControl<TMemo>(*this);
  Memo1->SetBounds(0, 168, 604, 180);
  Memo1->SetAlign(alClient);
  Memo1->SetFont(TFont{u"Tahoma", -16, false});
  Memo1->Lines()->SetText(u"Memo1\r\n");
  Memo1->SetScrollBars(ssBoth);
  Memo1->SetTabOrder(1);

  Panel2 = CreateControl<TPanel>(*this);
  Panel2->SetBounds(0, 0, 604, 168);
  Panel2->SetAlign(alTop);
  Panel2->SetTabOrder(2);

  MonthCalendar1 = CreateControl<TMonthCalendar>(*Panel2);
  MonthCalendar1->SetBounds(1, 1, 602, 166);
  MonthCalendar1->SetAlign(alClient);
  MonthCalendar1->SetDate(43133.56151732639);
  MonthCalendar1->SetTabOrder(0);
}

void TForm1::Button2Click(TObject* /*Sender*/) { Close(); }

void TForm1::Button1Click(TObject* /*Sender*/) { Memo1->Clear(); }

void TForm1::FormCreate(TObject* /*Sender*/) {
  MemoFilePath = MemoFilePathFor(Application->ExeName());
  try {
    LoadMemo(Memo1->Lines(), MemoFilePath);
  } catch (...) {
    // A missing, locked or undecodable file leaves the memo as it is; nothing is shown.
  }
  MonthCalendar1->SetDate(Today());
}

void TForm1::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
  SaveMemoQuietly();
  // The recovery file goes when the memo is safe in its data file, and stays when the save failed.
  memoFile_.Close();
}

void TForm1::FormEndSession(TObject* /*Sender*/) { SaveMemoQuietly(); }

void TForm1::LoadMemo(TStrings* Lines, const PathString& FileName) {
  memoFile_.Load(Lines->Memo(), Lines->Format(), FileName);
}

void TForm1::SaveMemo(TStrings* Lines, const PathString& FileName) {
  memoFile_.Save(Lines->Memo(), Lines->Format(), FileName);
}

void TForm1::SaveMemoQuietly() noexcept {
  try {
    SaveMemo(Memo1->Lines(), MemoFilePath);
  } catch (...) {
    // A failed save leaves the file as it was; the window closes all the same.
  }
}

}  // namespace noruteka
