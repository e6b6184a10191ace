// Shared plumbing of the simulated machine's parts; not for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/win32.h"

namespace winsim {

// One lock for the whole machine: the library may be driven from several
// threads by a test, and the simulated state is small.
std::recursive_mutex& MachineLock();

// Each part of the machine registers how it returns to its start state.
struct ResetHook {
  explicit ResetHook(std::function<void()> reset);
};

// Appends to the call log when it is enabled. Hot paths ask first, so they
// do not build argument text for a log that is off.
void LogCall(const char* function, const std::string& arguments = std::string());
bool CallLogEnabled();

std::string HexValue(uintptr_t value);

// Tell the observers of machine.h (they may be absent).
void ReportPause(DWORD milliseconds);
void ReportClockStep(uint64_t from, uint64_t to);

}  // namespace winsim
