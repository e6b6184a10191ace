// Writes the seed corpus of the exchange fuzz target: each scenario run once
// against the real protocol engines, their replies recorded in the target's
// input form. Usage: make_exchange_seeds <folder>
#include <cstdio>
#include <string>

#include "exchange_scenarios.h"
#include "printer/core/printer_host.h"

namespace {

using namespace exchange_fuzz;

// The scratch printer's host: the engine's replies are taken at once.
class ScratchHost : public simprinter::PrinterHost {
 public:
  uint64_t NowMs() override { return 0; }
  void Lock() override {}
  void Unlock() override {}
};

// Hands each write to the real engine on a scratch printer and passes on,
// and records, what it answered.
class RecordingEngine : public simprinter::PrinterProtocol {
 public:
  explicit RecordingEngine(std::shared_ptr<simprinter::PrinterProtocol> real) {
    scratch_.SetProtocol(std::move(real));
  }
  void OnWrite(simprinter::PrinterCore& printer, const uint8_t* data, size_t bytes) override {
    scratch_.TakeWrite(data, bytes);
    if (!scratch_.ReadReady()) {
      replies_.push_back(std::nullopt);
      return;
    }
    while (scratch_.ReadReady()) {  // several replies to one write are joined
      Bytes reply(65535);
      reply.resize(scratch_.DeliverRead(reply.data(), reply.size()));
      if (!replies_.empty() && joining_)
        replies_.back()->insert(replies_.back()->end(), reply.begin(), reply.end());
      else
        replies_.push_back(reply);
      joining_ = true;
      printer.QueueReply(reply);
    }
    joining_ = false;
  }
  void OnSoftReset(simprinter::PrinterCore&) override { scratch_.TakeSoftReset(); }
  void OnVendorSet(simprinter::PrinterCore&, const Bytes& request) override {
    scratch_.TakeVendorSet(request);
  }
  const std::vector<std::optional<Bytes>>& Replies() const { return replies_; }

 private:
  ScratchHost host_;
  simprinter::PrinterCore scratch_{host_};
  std::vector<std::optional<Bytes>> replies_;
  bool joining_ = false;
};

void Put16(std::string* out, size_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (size_t i = 0; i < kScenarioCount; ++i) {
    const Scenario& scenario = kScenarios[i];
    std::optional<Bytes> report;
    if (scenario.pendingReport)
      report =
          simprinter::StatusReportBytes(simprinter::kReadyStatusReport, *scenario.pendingReport);
    auto recorder = std::make_shared<RecordingEngine>(RealEngine(scenario));
    Arrange(scenario, recorder, report);
    PortHandle* handle = puOpenPort("USB001", 0);
    char output[128] = {};
    uint32_t length = 0;
    const uint32_t result = handle != nullptr ? scenario.call(handle, output, 128, &length) : 0;
    std::printf("%s: result %u, \"%s\"\n", scenario.name, result, output);
    if (handle != nullptr)
      puClose(handle);

    std::string input;
    input.push_back(static_cast<char>(i));
    input.push_back(static_cast<char>(127));  // an output of 128 bytes
    auto put = [&input](const std::optional<Bytes>& reply) {
      if (!reply) {
        Put16(&input, kNoReply);
        return;
      }
      Put16(&input, reply->size());
      input.append(reply->begin(), reply->end());
    };
    if (report)
      put(report);
    for (const auto& reply : recorder->Replies())
      put(reply);
    const std::string path = std::string(argv[1]) + "/" + scenario.name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(input.data(), 1, input.size(), file) != input.size())
      return 1;
    std::fclose(file);
  }
  return 0;
}
