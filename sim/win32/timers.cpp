/*
 * Keeps one-shot actions by id and runs those whose time has come, but only when RunDueTimers is
 * called; the clock's Now() decides what is due. The functions share one state under the recursive
 * machine lock, so an action may itself schedule or cancel timers.
 */
#include <map>

#include "clock.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
struct Timer {
  uint64_t when;
  std::function<void()> action;
};
struct TimerState {
  // Ids start at 1, which leaves 0 free for callers to mean "no timer".
  uint64_t nextId = 1;
  std::map<uint64_t, Timer> timers;  // by id, so equal times run in scheduling order
};
TimerState& State() {
  static TimerState state;
  return state;
}
ResetHook resetTimers([] { State() = TimerState(); });
}  // namespace

uint64_t ScheduleAt(uint64_t when, std::function<void()> action) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  uint64_t id = State().nextId++;
  State().timers.emplace(id, Timer{when, std::move(action)});
  return id;
}

void CancelTimer(uint64_t id) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().timers.erase(id);
}

uint64_t NextTimerDue() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  uint64_t due = UINT64_MAX;
  for (const auto& [id, timer] : State().timers)
    due = timer.when < due ? timer.when : due;
  return due;
}

void RunDueTimers() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  for (;;) {
    // Picks the earliest due timer; the strict comparison keeps the lower id on a tie. With ids 1,
    // 2, 3 due at 40, 30, 30, the order is 2, 3, 1.
    auto due = State().timers.end();
    for (auto it = State().timers.begin(); it != State().timers.end(); ++it) {
      if (it->second.when <= Now() &&
          (due == State().timers.end() || it->second.when < due->second.when))
        due = it;
    }
    if (due == State().timers.end())
      return;
    // Taken out and erased before it runs, because the action may change the map; the search then
    // starts afresh.
    auto action = std::move(due->second.action);
    State().timers.erase(due);
    action();
  }
}

}  // namespace winsim
