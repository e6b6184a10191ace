// Shared plumbing of the simulated machine's parts; not for tests.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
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

// Each part that keeps state of a thread registers what the system does when
// that thread ends (its I/O is cancelled, the mutexes it owns are
// abandoned). The hooks run on the ending thread, under the machine lock.
struct ThreadExitHook {
  explicit ThreadExitHook(std::function<void()> atExit);
};
// Makes the calling thread run the exit hooks when it ends; called when a
// thread first takes state that its end must undo.
void WatchThisThread();

// Appends to the call log when it is enabled. Hot paths ask first, so they
// do not build argument text for a log that is off.
void LogCall(const char* function, const std::string& arguments = std::string());
bool CallLogEnabled();

std::string HexValue(uintptr_t value);

// The machine's ANSI code page (text.cpp, SetAnsiCodePage), for every part
// that converts 8-bit text: a byte as its UTF-16 unit, and a UTF-16 unit as
// its byte (nullopt when the code page has no byte for it).
char16_t WideFromAnsiByte(unsigned char byte);
std::optional<char> AnsiByteFromWide(char16_t unit);
// The capital of a small letter when the code page holds both, as CharUpperA
// folds it; any other character as it is.
char16_t UpperInAnsiCodePage(char16_t c);

// Whether the machine runs a system of the 95/98/Me family (version.cpp),
// where most wide-character calls are stubs that fail with
// ERROR_CALL_NOT_IMPLEMENTED.
bool RunsWindows9x();

// Tell the observers of machine.h (they may be absent).
void ReportPause(DWORD milliseconds);
void ReportClockStep(uint64_t from, uint64_t to);
// A wait that nothing could ever end: on Windows the thread would hang. Logs
// "deadlock" and counts it (DeadlocksReported); the caller then fails the wait.
void ReportDeadlock();

}  // namespace winsim
