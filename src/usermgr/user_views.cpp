// V)iew and G)lobal: the record editor with a view on (its indicator, the
// view editor, matching) and the global update run over the user file.
#include <string>

#include "screen/bar_menu.h"
#include "usermgr/global_editor.h"
#include "usermgr/user_editor.h"
#include "usermgr/view_editor.h"

namespace ktal {

// Holds the record editor's view features and the global update run. ViewOn reports whether the
// run's view is on, FactsFor gathers what matching needs (record number, CWF state, today's local
// day number and the time zone), and InView lets every record through while the view is off.
// ViewCommand turns the view on or off, or opens the view editor. GlobalCommand runs the view
// editor in global mode and then the global editor, asks for confirm or autorun, and hands the
// view, the facts and hooks to RunGlobalUpdate. After a run, or a declined autorun, it turns the
// view off and rereads the current record.
bool UserEditor::ViewOn() const { return s_.user_manager.views.state == ViewState::kOn; }

ViewFacts UserEditor::FactsFor(int n, int cwf) const {
  const TimeZone& zone = s_.settings.zone;
  // Today's day number is taken from the clock on each call, so a session that passes midnight
  // matches against the new day.
  return ViewFacts{n, cwf, LocalDayNumber(NowSeconds(s_.clock, zone), zone), zone};
}

bool UserEditor::InView(int n, const UserRecord& record, int cwf) const {
  return !ViewOn() || ViewMatches(s_.user_manager.views.current, record, FactsFor(n, cwf));
}

void UserEditor::ViewCommand() {
  ViewMemory& views = s_.user_manager.views;
  const bool on = views.state == ViewState::kOn;
  const int k = StatusPrompt(con_, 1, "OD\r\x1b", "~Turn view O)%s.  D)efine view.  CR=Quit", on ? "ff" : "n");
  // O with no view ever defined opens the editor too, as there would be nothing to turn on.
  if (k == 'D' || (k == 'O' && views.state == ViewState::kNeverDefined)) {
    ViewEditor(s_, false);
    DrawPage();
    ShowRecord();
  } else if (k == 'O') {
    views.state = on ? ViewState::kOff : ViewState::kOn;
    ShowItemByCode("**VIEW");
  }
}

void UserEditor::GlobalCommand() {
  ViewMemory& views = s_.user_manager.views;
  const auto back_to_editor = [&] {
    DrawPage();
    ShowRecord();
  };
  // ESC in the view editor, or a zero from GlobalEditor, ends the command before anything is
  // counted or changed.
  if (!ViewEditor(s_, true) || GlobalEditor(s_) == 0) {
    back_to_editor();
    return;
  }
  const int mode =
      StatusPrompt(con_, 1, "AC\r\x1b", "~[Global] C)onfirm each change, A)utorun nonstop, ESC=Quit: ");
  if (mode == '\r' || mode == key::kEscape) {
    back_to_editor();
    return;
  }
  const bool autorun = mode == 'A';
  const auto cwf_of = [&](int n, const UserRecord& r) { return cwf_.StateOf(n, r.LastCall()); };
  const UserView view = views.current;
  // Record number and CWF state are left zero here; the run gets each record's CWF state through
  // hooks.cwf_state.
  const ViewFacts facts = FactsFor(0, 0);
  if (autorun) {
    StatusPrompt(con_, 0, "", "~[Global] TEST: Counting candidate records: T.... C....");
    const int count = CountViewMatches(file_, view, facts, cwf_of, [&](int n, int c) {
      // Eleven backspaces overwrite "T.... C...." exactly, e.g. with "T0042 C0007".
      ConPrintf(con_, "\b\b\b\b\b\b\b\b\b\b\bT%04d C%04d", n, c);
    });
    // Any answer but Y cancels, and the view is turned off as after a run.
    if (StatusPrompt(con_, 1, "", "~%d records will be ALTERED.  Run update now? y/N: ", count) != 'Y') {
      DrawPage();
      views.state = ViewState::kOff;
      ReadRecord(current_);
      ShowRecord();
      return;
    }
    StatusPrompt(con_, 0, "", "~[Global:AutoUpd]  ESC=Abort: R0000 U0000");
  } else {
    // Confirm mode redraws the editor so each candidate record can be shown in it.
    back_to_editor();
  }
  GlobalRunHooks hooks;
  hooks.stop = [&](int) { return EscapePressed(); };
  hooks.cwf_state = cwf_of;
  if (autorun) {
    hooks.progress = [&](int n, int altered) {
      // "%4dR U%-4d" is also eleven characters wide, so it replaces "R0000 U0000" in place.
      ConPrintf(con_, "\b\b\b\b\b\b\b\b\b\b\b%4dR U%-4d", n, altered);
    };
  } else {
    hooks.confirm = [&](int n, const UserRecord& r, bool* quit) {
      current_ = n;
      // The candidate becomes the editor's current record so ShowRecord shows it; SPACE updates
      // it, CR skips it, ESC sets *quit.
      record_ = r;
      cwf_state_ = cwf_of(n, r);
      ShowRecord();
      const int k = StatusPrompt(con_, 1, " \r\x1b", "~SPACE=UPDATE/Next  CR=Nochange/Next  ESC=Quit");
      *quit = k == key::kEscape;
      return k == ' ';
    };
  }
  const GlobalRunResult result = RunGlobalUpdate(file_, view, facts, s_.user_manager.global, hooks);
  StatusPrompt(con_, 1, "", "[Global Upd] %s: %d records altered!", result.stopped ? "Aborted" : "Done",
               result.altered);
  // Writes that failed left their records as they were: say so rather than
  // let the count above pass for the whole story.
  if (result.failed > 0)
    StatusPrompt(con_, 1, "", "[Global Upd] Err: %d records could not be written!", result.failed);
  // Only autorun left the editor page; confirm mode already shows it.
  if (autorun) DrawPage();
  views.state = ViewState::kOff;
  // The record is reread because record_ may still hold a confirm candidate, and the run may have
  // rewritten it on disk.
  ReadRecord(current_);
  ShowRecord();
}

}  // namespace ktal
