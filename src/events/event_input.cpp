/*
 * Applies the Event Manager's answers to an event by rule, with no screen work. ApplyTimeAnswer
 * reads an hour, hour:minute, four-digit or :minute answer through TakeNumber, then sets the local
 * or UTC flag. The other functions edit day bits, or give an event the starting values of a type
 * change or an insertion.
 */
#include "events/event_input.h"

#include <cctype>
#include <string>

namespace ktal {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number at the front of `text` (digits only), moving past it; -1 when
// `text` does not start with a digit.
long TakeNumber(std::string_view* text) {
  if (text->empty() || !IsDigit(text->front())) return -1;
  long n = 0;
  while (!text->empty() && IsDigit(text->front())) {
    // Once n reaches 100000, further digits are consumed but not added, so a long run of digits
    // cannot overflow. Such a number is above every range the callers accept, so it is rejected.
    if (n < 100000) n = n * 10 + (text->front() - '0');
    text->remove_prefix(1);
  }
  return n;
}

}  // namespace

bool ApplyTimeAnswer(std::string_view answer, uint16_t* minutes, bool* local, const ZoneRule& zone) {
  if (answer.empty()) return true;
  const bool digit_led = IsDigit(answer.front());
  long hour = -1, minute = -1;
  std::string_view rest = answer;
  if (digit_led) {
    long n = TakeNumber(&rest);
    // Example: "7:30" gives n = 7, then minute 30, so 450 minutes; "0730" is read as the number
    // 730 and takes the other branch, giving hour 7 and minute 30.
    if (n < 100) {
      if (n > 23) return false;
      hour = n;
      if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        minute = TakeNumber(&rest);
        if (minute >= 60) return false;
      }
    } else {
      if (n >= 2400 || (!rest.empty() && rest.front() == ':')) return false;
      hour = n / 100;
      minute = n % 100;  // 1275 is 12 hours and 75 minutes: 13:15
    }
  } else if (answer.front() == ':') {
    rest.remove_prefix(1);
    minute = TakeNumber(&rest);
    if (minute < 0 || minute >= 60) return false;
  } else if (answer.front() != 'L' && answer.front() != 'U') {
    return false;
  }

  int time = *minutes;
  if (hour >= 0) {
    time = static_cast<int>(hour * 60 + (minute > 0 ? minute : 0));
  } else if (minute >= 0) {
    // The stored hour is kept: stored 615 (10:15) and ":40" give 600 + 40 = 640, which is 10:40.
    time = time - time % 60 + static_cast<int>(minute);
  }
  // A four-digit answer such as 2399 gives 23 * 60 + 99 = 1479, past the end of the day, and is
  // wrapped back into it here.
  time %= kMinutesPerDay;
  bool is_local = *local;
  // L is checked first, so an answer holding both letters makes the time local.
  if (answer.find('L') != std::string_view::npos) {
    if (!digit_led && !is_local) time = UtcToLocal(time, zone);
    is_local = true;
  } else if (answer.find('U') != std::string_view::npos) {
    if (!digit_led && is_local) time = LocalToUtc(time, zone);
    is_local = false;
  }
  *minutes = static_cast<uint16_t>(time);
  *local = is_local;
  return true;
}

bool ApplyDaysKey(int key, uint8_t* days) {
  switch (key) {
    case '0': *days = 0; return true;
    case 'A': *days = kAllDays; return true;
    case 'W': *days = 0x41; return true;  // Saturday and Sunday
    case 'D': *days = 0x3E; return true;  // Monday to Friday
    default:
      if (key >= '1' && key <= '7') {
        *days ^= static_cast<uint8_t>(1u << (key - '1'));
        return true;
      }
      return false;
  }
}

void ResetEventType(Event* e, uint8_t type, uint8_t call_delay) {
  e->type = type;
  e->flags &= kEventActive | kEventBeginLocal | kEventEndLocal;
  e->days = kAllDays;
  e->behavior = 0;
  e->behavior2 = 0;
  e->cost = 0;
  e->delay = 0;
  e->pending = 0;
  switch (type) {
    case kTypeExit: e->value = 99; break;
    case kTypeBehavior: e->delay = call_delay, e->value = 0; break;
    case kTypeYell: e->value = call_delay; break;
    case kTypeUserLim: e->value = 0, e->cost = 20, e->delay = 20; break;  // 100% each
    default: e->value = 0; break;  // Hold_tidy, Scan, Mailer
  }
}

Event InsertedEvent(const Event& held, uint8_t call_delay) {
  Event e = held;
  e.flags = kEventBeginLocal | kEventEndLocal;
  e.begin = 0;
  e.end = 0;
  e.days = kAllDays;
  e.type = kTypeBehavior;
  e.behavior = 0;
  e.behavior2 = 0;
  e.delay = call_delay;
  return e;
}

}  // namespace ktal
