/*
 * Applies one set of GlobalChanges to the user records that match a view, and counts such matches.
 * RunGlobalUpdate reads each record n from 1 to file.Count() at index n - 1. It gives ViewMatches
 * the caller's facts with n and that record's welcome file state filled in. For each match it asks
 * confirm, applies ApplyGlobalChanges and writes the record back through UserFile::Write, tallying
 * the outcome. CountViewMatches makes the same walk without writing. Every hook may be null and is
 * tested before each call.
 */
#include "users/global_update.h"

namespace ktal {

namespace {

// -1 leaves the bits as they are; 1 sets them and any other value clears them.
void SetOrClear(UserRecord& r, UserField field, uint32_t bits, int setting) {
  if (setting != -1) r.SetBits(field, bits, setting == 1);
}

ViewFacts FactsOf(const ViewFacts& base, int n, int cwf) {
  ViewFacts facts = base;
  facts.record_number = n;
  facts.cwf_state = cwf;
  return facts;
}

}  // namespace

void ApplyGlobalChanges(const GlobalChanges& c, UserRecord& r) {
  if (c.priv != -1) r.SetNumber(uf::kPriv, static_cast<uint32_t>(c.priv));
  if (c.language != -1) r.SetNumber(uf::kLanguage, static_cast<uint32_t>(c.language));
  if (c.keys_action == 1) r.SetNumber(uf::kKeys, r.Keys() | c.key_mask);
  if (c.keys_action == 0) r.SetNumber(uf::kKeys, r.Keys() & ~c.key_mask);
  if (c.calls != 65535) r.SetNumber(uf::kCalls, c.calls);
  if (c.city == 0) r.SetText(uf::kCity, "");
  if (c.true_name == 0) r.SetText(uf::kTrueName, "");
  if (c.modem_tel == 0) r.SetText(uf::kModemTel, "");
  if (c.exp_date != -1) r.SetNumber(uf::kExpDate, static_cast<uint32_t>(c.exp_date));
  SetOrClear(r, uf::kExpFlags, kExpByDate, c.exp_by_date);
  SetOrClear(r, uf::kExpFlags, kExpByMins, c.exp_by_mins);
  SetOrClear(r, uf::kExpFlags, kAxeOnExp, c.axe_on_exp);
  SetOrClear(r, uf::kExpFlags, kDemoteOnExp, c.demote_on_exp);
  if (c.special_welcome) r.SetText(uf::kSpclWelcFile, *c.special_welcome);
  for (int i = 0; i < 5; ++i)
    if (c.announcements[static_cast<size_t>(i)] != -1)
      r.bytes[uf::kAnnCounts.offset + static_cast<size_t>(i)] =
          static_cast<uint8_t>(c.announcements[static_cast<size_t>(i)]);
  SetOrClear(r, uf::kUserFlags, kUserKill, c.kill);
  // Tags sit in the second byte of the user flags, so a tag_mask of 0x05 acts on bits 0x0500.
  if (c.tags_action != -1) SetOrClear(r, uf::kUserFlags, static_cast<uint32_t>(c.tag_mask) << 8, c.tags_action);
}

GlobalRunResult RunGlobalUpdate(UserFile& file, const UserView& view, const ViewFacts& facts,
                                const GlobalChanges& changes, const GlobalRunHooks& hooks) {
  GlobalRunResult result;
  UserRecord r;
  for (int n = 1; n <= file.Count(); ++n) {
    if (hooks.stop && hooks.stop(n)) {
      // A stop at n == Count() is not counted as stopped, since no record is left unvisited.
      result.stopped = n < file.Count();
      break;
    }
    result.last = n;
    // An unreadable record is skipped without a progress call, though last still names it.
    if (file.Read(n - 1, &r) != 0) continue;
    const int cwf = hooks.cwf_state ? hooks.cwf_state(n, r) : 0;
    if (ViewMatches(view, r, FactsOf(facts, n, cwf))) {
      bool quit = false;
      const bool change = !hooks.confirm || hooks.confirm(n, r, &quit);
      // Quit is checked before change, so a quit leaves this record unchanged even when confirm
      // returned true.
      if (quit) {
        result.stopped = n < file.Count();
        break;
      }
      if (change) {
        ApplyGlobalChanges(changes, r);
        // 3: written, but the name is another user's key and has no entry
        // of its own, as before.
        const int written = file.Write(n, r);
        // Result 3 still wrote the record, so it counts as altered; results 1 and 2 count as
        // failed.
        if (written == 0 || written == 3) ++result.altered;
        else ++result.failed;
      }
    }
    if (hooks.progress) hooks.progress(n, result.altered);
  }
  return result;
}

int CountViewMatches(UserFile& file, const UserView& view, const ViewFacts& facts,
                     const std::function<int(int n, const UserRecord& record)>& cwf_state,
                     const std::function<void(int n, int count)>& seen) {
  int count = 0;
  UserRecord r;
  for (int n = 1; n <= file.Count(); ++n) {
    if (file.Read(n - 1, &r) != 0) continue;
    const bool match = ViewMatches(view, r, FactsOf(facts, n, cwf_state ? cwf_state(n, r) : 0));
    if (match) ++count;
    // With no matches, seen still runs at n = 10, 20, 30, and so on, unless that record was
    // unreadable.
    if (seen && (match || n % 10 == 0)) seen(n, count);
  }
  return count;
}

}  // namespace ktal
