// Fuzzes the schedule file reader: any bytes as the file must load or be
// refused with a message, never crash; what loads must save in the standard
// layout, load again the same, and sort and check without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "schedule/schedule_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ktal::Schedule schedule;
  ktal::ScheduleLoad load = ktal::ParseSchedule(bytes, "C:\\SCHED.DAT", &schedule);
  if (load.status != ktal::LoadStatus::kOk) return 0;
  if (schedule.events.size() > static_cast<size_t>(ktal::kMaxEvents)) std::abort();
  const std::string saved = ktal::BuildScheduleBytes(schedule);
  ktal::Schedule again;
  ktal::ScheduleLoad reload = ktal::ParseSchedule(saved, "C:\\SCHED.DAT", &again);
  if (reload.status != ktal::LoadStatus::kOk || !reload.notices.empty()) std::abort();
  if (again.events != schedule.events || ktal::BuildScheduleBytes(again) != saved) std::abort();
  ktal::ZoneRule zone{data[0] * 7 - 720, static_cast<int>(size & 1)};
  ktal::SortSchedule(schedule.events, zone);
  ktal::CheckSchedule(schedule.events);
  return 0;
}
