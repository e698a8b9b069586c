// The pieces of the O)utput report: its record lines, its pages of sixty
// lines, and the table of calls and minutes by access level.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "base/util_time.h"
#include "users/user_record.h"

namespace ktal {

// The words that name a selection (the answer letter of the list and the
// report) in their headings: "All User Recs ", "Users with CWF", ...
const char* SelectionWord(int letter);

// Calls and minutes of the users of one access level (or of all).
struct LevelStats {
  int users = 0;
  int64_t total_calls = 0;
  int calls_count = 0, high_calls = 0, low_calls = 0;  // over Calls != 0
  int mins_count = 0, high_mins = 0, low_mins = 0;     // over DayMins != 0
  int64_t mins_sum = 0;
  void Add(const UserRecord& record);
  void Merge(const LevelStats& other);
};

// The table, from its heading to the totals line ("\n" line ends).
std::string StatisticsTable(const std::array<LevelStats, 12>& levels);
// One record's line of the report.
std::string ReportLine(int n, const UserRecord& record, int cwf, int32_t today, const TimeZone& zone);
// The closing line, with the product notice and a form feed.
std::string ReportClosing();
// "\n" line ends as CR LF, as the host's text files have them.
std::string DosText(const std::string& text);

// Collects the report's text in pages of sixty lines.
class ReportPager {
 public:
  explicit ReportPager(std::string selection_word) : word_(std::move(selection_word)) {}
  // Makes room for `needed` lines, starting a new page (a form feed from
  // page 2 on, then the page heading of record pages or of the closing part)
  // when they do not fit on this one.
  void Room(int needed, bool records);
  void Add(const std::string& text) { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string word_;
  std::string text_;
  int lines_ = 61;  // above a page, so that the first line opens page 1
  int page_ = 0;
};

}  // namespace ktal
