#include <vector>

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
std::vector<std::function<void()>>& Hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
}  // namespace

std::recursive_mutex& MachineLock() {
  static std::recursive_mutex lock;
  return lock;
}

ResetHook::ResetHook(std::function<void()> reset) {
  Hooks().push_back(std::move(reset));
}

void ResetMachine() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  for (auto& hook : Hooks())
    hook();
}

}  // namespace winsim
