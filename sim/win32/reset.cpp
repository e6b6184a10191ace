// The machine lock, resets and the end of threads.
#include <vector>

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
std::vector<std::function<void()>>& Hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

// Never destroyed: the main thread's exit hooks run as the process exits.
std::vector<std::function<void()>>& ExitHooks() {
  static auto* hooks = new std::vector<std::function<void()>>;
  return *hooks;
}

struct ThreadWatch {
  ~ThreadWatch() {
    std::lock_guard<std::recursive_mutex> guard(MachineLock());
    for (auto& hook : ExitHooks())
      hook();
  }
};
}  // namespace

std::recursive_mutex& MachineLock() {
  static std::recursive_mutex lock;
  return lock;
}

ResetHook::ResetHook(std::function<void()> reset) {
  Hooks().push_back(std::move(reset));
}

ThreadExitHook::ThreadExitHook(std::function<void()> atExit) {
  ExitHooks().push_back(std::move(atExit));
}

void WatchThisThread() {
  thread_local ThreadWatch watch;
  (void)watch;
}

void ResetMachine() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  for (auto& hook : Hooks())
    hook();
}

}  // namespace winsim
