// Timed events of the simulated machine, run as the virtual clock passes them.
#pragma once

#include <cstdint>
#include <functional>

namespace winsim {

// Moves the clock forward to `when` (never back), running due timers.
void AdvanceClockTo(uint64_t when);

// Runs `action` when the clock reaches `when`. Returns an id for CancelTimer.
uint64_t ScheduleAt(uint64_t when, std::function<void()> action);
void CancelTimer(uint64_t id);
// The time of the earliest pending timer, or UINT64_MAX.
uint64_t NextTimerDue();
// Runs every timer whose time has come (called by the clock).
void RunDueTimers();

}  // namespace winsim
