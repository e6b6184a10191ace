// The virtual clock. Nothing here waits for real time: Sleep moves the clock
// forward, and waits on kernel objects move it to the moment the awaited
// event happens or the time-out ends, whichever comes first. Reading the
// tick count costs a millisecond (below), so the clock also moves for code
// that watches it without ever sleeping or waiting.
#include "clock.h"

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
constexpr uint64_t kBootTicks = 1000000;  // not 0, so elapsed-time code sees a real value
struct ClockState {
  uint64_t now = kBootTicks;
  uint64_t slept = 0;
  bool coarse = false;
};
ClockState& State() {
  static ClockState state;
  return state;
}
ResetHook resetClock([] { State() = ClockState(); });
}  // namespace

uint64_t Now() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().now;
}

void SetTickCount(uint32_t ticks) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().now = (State().now & ~uint64_t{0xFFFFFFFF}) | ticks;
}

void AdvanceClock(uint64_t milliseconds) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  const uint64_t from = State().now;
  State().now += milliseconds;
  ReportClockStep(from, State().now);
  RunDueTimers();
}

void AdvanceClockTo(uint64_t when) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (when > State().now) {
    const uint64_t from = State().now;
    State().now = when;
    ReportClockStep(from, when);
  }
  RunDueTimers();
}

void SetCoarseTick(bool on) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().coarse = on;
}

namespace {
// The clock as the tick shows it: fine, or at the last step of the timer.
uint64_t TickNow() {
  const uint64_t now = Now();
  if (!State().coarse)
    return now;
  return now * kTickStepsPerSecond / 1000 * 1000 / kTickStepsPerSecond;
}
}  // namespace

uint64_t TotalSlept() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().slept;
}

}  // namespace winsim

// Sleep(INFINITE) never returns on Windows: it is reported as a deadlock
// and returns at once.
extern "C" void WINAPI Sleep(DWORD milliseconds) {
  winsim::LogCall("Sleep", std::to_string(milliseconds));
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  if (milliseconds == INFINITE) {
    winsim::ReportDeadlock();
    return;
  }
  winsim::State().slept += milliseconds;
  winsim::ReportPause(milliseconds);
  winsim::AdvanceClock(milliseconds);
}

// The low 32 bits of the clock: it wraps after 49.7 days, as on Windows.
// Each call moves the clock on by kTickReadCostMs after reading it (running
// what falls due): on Windows real time passes between two calls, so a loop
// that polls the tick until a time-out, without sleeping, ends there; here
// it ends too, after as many calls as the time-out has milliseconds.
extern "C" DWORD WINAPI GetTickCount(void) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  DWORD ticks = static_cast<DWORD>(winsim::TickNow() & 0xFFFFFFFFu);
  winsim::AdvanceClock(winsim::kTickReadCostMs);
  return ticks;
}
