// The real window started under a Japanese locale: the toolkit's words and the today line are Japanese.
#include <cstdlib>

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

#include "gui_fixture.h"
#include "ui/qt/calendar/month_calendar_widget.h"
#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

using qt::MonthCalendarWidget;

// LANG as a Japanese desktop sets it, before the Qt session starts; the LC_ variables would
// override it, so none is left from the caller's environment. Qt reads the locale from these
// variables, so the system need not have the locale generated.
class JapaneseEnvironment final : public ::testing::Environment {
public:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LC_CTYPE", "LANGUAGE"}) unsetenv(name);
    setenv("LANG", "ja_JP.UTF-8", 1);
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new JapaneseEnvironment);

class JapaneseLocale : public Form1Gui {};

TEST_F(JapaneseLocale, TheToolkitsOwnWordsAreTranslated) {
  ASSERT_EQ(QLocale().language(), QLocale::Japanese);
  // The memo's menu takes its words from the toolkit, under this context.
  const QString undo = QCoreApplication::translate("QWidgetTextControl", "&Undo");
  EXPECT_NE(undo, QStringLiteral("&Undo"));
  EXPECT_FALSE(undo.isEmpty());
}

TEST_F(JapaneseLocale, TheMemosMenuIsJapanese) {
  CreateAndShow();
  const auto menu = static_cast<qt::MemoEditor*>(Widget(Form1->Memo1))->CreateContextMenu();
  const QString undo = menu->actions().front()->text();
  EXPECT_TRUE(undo.startsWith(QCoreApplication::translate("QWidgetTextControl", "&Undo"))) << undo.toStdString();
  EXPECT_FALSE(undo.startsWith(QStringLiteral("&Undo"))) << undo.toStdString();
}

TEST_F(JapaneseLocale, TheTodayLineIsJapaneseAndTheButtonsKeepTheirCaptions) {
  CreateAndShow();
  auto* calendar = static_cast<MonthCalendarWidget*>(Widget(Form1->MonthCalendar1));
  EXPECT_EQ(calendar->locale().language(), QLocale::Japanese);
  const QString line = MonthCalendarWidget::todayText(calendar->today(), calendar->locale());
  EXPECT_TRUE(line.startsWith(QString::fromUtf16(u"今日: "))) << line.toStdString();
  EXPECT_EQ(static_cast<QPushButton*>(Widget(Form1->Button1))->text(), QString::fromUtf16(u"削除"));
  EXPECT_EQ(static_cast<QPushButton*>(Widget(Form1->Button2))->text(), QStringLiteral("Close"));
}

}  // namespace
}  // namespace noruteka
