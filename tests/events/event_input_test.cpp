// The rules by which typed times, day keys, type changes and insertions
// change an event, case by case.
#include "events/event_input.h"

#include <gtest/gtest.h>

namespace ktal {
namespace {

// Each row starts from `before` and `before_local`, types `answer`, and must end at `after` and
// `after_local`. An answer is an hour, optional minutes after a colon or as the last two digits,
// and an optional L or U. A refused answer leaves both values as they were. "1275" reads as 12
// hours 75 minutes, which carries to 13:15, while "24", "7:60" and "1230:15" are refused.
TEST(TimeAnswerTest, EveryFormOfTheAnswer) {
  // Five hours west: with this rule "L" turns 12:00 UTC into 07:00 local, and "U" turns 07:00
  // local back into 12:00 UTC.
  const ZoneRule west5{300, 0};
  const struct {
    const char* answer;
    int before;
    bool before_local;
    bool valid;
    int after;
    bool after_local;
  } cases[] = {
      {"1230", 8 * 60 + 5, false, true, 12 * 60 + 30, false},  // flag unchanged
      {"7", 8 * 60 + 5, true, true, 7 * 60, true},
      {"7:45", 0, true, true, 7 * 60 + 45, true},
      {":15", 8 * 60 + 5, false, true, 8 * 60 + 15, false},     // the hour stays
      {"L", 12 * 60, false, true, 7 * 60, true},                 // UTC converted to local
      {"L", 12 * 60, true, true, 12 * 60, true},                 // already local
      {"U", 7 * 60, true, true, 12 * 60, false},                 // local converted to UTC
      {"7L", 12 * 60, false, true, 7 * 60, true},                // no conversion
      {"1300U", 7 * 60, true, true, 13 * 60, false},
      {"1275", 0, true, true, 13 * 60 + 15, true},               // 12 h 75 min
      {"0", 600, true, true, 0, true},
      {"23:59", 0, true, true, 23 * 60 + 59, true},
      {"", 600, true, true, 600, true},                          // nothing changes
      {"24", 600, true, false, 600, true},
      {"2400", 600, true, false, 600, true},
      {"7:60", 600, true, false, 600, true},
      {":60", 600, true, false, 600, true},
      {"1230:15", 600, true, false, 600, true},
      {"X", 600, true, false, 600, true},
      {":", 600, true, false, 600, true},
  };
  // Both values are checked after refused answers as well, which proves that a failed answer
  // writes nothing.
  for (const auto& c : cases) {
    uint16_t minutes = static_cast<uint16_t>(c.before);
    bool local = c.before_local;
    EXPECT_EQ(ApplyTimeAnswer(c.answer, &minutes, &local, west5), c.valid) << c.answer;
    EXPECT_EQ(minutes, c.after) << c.answer;
    EXPECT_EQ(local, c.after_local) << c.answer;
  }
}

// Conversion wraps within the day. 23:00 UTC plus two hours is 25:00, kept as 01:00 (60). "U" then
// takes two hours off 01:00 and wraps back to 23:00 (1380).
TEST(TimeAnswerTest, ConvertsAcrossMidnightEastOfUtc) {
  const ZoneRule cest{-60, 1};  // CET-1CEST: local is UTC + 2 hours
  uint16_t minutes = 23 * 60;
  bool local = false;
  ASSERT_TRUE(ApplyTimeAnswer("L", &minutes, &local, cest));
  EXPECT_EQ(minutes, 60);
  ASSERT_TRUE(ApplyTimeAnswer("U", &minutes, &local, cest));
  EXPECT_EQ(minutes, 23 * 60);
  EXPECT_FALSE(local);
}

// Bit 0 is Sunday, so '1' toggles 0x01 and '7' toggles 0x40: 0x41 minus 0x40 leaves 0x01. '0'
// clears every day and 'A' sets all seven. 'W' leaves Saturday and Sunday (0x41) and 'D' leaves
// the working days (0x3E). Any other key is refused and the mask is untouched.
TEST(DaysKeyTest, EveryKey) {
  const struct {
    int key;
    uint8_t before, after;
    bool taken;
  } cases[] = {
      {'0', 0x7F, 0x00, true}, {'1', 0x00, 0x01, true}, {'7', 0x41, 0x01, true},
      {'A', 0x00, 0x7F, true}, {'W', 0x3E, 0x41, true}, {'D', 0x41, 0x3E, true},
      {'8', 0x12, 0x12, false}, {'X', 0x12, 0x12, false},
  };
  for (const auto& c : cases) {
    uint8_t days = c.before;
    EXPECT_EQ(ApplyDaysKey(c.key, &days), c.taken) << char(c.key);
    EXPECT_EQ(days, c.after) << char(c.key);
  }
}

// A type change keeps only the active and begin-local flags. It marks every day scheduled with
// none pending and clears both behaviour bytes. The third argument, 17, shows up as the Behavior
// delay and the Yell value; Exit takes 99 and UserLim takes 20 for cost and delay.
TEST(EventTypeTest, ATypeChangeStartsTheEventAfresh) {
  Event e;
  e.flags = kEventActive | kEventBeginLocal | kEventForced | kEventExecNow;
  e.days = 0x01;
  e.behavior = 0x0F;
  e.behavior2 = 0xE0;
  e.value = 7, e.cost = 9, e.delay = 11, e.pending = 3, e.fr_limit = 44;
  const struct {
    uint8_t type, value, cost, delay;
  } cases[] = {
      {kTypeExit, 99, 0, 0},    {kTypeBehavior, 0, 0, 17}, {kTypeHoldTidy, 0, 0, 0},
      {kTypeScan, 0, 0, 0},     {kTypeYell, 17, 0, 0},     {kTypeMailer, 0, 0, 0},
      {kTypeUserLim, 0, 20, 20},
  };
  // Each case works on a fresh copy of `e`, so no reset can leak into the next case.
  for (const auto& c : cases) {
    Event x = e;
    ResetEventType(&x, c.type, 17);
    EXPECT_EQ(x.type, c.type);
    EXPECT_EQ(x.flags, kEventActive | kEventBeginLocal);
    EXPECT_EQ(x.days, 0x7F);
    EXPECT_EQ(x.behavior, 0);
    EXPECT_EQ(x.behavior2, 0);
    EXPECT_EQ(x.pending, 0);
    EXPECT_EQ(x.value, c.value);
    EXPECT_EQ(x.cost, c.cost);
    EXPECT_EQ(x.delay, c.delay);
    EXPECT_EQ(x.fr_limit, 44);  // left as it was
  }
}

// An inserted event is inactive (only the two local flags) and runs from 00:00 to 00:00 on every
// day as a Behavior event. Its delay comes from the second argument. Value, pending days,
// file-request limit and note are kept from the event the slot held.
TEST(EventTypeTest, AnInsertedEventKeepsWhatTheSlotHeld) {
  Event held;
  held.flags = kEventActive | kEventForced;
  held.begin = 100, held.end = 200, held.days = 1, held.type = kTypeExit, held.value = 50;
  held.behavior = 3, held.behavior2 = 0x80, held.pending = 5, held.fr_limit = 9, held.spare = 1;
  held.SetNote("Kept");
  Event e = InsertedEvent(held, 15);
  EXPECT_EQ(e.flags, kEventBeginLocal | kEventEndLocal);
  EXPECT_EQ(e.begin, 0);
  EXPECT_EQ(e.end, 0);
  EXPECT_EQ(e.days, 0x7F);
  EXPECT_EQ(e.type, kTypeBehavior);
  EXPECT_EQ(e.behavior, 0);
  EXPECT_EQ(e.behavior2, 0);
  EXPECT_EQ(e.delay, 15);
  EXPECT_EQ(e.value, 50);
  EXPECT_EQ(e.pending, 5);
  EXPECT_EQ(e.fr_limit, 9);
  EXPECT_EQ(e.NoteText(), "Kept");
}

}  // namespace
}  // namespace ktal
