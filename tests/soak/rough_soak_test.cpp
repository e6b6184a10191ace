// The soak: status queries on many randomised rough printers, on every
// transport and generation. Each printer gets its own switchboard (latency
// and jitter per kind of answer, split, joined and trailed replies, busy
// monitor spells), the machine a fine or a coarse tick, and some IVEC
// printers one answer later than any limit. Every answer is compared with
// what the printer holds at that moment; a query may fail only where the
// scenario explains it (the late answer: the query it belongs to and the
// next one), and nothing is left behind.
//
// It is seeded and prints its seed: TLMPU_SOAK_SEED repeats a run,
// TLMPU_SOAK_SECONDS runs scenarios for that many seconds of real time
// instead of the bounded default (docs/RELIABILITY.md).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printer/core/ivec_engine.h"
#include "printer/core/misbehaviour.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/core/rough_world.h"
#include "printer/core/zuza_engine.h"
#include "support/sim_fixture.h"
#include "support/spooler_fixture.h"
#include "support/transport_printers.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;
using simprinter::AnswerKind;
using simprinter::RoughDice;
using simprinter::RoughWorld;

constexpr uint32_t kDefaultScenarios = 1000;
constexpr uint32_t kQueriesPerScenario = 8;
// Later than every limit of the library: the IVEC polling (4000 ms) and
// the class driver's read (4000 ms).
constexpr uint32_t kBeyondAnyLimitMs = 9000;
constexpr const char* kPrinterName = "Talvo Soak";
constexpr size_t kLongestTrail = 4;  // "\r\n\r\n"; see simprinter::TrailingBytes

enum class QueryKind { kZuza, kPli, kPliAuto, kVkl, kOpenByName };
const char* QueryName(QueryKind kind) {
  switch (kind) {
    case QueryKind::kZuza:
      return "ZUZA";
    case QueryKind::kPli:
      return "PLI";
    case QueryKind::kPliAuto:
      return "PLI Auto";
    case QueryKind::kVkl:
      return "VKL";
    case QueryKind::kOpenByName:
      break;
  }
  return "open by name";
}

struct Scenario {
  Transport transport = Transport::kUsb;
  System system = System::kXp;
  bool ivec = false;
  bool coarseTick = false;
  RoughWorld rough;
  std::vector<QueryKind> queries;
  int lateQuery = -1;  // an IVEC printer's answer to this query comes beyond any limit
  simprinter::IvecRequest lateRequest = simprinter::IvecRequest::kStartJob;
};

struct Figures {
  uint64_t scenarios = 0;
  uint64_t queries = 0;
  uint64_t explainedFailures = 0;
  uint64_t staleAllowed = 0;
  uint64_t virtualMs = 0;
  std::map<std::string, uint64_t> perTransport;
};

std::string Describe(const Scenario& s) {
  const RoughWorld& r = s.rough;
  std::string text = std::string(TransportName(s.transport)) + (s.ivec ? " IVEC" : " ZUZA") +
                     (s.system == System::k9x     ? " 9x"
                      : s.system == System::k2000 ? " 2000"
                                                  : " XP") +
                     (s.coarseTick ? " coarse tick" : " fine tick") + " latency";
  for (const auto& l : r.latency)
    text += " " + std::to_string(l.baseMs) + "+" + std::to_string(l.jitterMs);
  text += " split " + std::to_string(r.splitPercent) + "% join " + std::to_string(r.joinPercent) +
          "% trail " + std::to_string(r.trailPercent) + "% short writes " +
          std::to_string(r.partialWritePercent) + "% busy " + std::to_string(r.busyPercent) + "%/" +
          std::to_string(r.busyMs) + "ms";
  if (s.lateQuery >= 0)
    text += " request " + std::to_string(static_cast<int>(s.lateRequest)) + " late at query " +
            std::to_string(s.lateQuery);
  return text;
}

Scenario Draw(RoughDice& dice) {
  Scenario s;
  s.transport = kAllTransports[dice.UpTo(3)];
  const bool polled = s.transport != Transport::kUsb;
  const bool monitor = s.transport == Transport::kVidirav || s.transport == Transport::kViRuzEza;
  s.system = monitor ? System::k9x : (dice.Chance(50) ? System::k2000 : System::kXp);
  s.ivec = dice.Chance(50);
  s.coarseTick = dice.Chance(50);
  RoughWorld& r = s.rough;
  r.seed = dice.Next();
  r.Of(AnswerKind::kDeviceId) = {dice.UpTo(150), dice.UpTo(150)};
  // Within the limits of the bare ZUZA reads: the port monitor's eight
  // direct reads 300 ms apart, the network's framed read.
  r.Of(AnswerKind::kZuza) = {dice.UpTo(200), dice.UpTo(200)};
  r.Of(AnswerKind::kIvec) = {dice.UpTo(800), dice.UpTo(700)};
  // A raw report is read once, without a wait, on a port whose reads return
  // at once; an IVEC one is polled for.
  if (!polled || s.ivec)
    r.Of(AnswerKind::kPliReport) = {dice.UpTo(300), dice.UpTo(300)};
  // The class driver hands a reply out as one transfer, and a monitor's
  // bare ZUZA reply is taken in one direct read.
  const bool splitFits = s.ivec ? polled : s.transport == Transport::kNetwork;
  if (splitFits && dice.Chance(60))
    r.splitPercent = dice.UpTo(100);
  if (dice.Chance(60))
    r.joinPercent = dice.UpTo(100);
  if (dice.Chance(60))
    r.trailPercent = dice.UpTo(100);
  r.trailAlonePercent = dice.UpTo(100);
  if (s.transport == Transport::kNetwork && dice.Chance(50))
    r.partialWritePercent = dice.UpTo(60);
  if (monitor && dice.Chance(50)) {
    r.busyPercent = dice.UpTo(30);
    r.busyMs = 1 + dice.UpTo(1000);
  }
  // A raw report cut in pieces on a polled port is not read whole.
  const bool pliAutoFits = !(polled && !s.ivec && r.splitPercent != 0);
  for (uint32_t i = 0; i < kQueriesPerScenario; ++i) {
    QueryKind kind = static_cast<QueryKind>(dice.UpTo(4));
    if (kind == QueryKind::kPliAuto && !pliAutoFits)
      kind = QueryKind::kPli;
    s.queries.push_back(kind);
  }
  if (s.ivec && dice.Chance(30)) {
    s.lateQuery = static_cast<int>(dice.UpTo(kQueriesPerScenario - 3));
    s.queries[static_cast<size_t>(s.lateQuery)] = QueryKind::kZuza;
    s.lateRequest = static_cast<simprinter::IvecRequest>(dice.UpTo(3));
  }
  return s;
}

class RoughSoak : public SpoolerMachineTest {
 protected:
  // One printer's scenario from a fresh machine to nothing left behind.
  void Run(const Scenario& s, uint32_t number, Figures* figures) {
    SCOPED_TRACE("scenario " + std::to_string(number) + ": " + Describe(s));
    winsim::ResetMachine();
    winsim::UsePrivateNamedObjectRoot();
    const MachineSnapshot baseline = MachineSnapshot::Take();
    const uint64_t startMs = winsim::Now();
    UseSystem(s.system);
    winsim::SetCoarseTick(s.coarseTick);
    printer_ = &AttachOn(s.transport);
    const std::string port = TransportPortName(s.transport);
    AddPrinter(kPrinterName, port);
    ivec_.reset();
    zuza_.reset();
    printer_->SetDeviceId(s.ivec ? "MFG:Talvo;CMD:ZUZA,IVEC,IVECPLI,VKL;MDL:Soak;STA:10;"
                                 : "MFG:Talvo;CMD:ZUZA,PLI,VKL;MDL:Soak;STA:10;");
    if (s.ivec) {
      ivec_ = std::make_shared<simprinter::IvecEngine>();
      printer_->SetProtocol(ivec_);
    } else {
      zuza_ = std::make_shared<simprinter::ZuzaEngine>();
      printer_->SetProtocol(zuza_);
    }
    printer_->SetRoughWorld(s.rough);
    transport_ = s.transport;
    shortWrites_ = s.rough.partialWritePercent != 0;
    PortHandle* handle = puOpenPort(port.c_str(), TransportOpenFlags(s.transport));
    ASSERT_NE(handle, nullptr) << std::hex << GetLastError();

    uint32_t graceQueries = 0;
    for (size_t q = 0; q < s.queries.size(); ++q) {
      SCOPED_TRACE("query " + std::to_string(q) + " " + QueryName(s.queries[q]));
      const bool lateNow = s.lateQuery >= 0 && q == static_cast<size_t>(s.lateQuery);
      if (lateNow)
        MakeLate(s.lateRequest);
      // A printer later than any limit explains the failure of every query
      // made while it is behind (an answer of its is yet to come or still
      // unread: more than the line end of a document) and of the first one
      // after.
      const bool behind = lateNow || printer_->ScheduledReplies() != 0 ||
                          printer_->QueuedReplyBytes() > kLongestTrail;
      const bool mayFail = behind || graceQueries > 0;
      graceQueries = behind ? 1 : (graceQueries > 0 ? graceQueries - 1 : 0);
      SetLastError(0);
      shortVklWrite_ = false;
      const bool ok = Query(s.queries[q], &handle, ++answer_, mayFail);
      const DWORD error = GetLastError();
      ++figures->queries;
      if (!ok) {
        EXPECT_TRUE(mayFail || shortVklWrite_)
            << "a failure the scenario does not explain: 0x" << std::hex << error << "\n"
            << PrinterLog() << NetworkLog();
        ++figures->explainedFailures;
      }
      ASSERT_NE(handle, nullptr);
    }
    EXPECT_EQ(puClose(handle), 1u);
    printer_->ClearReplies();
    winsim::SetCoarseTick(false);
    figures->virtualMs += winsim::Now() - startMs;
    ++figures->scenarios;
    ++figures->perTransport[TransportName(s.transport)];
    const MachineSnapshot now = MachineSnapshot::Take();
    EXPECT_EQ(now.heapBlocks, baseline.heapBlocks) << "heap blocks";
    EXPECT_EQ(now.moduleLoads, baseline.moduleLoads) << "module loads";
    EXPECT_EQ(now.kernelHandles, baseline.kernelHandles) << "kernel handles";
    EXPECT_EQ(now.mappedViews, baseline.mappedViews) << "mapped views (port locks)";
    EXPECT_EQ(winsim::OpenPrinterHandles(), 0u) << "printer handles";
    EXPECT_EQ(simpeers::OpenMonitorPorts(simpeers::PortMonitor::kVidirav) +
                  simpeers::OpenMonitorPorts(simpeers::PortMonitor::kViRuzEza) +
                  simpeers::OpenNetworkPorts(),
              0u)
        << "peer ports";
  }

 private:
  void MakeLate(simprinter::IvecRequest request) {
    simprinter::Misbehaviour how;
    how.delayMs = kBeyondAnyLimitMs;
    ivec_->Misbehave(request, how);
  }

  // The handle to use: a query by name closes it, opens by name, and opens
  // the port again afterwards.
  bool Query(QueryKind kind, PortHandle** handle, uint32_t serial, bool mayBeStale) {
    printer_->ClearRecords();
    const std::string mid = "VX-" + std::to_string(serial);
    SetField("MID", mid);
    std::string data;
    for (uint32_t i = 0; i <= serial % 7; ++i)
      data += "A" + std::to_string(serial % 10);
    SetField("PLI", simprinter::PliFieldValue(data));
    switch (kind) {
      case QueryKind::kZuza:
        return Zuza(*handle, mid, mayBeStale);
      case QueryKind::kPli:
      case QueryKind::kPliAuto: {
        if (kind == QueryKind::kPliAuto)
          simprinter::QueuePendingStatusReport(
              *printer_, simprinter::kReadyStatusReport,
              ivec_ ? simprinter::StatusReportForm::kGetStatusResponse
                    : simprinter::StatusReportForm::kRaw);
        char output[64] = {};
        uint32_t length = 0;
        const uint32_t done = kind == QueryKind::kPli
                                  ? puGetPLI(*handle, output, sizeof output, &length)
                                  : puGetPLIAuto(*handle, output, sizeof output, &length);
        if (done) {
          EXPECT_TRUE(std::string(output, length) == data || mayBeStale)
              << "PLI data " << std::string(output, length) << " instead of " << data;
        }
        return done != 0;
      }
      case QueryKind::kVkl: {
        const std::string command = "SOAK" + std::to_string(serial);
        // The whole frame; a short VKL write before it may have left the
        // printer a broken one ahead of it.
        const std::string frame = "VKLSTART\n" + command + "VKLEND\n";
        if (!pulowSendVKL(*handle, command.c_str())) {
          // A VKL frame is written once: a library that takes part of it has
          // not sent the command, and the export says so.
          shortVklWrite_ =
              shortWrites_ && printer_->ReceivedText().find(frame) == std::string::npos;
          return false;
        }
        EXPECT_NE(printer_->ReceivedText().find(frame), std::string::npos)
            << "the printer got " << printer_->ReceivedText();
        return true;
      }
      case QueryKind::kOpenByName:
        break;
    }
    EXPECT_EQ(puClose(*handle), 1u);
    PortHandle* byName = puOpen(kPrinterName, TransportOpenFlags(transport_));
    EXPECT_NE(byName, nullptr) << "open by name: 0x" << std::hex << GetLastError();
    bool done = false;
    if (byName != nullptr) {
      done = Zuza(byName, mid, mayBeStale);
      const DWORD error = GetLastError();
      EXPECT_EQ(puClose(byName), 1u);
      SetLastError(error);
    }
    const DWORD error = GetLastError();
    *handle = puOpenPort(TransportPortName(transport_).c_str(), TransportOpenFlags(transport_));
    SetLastError(error);
    return done;
  }

  bool Zuza(PortHandle* handle, const std::string& mid, bool mayBeStale) {
    char output[64] = {};
    uint32_t length = 0;
    if (!pulowGetZUZALong(handle, "MID", output, sizeof output, &length))
      return false;
    EXPECT_TRUE(output == mid || mayBeStale) << "MID " << output << " instead of " << mid;
    return true;
  }

  // The last calls into the network library, for the message of a failure.
  static std::string NetworkLog() {
    const std::vector<std::string> calls = simpeers::NetworkLibraryCalls();
    std::string log = std::to_string(calls.size()) + " network calls\n";
    for (size_t i = calls.size() > 24 ? calls.size() - 24 : 0; i < calls.size(); ++i)
      log += calls[i] + "\n";
    return log;
  }

  // What the printer took, for the message of a failure.
  std::string PrinterLog() const {
    std::string log;
    if (ivec_) {
      for (const std::string& entry : ivec_->Log())
        log += entry + "\n";
    } else {
      for (const std::string& entry : zuza_->Commands())
        log += "ZUZA " + entry + "\n";
    }
    return log;
  }

  void SetField(const std::string& key, const std::string& value) {
    if (ivec_)
      ivec_->SetField(key, value);
    else
      zuza_->SetField(key, value);
  }

  simprinter::PrinterCore* printer_ = nullptr;
  std::shared_ptr<simprinter::IvecEngine> ivec_;
  std::shared_ptr<simprinter::ZuzaEngine> zuza_;
  Transport transport_ = Transport::kUsb;
  bool shortWrites_ = false;
  bool shortVklWrite_ = false;  // the last VKL failed as a short write explains
  uint32_t answer_ = 0;
};

uint64_t SeedOfThisRun() {
  if (const char* given = std::getenv("TLMPU_SOAK_SEED"))
    return std::strtoull(given, nullptr, 0);
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

TEST_F(RoughSoak, StatusQueriesOnRoughPrinters) {
  const uint64_t seed = SeedOfThisRun();
  const char* seconds = std::getenv("TLMPU_SOAK_SECONDS");
  const double duration = seconds != nullptr ? std::strtod(seconds, nullptr) : 0;
  std::printf("rough soak seed: %llu (TLMPU_SOAK_SEED=%llu repeats it)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));
  RoughDice dice(seed);
  Figures figures;
  const auto began = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  for (uint32_t n = 0; duration > 0 ? elapsed() < duration : n < kDefaultScenarios; ++n) {
    Run(Draw(dice), n, &figures);
    if (HasFailure())
      break;  // the first scenario that fails is the one to look at
  }
  std::printf(
      "rough soak: %llu printers, %llu queries, %llu failures the scenarios explain, %.1f s real, "
      "%.1f s virtual;",
      static_cast<unsigned long long>(figures.scenarios),
      static_cast<unsigned long long>(figures.queries),
      static_cast<unsigned long long>(figures.explainedFailures), elapsed(),
      static_cast<double>(figures.virtualMs) / 1000.0);
  for (const auto& [transport, count] : figures.perTransport)
    std::printf(" %s %llu", transport.c_str(), static_cast<unsigned long long>(count));
  std::printf("\n");
}

}  // namespace
