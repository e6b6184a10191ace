#include "named_object_faults.h"

#include <map>
#include <utility>

#include "sim_internal.h"

namespace winsim {
namespace {
struct Fault {
  DWORD error;
  uint32_t skip;
};
using FaultKey = std::pair<NamedObjectCall, std::string>;
std::map<FaultKey, Fault>& Faults() {
  static std::map<FaultKey, Fault> faults;
  return faults;
}
ResetHook resetFaults([] { Faults().clear(); });
}  // namespace

void FailNamedObjectCall(NamedObjectCall call, const std::string& name, DWORD error,
                         uint32_t skip) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  Faults()[{call, name}] = Fault{error, skip};
}

void ClearNamedObjectFaults() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  Faults().clear();
}

std::optional<DWORD> TakeNamedObjectFault(NamedObjectCall call, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = Faults().find({call, name});
  if (it == Faults().end())
    return std::nullopt;
  if (it->second.skip > 0) {
    --it->second.skip;
    return std::nullopt;
  }
  return it->second.error;
}

}  // namespace winsim
