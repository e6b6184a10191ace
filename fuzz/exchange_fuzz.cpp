// Whole exchanges with fuzzer-chosen replies (exchange_scenarios.h): the
// status query, the PLI request and the IVEC job at a virtual USB printer.
// Beyond the sanitizers' checks: a success leaves a terminated value inside
// the output, a failure gives one of the library's codes, no wait is left
// hanging, and once the port is closed nothing is left behind.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "exchange_scenarios.h"

using namespace exchange_fuzz;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

bool IsLibraryErrorCode(DWORD code) {
  return code >= PU_ERR_PORT_IN_USE && code <= PU_ERR_PLI_STATUS_20 && code != 0x2007000Du;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  winsim::UsePrivateNamedObjectRoot();  // parallel fuzzing jobs never meet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16)
    return 0;
  const Scenario& scenario = kScenarios[data[0] % kScenarioCount];
  const uint32_t outputSize = 1u + data[1];
  std::vector<std::optional<Bytes>> replies;
  for (size_t at = 2; at + 2 <= size && replies.size() < 64;) {
    const size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if (length == kNoReply) {
      replies.push_back(std::nullopt);
      continue;
    }
    const size_t end = at + length < size ? at + length : size;
    replies.push_back(Bytes(data + at, data + end));
    at = end;
  }
  std::optional<Bytes> report;
  if (scenario.pendingReport && !replies.empty()) {
    report = replies.front();
    replies.erase(replies.begin());
  }

  Arrange(scenario, std::make_shared<ListedReplies>(std::move(replies)), report);
  const size_t blocks = winsim::LiveHeapBlocks();
  const size_t handles = winsim::OpenKernelHandles();
  const uint64_t deadlocks = winsim::DeadlocksReported();
  PortHandle* handle = puOpenPort("USB001", 0);
  Require(handle != nullptr);

  // The output in a block of its exact size, so a write past it is caught.
  std::vector<char> output(outputSize, '#');
  uint32_t length = 0xA5A5A5A5u;
  SetLastError(0);
  const uint32_t result = scenario.call(handle, output.data(), outputSize, &length);
  if (result == 1) {
    Require(length < outputSize && output[length] == '\0');
  } else {
    Require(result == 0 && IsLibraryErrorCode(GetLastError()));
  }
  Require(winsim::DeadlocksReported() == deadlocks);
  Require(puClose(handle) == 1);
  Require(winsim::LiveHeapBlocks() == blocks && winsim::OpenKernelHandles() == handles);
  return 0;
}
