// The named-object faults of machine.h, as faults of the fault switch.
#include "faults.h"
#include "machine.h"

namespace winsim {
namespace {
const char* EntryName(NamedObjectCall call) {
  switch (call) {
    case NamedObjectCall::kCreateMutex:
      return "CreateMutexA";
    case NamedObjectCall::kCreateFileMapping:
      return "CreateFileMappingA";
    case NamedObjectCall::kOpenFileMapping:
      return "OpenFileMappingA";
    case NamedObjectCall::kMapViewOfFile:
      return "MapViewOfFile";
  }
  // Reached only by a value outside the enumerators above, since each case returns.
  return "";
}
}  // namespace

void FailNamedObjectCall(NamedObjectCall call, const std::string& name, DWORD error,
                         uint32_t skip) {
  FaultPlan plan;
  // A skip of 0 gives nth 1, a skip of 2 gives nth 3. Widening before the addition keeps a skip of
  // 0xFFFFFFFF from wrapping to 0.
  plan.nth = uint64_t{skip} + 1;
  plan.error = error;
  plan.persist = true;
  plan.argument = name;
  FailCall(EntryName(call), plan);
}

void ClearNamedObjectFaults() {
  // Must list each call that EntryName maps: one left out would keep its fault after this.
  for (auto call : {NamedObjectCall::kCreateMutex, NamedObjectCall::kCreateFileMapping,
                    NamedObjectCall::kOpenFileMapping, NamedObjectCall::kMapViewOfFile})
    ClearFault(EntryName(call));
}

}  // namespace winsim
