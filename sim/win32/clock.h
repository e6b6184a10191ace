// Timed events of the simulated machine, run as the virtual clock passes
// them; ScheduleAt and CancelTimer are machine.h's.
#pragma once

#include <cstdint>

#include "machine.h"

namespace winsim {

// Moves the clock forward to `when` (never back), running due timers.
void AdvanceClockTo(uint64_t when);

// The time of the earliest pending timer, or UINT64_MAX.
uint64_t NextTimerDue();
// Runs every timer whose time has come (called by the clock).
void RunDueTimers();

}  // namespace winsim
