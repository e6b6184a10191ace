// The call log, and the count of reported deadlocks.
//
// The log is off until someone asks for it (a test that reads it), so a
// long-running simulated machine does not grow with every call; when on, it
// keeps the newest kMaxCallLogEntries entries.
#include <cstdio>
#include <deque>

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
struct CallLogState {
  bool enabled = false;
  std::deque<std::string> entries;
  uint64_t dropped = 0;
};
CallLogState& State() {
  static CallLogState state;
  return state;
}
// Whether the log is on is the test's choice and survives a reset, as the
// named-object root does; the entries do not.
ResetHook resetCallLog([] {
  State().entries.clear();
  State().dropped = 0;
});

// Survives resets and the log being off or cleared, so no deadlock goes unseen.
uint64_t deadlocks = 0;
}  // namespace

void ReportDeadlock() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  ++deadlocks;
  LogCall("deadlock");
}

uint64_t DeadlocksReported() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return deadlocks;
}

void LogCall(const char* function, const std::string& arguments) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  CallLogState& state = State();
  if (!state.enabled)
    return;
  if (state.entries.size() >= kMaxCallLogEntries) {
    state.entries.pop_front();
    ++state.dropped;
  }
  state.entries.push_back(arguments.empty() ? std::string(function)
                                            : std::string(function) + " " + arguments);
}

bool CallLogEnabled() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().enabled;
}

std::string HexValue(uintptr_t value) {
  char text[32];
  // Lower-case without padding: 255 becomes 0xff. A 64-bit value needs at most 19 characters with
  // the terminator.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

void EnableCallLog(bool enabled) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().enabled = enabled;
}

std::vector<std::string> CallLog() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return std::vector<std::string>(State().entries.begin(), State().entries.end());
}

size_t CallCount(const std::string& function) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  size_t count = 0;
  for (const auto& entry : State().entries) {
    // The added space makes this match whole names: "Sleep" counts "Sleep 50" but not "SleepEx
    // 50".
    if (entry == function || entry.rfind(function + " ", 0) == 0)
      ++count;
  }
  return count;
}

uint64_t CallLogDropped() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().dropped;
}

void ClearCallLog() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().entries.clear();
  State().dropped = 0;
}

}  // namespace winsim
