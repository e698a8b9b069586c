// The global update: one set of field changes applied to every user record
// that matches a view. The changes are kept in memory for the rest of the
// run; each record is written whole in place through UserFile::Write, so an
// interruption leaves every record either as it was or changed, and the
// index true to the file.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "users/user_file.h"
#include "users/user_view.h"

namespace ktal {

// -1 in a setting means no change.
struct GlobalChanges {
  int priv = -1;                 // a privilege value
  int language = -1;             // 1 to 6
  int keys_action = -1;          // 0 clear the mask's keys, 1 set them
  uint32_t key_mask = 0;
  uint32_t calls = 65535;        // 65535 no change, else 0 to 65534
  int city = -1, true_name = -1, modem_tel = -1;  // 0 clear
  int64_t exp_date = -1;         // 0 clear, else a time stamp (local midnight)
  int exp_by_date = -1, exp_by_mins = -1, axe_on_exp = -1, demote_on_exp = -1;  // 0 clear, 1 set
  std::optional<std::string> special_welcome;  // none: no change; empty: clear
  std::array<int, 5> announcements{-1, -1, -1, -1, -1};  // 0 to 99
  int kill = -1;                 // 0 clear, 1 set
  int tags_action = -1;          // 0 clear the mask's tags, 1 set them
  uint8_t tag_mask = 0;
};

// Applies the changes to a record, in the order of the settings above.
void ApplyGlobalChanges(const GlobalChanges& changes, UserRecord& record);

// What a run asks its caller while it goes.
struct GlobalRunHooks {
  // Before record n: true stops the run (aborted).
  std::function<bool(int n)> stop;
  // The custom welcome file state of record n (0 none); null: 0 for all.
  std::function<int(int n, const UserRecord& record)> cwf_state;
  // A matching record n before it is changed: true changes it, false leaves
  // it; *quit ends the run at once. Null: every match is changed.
  std::function<bool(int n, const UserRecord& record, bool* quit)> confirm;
  // After record n, with the number altered so far.
  std::function<void(int n, int altered)> progress;
};

struct GlobalRunResult {
  int altered = 0;      // records changed and written
  int failed = 0;       // records whose write failed (left as they were)
  int last = 0;         // the last record looked at
  bool stopped = false; // stop or quit ended the run before the last record
};

// Changes every record from 1 to file.Count() that matches `view` (with
// today's local day number and zone in `facts`).
GlobalRunResult RunGlobalUpdate(UserFile& file, const UserView& view, const ViewFacts& facts,
                                const GlobalChanges& changes, const GlobalRunHooks& hooks);

// The records that match `view`; `seen(n, count)` after each matching record
// and every tenth record.
int CountViewMatches(UserFile& file, const UserView& view, const ViewFacts& facts,
                     const std::function<int(int n, const UserRecord& record)>& cwf_state,
                     const std::function<void(int n, int count)>& seen);

}  // namespace ktal
