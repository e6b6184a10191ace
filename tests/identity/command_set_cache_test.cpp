// Classification of a printer's command sets and its cache in the handle.
#include "identity/command_set_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/port_handle.h"

namespace {

using namespace tlmpu;

struct ClassifyCase {
  const char* what;
  const char* deviceId;
  bool useModelTable;
  uint32_t commandSetClass;
  uint32_t ivecSupport;
};

TEST(ClassifyCommandSets, Results) {
  // IVECPLI wins when PLI is listed too, and IVEC support is recorded separately from the class.
  // The same Pelmo8 ID moves from neither to PLI once the model table is used, but another
  // manufacturer gets neither even with PLI listed.
  const ClassifyCase cases[] = {
      {"PLI", "MFG:Talvo;CMD:VKL,PLI;", false, kCommandSetClassPli, kIvecSupportAbsent},
      {"IVECPLI and VKL", "MFG:Talvo;CMD:VKL,IVECPLI;", false, kCommandSetClassIvecPli,
       kIvecSupportAbsent},
      {"IVECPLI over PLI", "MFG:Talvo;CMD:PLI,IVECPLI,IVEC;", false, kCommandSetClassIvecPli,
       kIvecSupportPresent},
      {"IVEC alone", "MFG:Talvo;CMD:IVEC;", false, kCommandSetClassNeither, kIvecSupportPresent},
      {"nothing listed", "MFG:Talvo;CMD:VKL;MDL:Pelmo8;", false, kCommandSetClassNeither,
       kIvecSupportAbsent},
      {"model grants PLI", "MFG:Talvo;CMD:VKL;MDL:Pelmo8;", true, kCommandSetClassPli,
       kIvecSupportAbsent},
      {"foreign printer", "MFG:Other;CMD:PLI,IVEC;", true, kCommandSetClassNeither,
       kIvecSupportAbsent},
  };
  auto handle = std::make_unique<PortHandle>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One handle serves all rows. The marker 7 shows that this call wrote both fields; the first
    // two rows both expect kIvecSupportAbsent, which could otherwise be a leftover.
    handle->commandSetClass = 7;
    handle->ivecSupport = 7;
    // The result reports that classification took place, so it is 1 even when neither command set
    // is found.
    EXPECT_EQ(ClassifyCommandSets(handle.get(), c.deviceId, c.useModelTable), 1u);
    EXPECT_EQ(handle->commandSetClass, c.commandSetClass);
    EXPECT_EQ(handle->ivecSupport, c.ivecSupport);
  }
  EXPECT_EQ(ClassifyCommandSets(nullptr, "MFG:Talvo;CMD:PLI;", false), 0u);
}

// A handle whose device ID cannot be read (it has no platform generation).
TEST(ClassifyCommandSets, UnreadableDeviceIdLeavesTheCache) {
  auto handle = std::make_unique<PortHandle>();
  handle->commandSetClass = kCommandSetClassPli;
  handle->ivecSupport = kIvecSupportPresent;
  // A null device ID makes the function read one through the handle, and that read fails here.
  EXPECT_EQ(ClassifyCommandSets(handle.get(), nullptr, false), 0u);
  EXPECT_EQ(handle->commandSetClass, kCommandSetClassPli);
  EXPECT_EQ(handle->ivecSupport, kIvecSupportPresent);
  EXPECT_EQ(handle->lastError, PU_ERR_UNSUPPORTED_PLATFORM);

  // Unclassified, the cached queries try to read and answer 0 each time.
  handle->commandSetClass = kCommandSetClassUnknown;
  handle->ivecSupport = kIvecSupportUnknown;
  EXPECT_EQ(IsIvec(handle.get(), nullptr), 0u);
  EXPECT_EQ(IsIvecPli(handle.get(), nullptr), 0u);
  EXPECT_EQ(IsPliCapable(handle.get(), nullptr, true), 0u);
  // A failed read must not be stored as "neither", or the handle would go on answering 0 after the
  // device ID became readable.
  EXPECT_EQ(handle->commandSetClass, kCommandSetClassUnknown);
  EXPECT_EQ(handle->ivecSupport, kIvecSupportUnknown);
  // The next call with a device ID classifies.
  EXPECT_EQ(IsIvec(handle.get(), "MFG:Talvo;CMD:IVEC;"), 1u);
}

// These two IDs give opposite answers to IsIvec and IsIvecPli, so a result shows whether it came
// from the cache or from the ID passed in.
constexpr const char* kIvecPliPrinter = "MFG:Talvo;CMD:VKL,IVECPLI,IVEC;MDL:Hb3;";
constexpr const char* kPlainPrinter = "MFG:Talvo;CMD:VKL;MDL:Pelmo8;";

TEST(CommandSetCache, ClassifiedOnceAndKept) {
  auto handle = std::make_unique<PortHandle>();
  // One query fills both fields, whichever of them it needs for its own answer.
  EXPECT_EQ(IsIvec(handle.get(), kIvecPliPrinter), 1u);
  EXPECT_EQ(handle->commandSetClass, kCommandSetClassIvecPli);
  EXPECT_EQ(handle->ivecSupport, kIvecSupportPresent);
  // Later answers come from the cache whatever device ID is passed.
  EXPECT_EQ(IsIvec(handle.get(), kPlainPrinter), 1u);
  EXPECT_EQ(IsIvecPli(handle.get(), kPlainPrinter), 1u);
  // The cached class is IVECPLI, not PLI, and that also counts as PLI capable.
  EXPECT_EQ(IsPliCapable(handle.get(), kPlainPrinter, false), 1u);
  // This handle has no platform generation, so an attempted read would fail and give 0.
  EXPECT_EQ(IsIvec(handle.get(), nullptr), 1u) << "no device ID read";

  // Reclassification discards the cache and consults the model table.
  EXPECT_EQ(IsPliCapable(handle.get(), kPlainPrinter, true), 1u);
  EXPECT_EQ(handle->commandSetClass, kCommandSetClassPli);
  EXPECT_EQ(handle->ivecSupport, kIvecSupportAbsent);
  // The cache now works the other way round: an ID that lists IVECPLI and IVEC gets 0 for both.
  EXPECT_EQ(IsIvecPli(handle.get(), kIvecPliPrinter), 0u);
  EXPECT_EQ(IsIvec(handle.get(), kIvecPliPrinter), 0u);
}

TEST(CommandSetCache, FirstClassificationWithoutTheModelTable) {
  auto handle = std::make_unique<PortHandle>();
  EXPECT_EQ(IsPliCapable(handle.get(), kPlainPrinter, false), 0u);
  EXPECT_EQ(handle->commandSetClass, kCommandSetClassNeither);
  // Passing true classifies again even though "neither" is already cached; passing false would
  // have kept that answer.
  EXPECT_EQ(IsPliCapable(handle.get(), kPlainPrinter, true), 1u);

  // A new handle is needed because the first is already classified. With the model table this ID
  // would be stored as PLI.
  auto other = std::make_unique<PortHandle>();
  EXPECT_EQ(IsIvecPli(other.get(), kPlainPrinter), 0u);
  EXPECT_EQ(other->commandSetClass, kCommandSetClassNeither) << "no model table";
}

TEST(CommandSetCache, NullHandle) {
  // The ID alone would give 1 in all three queries, so the 0 comes from the null handle.
  EXPECT_EQ(IsPliCapable(nullptr, kIvecPliPrinter, true), 0u);
  EXPECT_EQ(IsIvecPli(nullptr, kIvecPliPrinter), 0u);
  EXPECT_EQ(IsIvec(nullptr, kIvecPliPrinter), 0u);
}

}  // namespace
