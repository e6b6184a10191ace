// The call log, and the count of reported deadlocks.
#include <cstdio>
#include <vector>

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
// Keeps an ordered text log of simulated calls, which callers can switch off, count by function
// name, copy or clear, and a separate deadlock counter. The functions that touch this state take
// the machine lock, which is recursive, so simulated calls may log while already holding it.
struct CallLogState {
  bool enabled = true;
  std::vector<std::string> entries;
};
CallLogState& State() {
  static CallLogState state;
  return state;
}
ResetHook resetCallLog([] { State() = CallLogState(); });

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
  if (!State().enabled)
    return;
  // CallCount relies on this format: the name alone, or the name, one space and the arguments.
  State().entries.push_back(arguments.empty() ? std::string(function)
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
  return State().entries;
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

void ClearCallLog() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().entries.clear();
}

}  // namespace winsim
