// The memo's key map: a short table of the keys it keeps.
#include "ui/qt/memo/memo_keys.h"

#include <Qsci/qsciscintillabase.h>

namespace noruteka::qt {
namespace {

using Sci = QsciScintillaBase;

// One row of the memo's key map: a Scintilla key code (an SCK_ constant, or an uppercase letter as
// the table gives them), a mask of SCMOD_ flags, and the SCI_ command message the key runs.
struct KeyBinding {
  int key;
  int modifiers;
  int command;
};

// The modifier masks the table uses; kNone is a key pressed alone, and kCtrlShift needs both keys
// held.
constexpr int kNone = Sci::SCMOD_NORM;
constexpr int kShift = Sci::SCMOD_SHIFT;
constexpr int kCtrl = Sci::SCMOD_CTRL;
constexpr int kCtrlShift = Sci::SCMOD_CTRL | Sci::SCMOD_SHIFT;

// After KeepOnlyMemoKeys every key and modifier pair missing here does nothing. Some commands have
// two keys on purpose: Ctrl+C and Ctrl+Insert both copy, Ctrl+Y and Ctrl+Shift+Z both redo, and
// Backspace acts alike with or without Shift.
constexpr KeyBinding kMemoKeys[] = {
    {Sci::SCK_LEFT, kNone, Sci::SCI_CHARLEFT},
    {Sci::SCK_LEFT, kShift, Sci::SCI_CHARLEFTEXTEND},
    {Sci::SCK_LEFT, kCtrl, Sci::SCI_WORDLEFT},
    {Sci::SCK_LEFT, kCtrlShift, Sci::SCI_WORDLEFTEXTEND},
    {Sci::SCK_RIGHT, kNone, Sci::SCI_CHARRIGHT},
    {Sci::SCK_RIGHT, kShift, Sci::SCI_CHARRIGHTEXTEND},
    {Sci::SCK_RIGHT, kCtrl, Sci::SCI_WORDRIGHT},
    {Sci::SCK_RIGHT, kCtrlShift, Sci::SCI_WORDRIGHTEXTEND},
    {Sci::SCK_UP, kNone, Sci::SCI_LINEUP},
    {Sci::SCK_UP, kShift, Sci::SCI_LINEUPEXTEND},
    {Sci::SCK_UP, kCtrl, Sci::SCI_LINESCROLLUP},
    {Sci::SCK_DOWN, kNone, Sci::SCI_LINEDOWN},
    {Sci::SCK_DOWN, kShift, Sci::SCI_LINEDOWNEXTEND},
    {Sci::SCK_DOWN, kCtrl, Sci::SCI_LINESCROLLDOWN},
    {Sci::SCK_HOME, kNone, Sci::SCI_HOME},
    {Sci::SCK_HOME, kShift, Sci::SCI_HOMEEXTEND},
    {Sci::SCK_HOME, kCtrl, Sci::SCI_DOCUMENTSTART},
    {Sci::SCK_HOME, kCtrlShift, Sci::SCI_DOCUMENTSTARTEXTEND},
    {Sci::SCK_END, kNone, Sci::SCI_LINEEND},
    {Sci::SCK_END, kShift, Sci::SCI_LINEENDEXTEND},
    {Sci::SCK_END, kCtrl, Sci::SCI_DOCUMENTEND},
    {Sci::SCK_END, kCtrlShift, Sci::SCI_DOCUMENTENDEXTEND},
    {Sci::SCK_PRIOR, kNone, Sci::SCI_PAGEUP},
    {Sci::SCK_PRIOR, kShift, Sci::SCI_PAGEUPEXTEND},
    {Sci::SCK_NEXT, kNone, Sci::SCI_PAGEDOWN},
    {Sci::SCK_NEXT, kShift, Sci::SCI_PAGEDOWNEXTEND},
    {Sci::SCK_BACK, kNone, Sci::SCI_DELETEBACK},
    {Sci::SCK_BACK, kShift, Sci::SCI_DELETEBACK},
    {Sci::SCK_BACK, kCtrl, Sci::SCI_DELWORDLEFT},
    {Sci::SCK_DELETE, kNone, Sci::SCI_CLEAR},
    {Sci::SCK_DELETE, kShift, Sci::SCI_CUT},
    {Sci::SCK_DELETE, kCtrl, Sci::SCI_DELWORDRIGHT},
    {Sci::SCK_INSERT, kNone, Sci::SCI_EDITTOGGLEOVERTYPE},
    {Sci::SCK_INSERT, kShift, Sci::SCI_PASTE},
    {Sci::SCK_INSERT, kCtrl, Sci::SCI_COPY},
    {Sci::SCK_RETURN, kNone, Sci::SCI_NEWLINE},
    {Sci::SCK_RETURN, kShift, Sci::SCI_NEWLINE},
    {Sci::SCK_ESCAPE, kNone, Sci::SCI_CANCEL},
    {'A', kCtrl, Sci::SCI_SELECTALL},
    {'C', kCtrl, Sci::SCI_COPY},
    {'X', kCtrl, Sci::SCI_CUT},
    {'V', kCtrl, Sci::SCI_PASTE},
    {'Z', kCtrl, Sci::SCI_UNDO},
    {'Z', kCtrlShift, Sci::SCI_REDO},
    {'Y', kCtrl, Sci::SCI_REDO},
};

}  // namespace

void KeepOnlyMemoKeys(QsciScintillaBase& editor) {
  // The map is cleared first, so no default binding outlives the loop and only the table's rows
  // remain.
  editor.SendScintilla(Sci::SCI_CLEARALLCMDKEYS);
  for (const KeyBinding& binding : kMemoKeys) {
    // SCI_ASSIGNCMDKEY takes the key in the low 16 bits and the modifiers in the high 16: 'Z'
    // (0x5A) with Ctrl and Shift (2 | 1 = 3) gives 0x3005A.
    editor.SendScintilla(Sci::SCI_ASSIGNCMDKEY, static_cast<unsigned long>(binding.key + (binding.modifiers << 16)),
                         static_cast<long>(binding.command));
  }
}

}  // namespace noruteka::qt
