// Keys in the memo's editor on Qt's offscreen platform, each timed from the key to the editor painted:
// the first ten keys at the end of a large memo loaded each way the program loads one, Enter,
// Backspace, a key in the middle and a key after a scroll, each beside the same key in an empty
// memo; and the time from a key to its edit told to the recovery's watcher against the length of
// the line typed in.
// Run: QT_QPA_PLATFORM=offscreen build/memo_keys_bench [MiB]   (default 50)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "bench/startup/figures.h"
#include "ui/qt/memo/memo_editor.h"

namespace noruteka::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Sci = QsciScintillaBase;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 80-byte CR LF lines of words, as the whole-program benchmark's memos are.
std::string Lines(std::size_t bytes) {
  const std::string line = "the memo and the calendar of tomorrow: lunch, a meeting (draft) and notes 1234\r\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return text;
}

// One line of words without a break.
std::string OneLine(std::size_t bytes) {
  const std::string words = "note and memo of the calendar ";
  std::string text;
  text.reserve(bytes + words.size());
  while (text.size() < bytes) text += words;
  text.resize(bytes);
  return text;
}

// The main form's window and its memo, set up as the program sets it up: both scroll bars, no wrapping.
class MemoWindow {
public:
  MemoWindow() : editor_(new qt::MemoEditor(&window_)) {
    window_.resize(604, 389);
    editor_->setGeometry(0, 168, 604, 180);
    editor_->SendScintilla(Sci::SCI_SETHSCROLLBAR, 1l);
    editor_->SendScintilla(Sci::SCI_SETVSCROLLBAR, 1l);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->SetWrapping(false);
    window_.show();
    editor_->setFocus();
    QCoreApplication::processEvents();
  }

  qt::MemoEditor& Editor() { return *editor_; }

  // The text, given the size hint that the program's load of it would give.
  void Load(const std::string& text, std::uint64_t sizeHint) {
    const auto replacement = editor_->BeginReplace(sizeHint);
    for (std::size_t at = 0; at < text.size(); at += std::size_t{1} << 20) {
      replacement->Append(std::string_view(text).substr(at, std::size_t{1} << 20));
    }
    replacement->Commit();
    Settle();
  }

  // Everything queued and painted, as the loop would have it before the next key.
  void Settle() {
    QCoreApplication::processEvents();
    editor_->viewport()->repaint();
    QCoreApplication::processEvents();
  }

  // A key pressed and released, to the editor painted: milliseconds.
  double Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
    const auto start = Clock::now();
    QTest::sendKeyEvent(QTest::Press, editor_, key, text, modifiers);
    QCoreApplication::processEvents();
    editor_->viewport()->repaint();
    const double ms = MillisecondsSince(start);
    QTest::sendKeyEvent(QTest::Release, editor_, key, text, modifiers);
    QCoreApplication::processEvents();
    return ms;
  }
  double Type(char character) {
    return Press(static_cast<Qt::Key>(Qt::Key_A + (character - 'a')), Qt::NoModifier, QString(QChar(character)));
  }

private:
  QWidget window_;
  qt::MemoEditor* editor_;
};

void PrintKeys(const std::string& figure, const std::vector<double>& keys, double emptyMedian) {
  std::printf("%-44s", figure.c_str());
  double worst = 0;
  for (const double ms : keys) {
    std::printf(" %6.2f", ms);
    worst = std::max(worst, ms);
  }
  std::printf("   worst %.2fx the empty memo\n", worst / emptyMedian);
}

// The first ten keys at the end, after Ctrl+End.
std::vector<double> FirstKeys(MemoWindow& window) {
  window.Press(Qt::Key_End, Qt::ControlModifier);
  window.Settle();
  std::vector<double> keys;
  for (int key = 0; key < 10; ++key) {
    keys.push_back(window.Type('k'));
    window.Settle();
  }
  return keys;
}

void FirstKeysCase(std::size_t bytes) {
  const std::string text = Lines(bytes);
  std::vector<double> emptyKeys;
  {
    MemoWindow window;
    window.Load("", 0);
    emptyKeys = FirstKeys(window);
  }
  const double emptyMedian = Median(emptyKeys);
  std::printf("\nthe first ten keys at the end of %zu MiB, ms each (key to painted):\n", bytes >> 20);
  PrintKeys("empty memo", emptyKeys, emptyMedian);
  const struct {
    const char* name;
    std::uint64_t hint;
  } loads[] = {
      {"a file with a mark (hint: file size)", bytes + 3},
      {"a file without a mark (hint: file size)", bytes},
      {"a recovered text (hint: its very size)", bytes},
      {"a code page that grows in UTF-8 (hint 2/3)", bytes * 2 / 3},
  };
  for (const auto& load : loads) {
    MemoWindow window;
    window.Load(text, load.hint);
    PrintKeys(load.name, FirstKeys(window), emptyMedian);
  }
}

// One kind of key, several times over, in a large memo and in an empty one.
void EditingKeysCase(std::size_t bytes, int rounds) {
  const std::string text = Lines(bytes);
  struct Key {
    const char* name;
    std::function<void(MemoWindow&)> before;  // untimed: where the key goes
    std::function<double(MemoWindow&)> press;
  };
  const auto toEnd = [](MemoWindow& w) { w.Press(Qt::Key_End, Qt::ControlModifier); };
  const Key keys[] = {
      {"a key at the end", toEnd, [](MemoWindow& w) { return w.Type('w'); }},
      {"Enter at the end", toEnd, [](MemoWindow& w) { return w.Press(Qt::Key_Return, Qt::NoModifier, "\r"); }},
      {"Backspace at the end", toEnd, [](MemoWindow& w) { return w.Press(Qt::Key_Backspace); }},
      {"a key in the middle",
       [](MemoWindow& w) {
         qt::MemoEditor& editor = w.Editor();
         const long middle = editor.SendScintilla(Sci::SCI_GETLENGTH) / 2;
         editor.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(middle));
       },
       [](MemoWindow& w) { return w.Type('w'); }},
      {"a key after Page Up at the end",
       [](MemoWindow& w) {
         w.Press(Qt::Key_End, Qt::ControlModifier);
         w.Settle();
         w.Press(Qt::Key_PageUp);
       },
       [](MemoWindow& w) { return w.Type('w'); }},
  };
  std::printf("\nediting keys, %zu MiB against an empty memo, ms (key to painted), median of %d:\n", bytes >> 20,
              rounds);
  MemoWindow large, empty;
  large.Load(text, bytes + 3);
  empty.Load("", 0);
  for (const Key& key : keys) {
    Values largeMs, emptyMs;
    for (int round = 0; round < rounds; ++round) {
      for (auto* window : {&large, &empty}) {
        key.before(*window);
        window->Settle();
        // The scroll-width timer and any other late work of the key before are over.
        QTest::qWait(80);
        (window == &large ? largeMs : emptyMs).Add(key.press(*window));
      }
    }
    std::printf("%-34s %8.2f  empty %6.2f  %6.2fx\n", key.name, Median(largeMs.values), Median(emptyMs.values),
                Median(largeMs.values) / Median(emptyMs.values));
  }
}

// The time from a key to its edit told to the watcher of the edits (the recovery log's writer
// takes it from there), in one line of a given length, the caret at its end.
void LongLineCase(int rounds) {
  std::printf(
      "\na key at the end of one line: key to the edit told, and key to painted, ms (median of %d);\n"
      "and two keys that arrive together, to the second one's edit told:\n",
      rounds);
  for (const std::size_t bytes : {std::size_t{64}, std::size_t{4} << 10, std::size_t{64} << 10, std::size_t{512} << 10,
                                  std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{8} << 20}) {
    MemoWindow window;
    window.Load(OneLine(bytes), bytes);
    std::optional<Clock::time_point> told;
    window.Editor().WatchEdits([&](const MemoEdit&) { told = Clock::now(); });
    window.Press(Qt::Key_End, Qt::ControlModifier);
    window.Settle();
    Values toldMs, paintedMs;
    for (int round = 0; round < rounds; ++round) {
      told.reset();
      const auto start = Clock::now();
      paintedMs.Add(window.Type('k'));
      window.Settle();
      if (told) toldMs.Add(std::chrono::duration<double, std::milli>(*told - start).count());
      QTest::qWait(80);
    }
    // Two keys that arrive together, as a typist's do while the editor is busy: the second waits
    // for all of the first one's work.
    std::vector<Clock::time_point> toldTimes;
    window.Editor().WatchEdits([&](const MemoEdit&) { toldTimes.push_back(Clock::now()); });
    const auto start = Clock::now();
    for (int key = 0; key < 2; ++key) {
      QCoreApplication::postEvent(&window.Editor(), new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k"));
    }
    while (toldTimes.size() < 2 && Clock::now() - start < std::chrono::seconds(60)) QCoreApplication::processEvents();
    const double secondMs =
        toldTimes.size() < 2 ? -1 : std::chrono::duration<double, std::milli>(toldTimes[1] - start).count();
    window.Settle();
    window.Editor().WatchEdits(MemoEditSink());
    std::printf("%8zu KiB line: told %9.2f   painted %9.2f   second of two keys told %9.2f\n", bytes >> 10,
                Median(toldMs.values), Median(paintedMs.values), secondMs);
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace noruteka::bench

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const std::size_t mebibytes = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 50;
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "first") noruteka::bench::FirstKeysCase(mebibytes << 20);
  if (only.empty() || only == "editing") noruteka::bench::EditingKeysCase(mebibytes << 20, 5);
  if (only.empty() || only == "line") noruteka::bench::LongLineCase(3);
  return 0;
}
