#include <gtest/gtest.h>

#include "support/sim_fixture.h"
#include "win32/machine.h"
#include "xml/scanner_query.h"

using namespace tlmpu;
using tlmpu_test::Doc;
using tlmpu_test::ScannerQuery;

namespace {

class XmlScannerMemory : public tlmpu_test::SimMachineTest {};

// Deep and long enough that the current path outgrows its first buffers.
std::string DeepDocument(int depth, std::string* deepestPath) {
  std::string open, close;
  *deepestPath = "cmd";
  for (int i = 0; i < depth; ++i) {
    std::string name = "element" + std::to_string(100 + i);
    open += "<" + name + " k=\"value/" + std::to_string(i) + "\">";
    close = "</" + name + ">" + close;
    *deepestPath += "/" + name + " k=\"value/" + std::to_string(i) + "\"";
  }
  return Doc("<cmd>" + open + "deep" + close + "</cmd>");
}

// Fails the first, second, third ... allocation of an evaluation until one
// runs without a fault: every fault gives -11 and leaves no block behind.
TEST_F(XmlScannerMemory, EveryAllocationFailureGivesNoMemoryAndLeaksNothing) {
  std::string deepest;
  std::string document = DeepDocument(40, &deepest);
  ScannerQuery query(document, {deepest});
  uint64_t faults = 0;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    size_t blocksBefore = winsim::LiveHeapBlocks();
    winsim::FailNthAllocation(n);
    uint64_t allocationsBefore = winsim::HeapAllocations();
    int32_t result = query.Evaluate();
    uint64_t allocations = winsim::HeapAllocations() - allocationsBefore;
    winsim::FailNthAllocation(0);
    EXPECT_EQ(winsim::LiveHeapBlocks(), blocksBefore);
    if (allocations < n) {  // the fault did not fire: a clean run
      ASSERT_EQ(result, XML_OK);
      EXPECT_EQ(query.Value(0), "deep");
      EXPECT_EQ(faults, allocations) << "every allocation was failed once";
      break;
    }
    ASSERT_EQ(result, XML_ERR_NO_MEMORY);
    ++faults;
  }
  ExpectNothingLeftBehind();
}

}  // namespace
