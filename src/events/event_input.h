// The Event Manager's answers that change an event by rule, apart from the
// screen: a typed time, a key of the days prompt, and the reset of a type
// change. Pure functions, so every rule can be tested in a table.
#pragma once
#include <cstdint>
#include <string_view>

#include "schedule/schedule_file.h"

namespace ktal {

// The answer to "BEG/END TIME as [Hr][:Min][Z]" (trimmed, upper-cased)
// applied to a stored time and its local flag:
//   - a leading number under 100 is the hour (above 23 invalid), with
//     ":minutes" after it (60 or more invalid); from 100 on it is
//     hours * 100 + minutes (2400 or more invalid; a ':' with it invalid);
//   - ":minutes" alone replaces the minutes and keeps the hour;
//   - otherwise the answer must start with L or U;
//   - an L in the answer makes the time local, else a U makes it UTC; when
//     the answer does not start with a digit the stored time is converted
//     (UTC to local or back), otherwise only the flag changes.
// False (nothing changed) for an invalid answer. An empty answer changes
// nothing and is valid.
bool ApplyTimeAnswer(std::string_view answer, uint16_t* minutes, bool* local, const ZoneRule& zone);

// One key of the days prompt on a set of seven day bits (bit 0 Sunday):
// 0 none, 1-7 flip Sunday..Saturday, A all, W Saturday and Sunday only, D
// Monday to Friday only. False for any other key (the set is unchanged).
bool ApplyDaysKey(int key, uint8_t* days);

// The event after T)ype chose `type`: flags keep only active and the two
// local-time bits, every day scheduled, Behavior flags, local cost, call
// delay and pending days cleared, then the type's own starting values
// (`call_delay` is the configured default call delay).
void ResetEventType(Event* event, uint8_t type, uint8_t call_delay);

// The new event that Insert puts in a slot: `held` is what the slot held
// (its other fields and its note stay); begin and end 00:00 local, not
// active, every day, Behavior with no flags and the default call delay.
Event InsertedEvent(const Event& held, uint8_t call_delay);

}  // namespace ktal
