// The observers of machine.h. Reports come from the class driver, Sleep and
// the clock; the observers themselves belong to whoever watches.
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
struct Observers {
  std::function<void(const DeviceTransfer&)> transfers;
  std::function<void(DWORD)> pauses;
  std::function<void(uint64_t, uint64_t)> clock;
};
// Built on first use, so it does not depend on the order in which globals are initialised. The
// functions below hold MachineLock while they use it; the reset hook takes no lock itself.
Observers& State() {
  static Observers observers;
  return observers;
}
ResetHook resetObservers([] { State() = Observers(); });
}  // namespace

// A new observer replaces the previous one, and an empty function turns the reports off again.
void ObserveDeviceTransfers(std::function<void(const DeviceTransfer&)> observer) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().transfers = std::move(observer);
}

void ObservePauses(std::function<void(DWORD milliseconds)> observer) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().pauses = std::move(observer);
}

void ObserveClock(std::function<void(uint64_t from, uint64_t to)> observer) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().clock = std::move(observer);
}

bool DeviceTransfersObserved() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return static_cast<bool>(State().transfers);
}

// The observer runs with MachineLock held. The lock is recursive, so the observer may call
// functions that take it again on the same thread; other threads wait until it returns.
void ReportDeviceTransfer(const DeviceTransfer& transfer) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (State().transfers)
    State().transfers(transfer);
}

void ReportPause(DWORD milliseconds) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (State().pauses)
    State().pauses(milliseconds);
}

void ReportClockStep(uint64_t from, uint64_t to) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  // Only forward steps are reported: a step from 500 to 500 calls nobody.
  if (State().clock && to > from)
    State().clock(from, to);
}

}  // namespace winsim
