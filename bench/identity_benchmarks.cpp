// The device ID tests every status query starts with: FindText and the
// command-set tests over a full 1 KB device ID, against plain byte-by-byte
// readings of the same rules.
#include <benchmark/benchmark.h>

#include <string>

#include "identity/command_sets.h"
#include "base/find_text.h"
#include "identity/printer_table.h"
#include "identity/reference_search.h"

namespace tlmpu_bench {
namespace {

// The 1024-byte device ID buffer filled to its last byte: the usual fields,
// a long description, the model last. The model is one of the last rows of
// the printer database, and PLI is not in the command list, so the PLI test
// with the model table reads nearly every row.
const std::string& DeviceId() {
  static const std::string kId = [] {
    std::string id = "MFG:Talvo;CMD:VKL,ZUZA,ESCPL2,BDC,D4,D4PX,IVEC,END4;CLS:PRINTER;DES:";
    std::string tail = ";CID:TLMIJ_V3;SN:4A5433323031;MDL:Zarni680;";
    while (id.size() + tail.size() < 1023)
      id += "Talvo inkjet printer ";
    id.resize(1023 - tail.size());
    return id + tail;
  }();
  return kId;
}

// The command-set test read straight from its rules, on the plain search.
uint32_t ReferenceHasCommandSet(const char* id, const std::string& name, bool useModelTable) {
  using tlmpu_test::ReferenceEqual;
  using tlmpu_test::ReferenceFindText;
  if (ReferenceFindText(id, "MFG:Talvo;") < 0)
    return 0;
  int32_t field = ReferenceFindText(id, "CMD:");
  if (field >= 0) {
    for (const char* end : {";", ","}) {
      std::string token = "CMD:" + name + end;
      if (ReferenceEqual(id + field, token.c_str(), token.size()))
        return 1;
    }
    size_t p = static_cast<size_t>(field) + 4;
    if (id[p] != ';') {
      for (; id[p] != 0; ++p) {
        for (const char* end : {";", ","}) {
          std::string token = "," + name + end;
          if (ReferenceEqual(id + p, token.c_str(), token.size()))
            return 1;
        }
        if (id[p + 1] == ';')
          break;
      }
    }
  }
  if (useModelTable) {
    uint32_t flags = tlmpu_test::ReferenceLookupModel(id, tlmpu::kBuiltInPrinterTable, 128);
    if (flags <= 0xFFFFFF && (flags & 0x4) != 0)
      return 1;
  }
  return 0;
}

void BM_FindText(benchmark::State& state, const char* token) {
  const char* id = DeviceId().c_str();
  for (auto _ : state)
    benchmark::DoNotOptimize(tlmpu::FindText(id, token));
}

void BM_ReferenceFindText(benchmark::State& state, const char* token) {
  const char* id = DeviceId().c_str();
  for (auto _ : state)
    benchmark::DoNotOptimize(tlmpu_test::ReferenceFindText(id, token));
}

void BM_CommandSets(benchmark::State& state, bool reference) {
  const char* id = DeviceId().c_str();
  for (const char* name : {"IVEC", "IVECPLI", "PLI"}) {
    bool pli = std::string(name) == "PLI";
    tlmpu::CommandSet set = pli                           ? tlmpu::CommandSet::kPli
                            : std::string(name) == "IVEC" ? tlmpu::CommandSet::kIvec
                                                          : tlmpu::CommandSet::kIvecPli;
    if (tlmpu::HasCommandSet(id, set, pli) != ReferenceHasCommandSet(id, name, pli)) {
      state.SkipWithError("the library and the reference disagree");
      return;
    }
  }
  for (auto _ : state) {
    uint32_t answers = reference ? ReferenceHasCommandSet(id, "IVEC", false) +
                                       ReferenceHasCommandSet(id, "IVECPLI", false) +
                                       ReferenceHasCommandSet(id, "PLI", true)
                                 : tlmpu::HasIvecCommand(id) + tlmpu::HasIvecPliCommand(id) +
                                       tlmpu::HasPliCommand(id, true);
    benchmark::DoNotOptimize(answers);
  }
}

}  // namespace

void RegisterIdentityBenchmarks() {
  benchmark::RegisterBenchmark("FindText/model/library", BM_FindText, "mdl:zarni680;");
  benchmark::RegisterBenchmark("FindText/model/reference", BM_ReferenceFindText, "mdl:zarni680;");
  benchmark::RegisterBenchmark("FindText/absent/library", BM_FindText, "STA:10;");
  benchmark::RegisterBenchmark("FindText/absent/reference", BM_ReferenceFindText, "STA:10;");
  benchmark::RegisterBenchmark("CommandSets/library", BM_CommandSets, false);
  benchmark::RegisterBenchmark("CommandSets/reference", BM_CommandSets, true);
}

}  // namespace tlmpu_bench
