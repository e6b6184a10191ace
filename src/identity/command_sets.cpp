#include "identity/command_sets.h"

#include "base/find_text.h"
#include "identity/model_lookup.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {

constexpr uint32_t kCommandFieldKeyLength = 4;  // "CMD:"

struct CommandSetName {
  const char* name;
  uint32_t length;
};

CommandSetName NameOf(CommandSet set) {
  switch (set) {
    case CommandSet::kPli:
      return {"PLI", 3};
    case CommandSet::kIvecPli:
      return {"IVECPLI", 7};
    case CommandSet::kIvec:
      return {"IVEC", 4};
  }
  return {"", 0};
}

// Whether the list element at `at` is exactly `set`: its name followed by
// ',' or ';'. The compare stops at the first byte that differs, so it reads
// nothing beyond the text's terminating zero.
bool ElementIs(const char* at, const CommandSetName& set) {
  if (!EqualFolded(at, set.name, set.length))
    return false;
  const char after = at[set.length];
  return after == ',' || after == ';';
}

bool ListedInCommandField(const char* deviceId, const CommandSetName& set) {
  const int32_t field = FindText(deviceId, "CMD:");
  if (field < 0)
    return false;
  const char* p = deviceId + field + kCommandFieldKeyLength;
  if (ElementIs(p, set))
    return true;
  if (*p == ';')
    return false;
  for (; *p != 0; ++p) {
    if (*p == ',' && ElementIs(p + 1, set))
      return true;
    if (p[1] == ';')
      return false;
  }
  return false;
}

}  // namespace

uint32_t HasCommandSet(const char* deviceId, CommandSet set, bool useModelTable) {
  if (IsTalvoDevice(deviceId)) {
    if (ListedInCommandField(deviceId, NameOf(set)))
      return 1;
    if (set == CommandSet::kPli && useModelTable &&
        ModelGrantsPli(LookupModel(deviceId, nullptr, 0)))
      return 1;
  }
  SetLastError(PU_ERR_COMMAND_SET_MISSING);
  return 0;
}

}  // namespace tlmpu
