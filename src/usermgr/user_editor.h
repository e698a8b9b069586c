// The User Manager's record editor: two pages of items over one user record
// at a time, the command loop, and the item edits (user_item_edits.cpp).
#pragma once
#include <string>

#include "core/session.h"
#include "users/user_file.h"
#include "usermgr/user_items.h"
#include "usermgr/welcome_files.h"

namespace ktal {

// Rows of the editor's layout.
inline constexpr int kUmStatusRow = 24;
inline constexpr int kUmTotalRow = 23;

class UserEditor {
 public:
  UserEditor(Session& session, UserFile& file);
  // Runs the command loop until the operator leaves; true when he left with
  // the backslash (end the program).
  bool Run();

  // ---- For the item edits and tests -----------------------------------------
  void ShowItem(const UserItem& item);
  void ShowItemByCode(const char* code);
  void ShowRecord();
  void DrawPage();
  void MarkChanged();
  UserRecord& record() { return record_; }
  int current() const { return current_; }
  bool changed() const { return changed_; }

 private:
  friend class ItemEditor;
  // Commands.
  bool Dispatch(int key);  // false when the manager is to end
  void PickItem(int group);
  void EditItem(const UserItem& item);
  void Step(int direction);
  void JumpTo(int first_digit);
  void Append();
  void Zap();
  void Restore();
  void Write();
  void ClearLimits();
  void Rebuild();
  void CwfCommand();
  void Help();
  // F)ind (user_find.cpp).
  void Find();
  void FindText(bool by_name);
  void FindMarked(bool kill);
  void FindSuspects();
  void ShowFound(int n);
  // True when ESC waits among the keys typed ahead (the others are dropped).
  bool EscapePressed();
  // L)ist (user_list.cpp).
  // What the list or report selects and how far a list page got.
  struct ListState {
    int letter = 'A';
    std::string fragment;     // upper case
    int first = 0, last = 0;  // records of the page shown (0 none)
    bool reached_end = false;
  };
  void List();
  bool AskFragment(ListState* list, int size);
  void ListHeading(const ListState& list);
  bool ListPage(ListState& list, int from);
  void ListRow(const ListState& list, int row, int n, const UserRecord& record, int cwf);
  bool ListEligible(const ListState& list, int n, UserRecord* record, int* cwf);
  int NextEligible(const ListState& list, int from);
  int BackEligible(const ListState& list, int from, int count);
  int ListJumpTarget(const ListState& list, int wanted);
  // O)utput (user_report.cpp).
  void Report();
  // E)xport (user_export.cpp).
  void Export();
  void DrawExport();
  void ShowExportFields();
  void AddExportFields();
  void EditExportFields();
  bool ExportOutput();
  // P)ack and S)ort (user_pack.cpp), then record 1.
  void Pack();
  void Sort();
  void AfterRewrite();
  // ^ city fix (user_city.cpp).
  void CityFix();
  // V)iew and G)lobal (user_views.cpp).
  void ViewCommand();
  void GlobalCommand();
  // Whether record n (with its CWF state) matches the view; every record
  // does while no view is on.
  bool InView(int n, const UserRecord& record, int cwf) const;
  bool ViewOn() const;
  ViewFacts FactsFor(int n, int cwf) const;
  // Reading.
  bool ReadRecord(int n);
  ShowContext Context() const;
  void DrawTemplate(int row, const char* line, bool commands);
  void DrawFigure();

  Session& s_;
  Console& con_;
  UserFile& file_;
  CwfTable cwf_;
  UserRecord record_;
  int current_ = 1;
  int page_ = 1;
  bool changed_ = false;
  bool show_password_ = false;
  int cwf_state_ = 0;
  bool second_figure_ = false;
  bool backslash_ = false;
};

// Runs the edit of one item (by its code) on the editor's record.
class ItemEditor {
 public:
  explicit ItemEditor(UserEditor& editor) : e_(editor), con_(editor.con_) {}
  // Edits the item; true when the record changed.
  bool Edit(const UserItem& item);

 private:
  bool EditText(const UserItem& item);
  bool EditNumber(const UserItem& item);
  bool EditRoutine(const UserItem& item);
  // Field editor on `width` characters at the item's place; false when cancelled.
  bool Field(int row, int col, std::string* text, int width, const char* classes,
             const char* extra = "");
  int Ask(const char* allowed, const char* prompt);
  void Say(const char* message);
  bool GroupTags();
  bool Keys();
  bool Password(const UserItem& item);
  bool SpecialWelcome(const UserItem& item);
  bool Language(const UserItem& item);
  bool Privilege();
  bool UserList(const UserItem& item);
  bool HelpLevel();
  bool ScreenSize(const UserItem& item, bool height);
  bool Protocol();
  bool Video(const UserItem& item);
  bool DateTime(const UserItem& item, UserField field);
  bool ExpiryDate(const UserItem& item);
  bool RemainingDays(const UserItem& item);
  bool Kilobytes(const UserItem& item, UserField field, const char* message);
  bool Money(const UserItem& item, UserField field, const char* prompt);
  bool Minutes(const UserItem& item, UserField field);
  bool Announcements();
  bool Calls(const UserItem& item);
  bool Flip(UserField field, uint32_t bits);

  UserEditor& e_;
  Console& con_;
};

}  // namespace ktal
