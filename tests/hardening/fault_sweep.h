// The fault sweep, in the manner of SQLite's test VFS: run one call on a
// fresh simulated machine and note what it produced, then run it again and
// again on fresh machines, failing its 1st, 2nd, ... Nth fallible simulated
// call (of whichever entry point, allocations included) until a run in
// which the fault no longer fires. Every faulted run must
//   - end with success and exactly what the clean run produced (or what the
//     case accepts instead), or with failure and a defined error code;
//   - leave the handle usable: the same call made again without a fault
//     produces what the clean run did;
//   - once the handle is closed, have given back every heap block, kernel
//     handle, module, registry key, device list, mapped view, printer
//     handle and peer port, and left no port mutex or port table behind;
//   - never wait for ever (the simulation logs "deadlock" instead).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/port_handle.h"
#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "win32/machine.h"
#include "win32/spooler.h"

namespace tlmpu_test {

// The calls a sweep passes over: Windows lets them fail only for a bad
// argument, and a failed release leaves its object behind whatever the
// caller does.
inline const std::vector<std::string> kSweepSparedCalls = {
    "CloseHandle",       "GlobalFree",        "FreeLibrary",  "RegCloseKey",
    "ReleaseMutex",      "UnmapViewOfFile",   "ClosePrinter", "SetupDiDestroyDeviceInfoList",
    "monitor ClosePort", "network closePort",
};

// What one call produced: its result, the thread's last error after it
// and, on success, its outputs as text (buffers, counts, what the printer
// received).
struct SweepOutcome {
  uint32_t result = 0;
  DWORD error = 0;
  std::string produced;
  PortHandle* opened = nullptr;  // what an open call returned
};

struct SweepCase {
  std::string name;
  // Builds the machine: the system, printers, peers, spooler entries.
  std::function<void()> arrange;
  // Opens the handle the call runs on (without faults); empty for calls
  // that need none or open one themselves.
  std::function<PortHandle*()> open;
  // Runs before each call: queues what the printer is to answer.
  std::function<void()> prime;
  // The call under test.
  std::function<SweepOutcome(PortHandle*)> call;
  // The call closes the handle it is given (puClose).
  bool closes = false;
  // Whether a faulted success is acceptable; by default it must produce
  // what the clean run did.
  std::function<bool(const SweepOutcome& faulted, const SweepOutcome& clean)> acceptSuccess;
  // Results that are answers rather than success or failure (puIsPLI,
  // puSearchPrinterDB): every result must be the clean one or this one.
  std::optional<uint32_t> fallbackAnswer;
  // After a faulted failure the same call may fail again, with a defined code.
  bool againMayFail = false;
};

// A code of the library's own error table.
inline bool IsLibraryErrorCode(DWORD code) {
  return code >= PU_ERR_PORT_IN_USE && code <= PU_ERR_PLI_STATUS_20 && code != 0x2007000Du;
}

// A failure code the sweep accepts after a fault of `faultedCall`: one of
// the library's, or the system's own where the port lock hands it on (the
// port table cannot be opened or viewed while marking the port's bit).
inline bool IsDefinedFailure(DWORD code, const std::string& faultedCall) {
  if (IsLibraryErrorCode(code))
    return true;
  for (const char* passedOn : {"OpenFileMappingA", "MapViewOfFile"}) {
    if (faultedCall.rfind(passedOn, 0) == 0)
      return code == winsim::DocumentedError(passedOn);
  }
  return false;
}

struct SweepSnapshot {
  MachineSnapshot machine;
  size_t printerHandles;
  size_t monitorPorts;
  size_t networkPorts;
  int networkInitializations;

  static SweepSnapshot Take() {
    return {MachineSnapshot::Take(), winsim::OpenPrinterHandles(),
            simpeers::OpenMonitorPorts(simpeers::PortMonitor::kVidirav) +
                simpeers::OpenMonitorPorts(simpeers::PortMonitor::kViRuzEza),
            simpeers::OpenNetworkPorts(), simpeers::NetworkLibraryInitializations()};
  }
  std::string Differences(const SweepSnapshot& other) const {
    std::string text;
    auto note = [&text](const char* what, long long was, long long now) {
      if (was != now)
        text += std::string(" ") + what + " " + std::to_string(was) + "->" + std::to_string(now);
    };
    note("heap blocks", machine.heapBlocks, other.machine.heapBlocks);
    note("module loads", machine.moduleLoads, other.machine.moduleLoads);
    note("kernel handles", machine.kernelHandles, other.machine.kernelHandles);
    note("registry keys", machine.registryKeys, other.machine.registryKeys);
    note("device lists", machine.deviceLists, other.machine.deviceLists);
    note("mapped views", machine.mappedViews, other.machine.mappedViews);
    note("printer handles", printerHandles, other.printerHandles);
    note("monitor ports", monitorPorts, other.monitorPorts);
    note("network ports", networkPorts, other.networkPorts);
    note("network library uses", networkInitializations, other.networkInitializations);
    return text;
  }
};

inline constexpr DWORD kSweepCallerError = 0x5EE9u;
inline const char* const kPortTableName = "objectfilename_tlmshare";

// What a sweep did, for its report.
struct SweepReport {
  uint64_t cleanCalls = 0;  // fallible calls of the clean run, spared ones left out
  uint64_t faultedRuns = 0;
  uint64_t faultedSuccesses = 0;
};

class FaultSweep {
 public:
  explicit FaultSweep(const SweepCase& sweepCase) : case_(sweepCase) {}

  // Runs the clean run and every faulted run; failures are reported through
  // gtest with the run and the call that was failed.
  SweepReport Run() {
    SweepReport report;
    SweepOutcome clean;
    if (!RunOnce(0, &clean, nullptr))
      return report;
    report.cleanCalls = cleanCalls_;
    // A bound far above any call's count keeps a runaway loop finite.
    for (uint64_t n = 1; n <= cleanCalls_ + 64; ++n) {
      bool fired = false;
      SweepOutcome faulted;
      if (!RunOnce(n, &faulted, &fired) || !fired)
        break;
      ++report.faultedRuns;
      if (faulted.result == 1 && !case_.fallbackAnswer)
        ++report.faultedSuccesses;
    }
    return report;
  }

 private:
  SweepOutcome Call(PortHandle* handle) {
    if (case_.prime)
      case_.prime();
    SetLastError(kSweepCallerError);
    SweepOutcome outcome = case_.call(handle);
    outcome.error = GetLastError();
    return outcome;
  }

  // What an open call produced: the handle's port and kind, and the
  // device ID read through it (after the fault is disarmed).
  static void Describe(SweepOutcome* outcome) {
    PortHandle* handle = outcome->opened;
    if (handle == nullptr)
      return;
    outcome->produced += std::string(handle->portName) + " generation " +
                         std::to_string(handle->platformGeneration) + " flags " +
                         std::to_string(handle->openFlags);
    uint8_t id[512] = {};
    uint32_t count = 0;
    if (puDeviceID(handle, id, sizeof id - 1, &count))
      outcome->produced += " id " + std::string(reinterpret_cast<char*>(id));
  }

  static uint64_t CountedCalls() {
    uint64_t spared = 0;
    for (const auto& entry : kSweepSparedCalls)
      spared += winsim::CallsOf(entry);
    return winsim::AllFallibleCalls() - spared;
  }

  void CheckFaulted(const SweepOutcome& faulted, const std::string& where) {
    const std::string call = winsim::LastFaultFired();
    if (case_.fallbackAnswer) {
      EXPECT_TRUE(faulted.result == clean_.result || faulted.result == *case_.fallbackAnswer)
          << where << ": answered " << std::hex << faulted.result;
      return;
    }
    if (faulted.result == 1) {
      const bool accepted = case_.acceptSuccess ? case_.acceptSuccess(faulted, clean_)
                                                : faulted.produced == clean_.produced;
      EXPECT_TRUE(accepted) << where << ": success with\n  " << faulted.produced
                            << "\ninstead of\n  " << clean_.produced;
      return;
    }
    EXPECT_EQ(faulted.result, 0u) << where;
    EXPECT_TRUE(IsDefinedFailure(faulted.error, call))
        << where << ": failed with 0x" << std::hex << faulted.error;
  }

  void CheckSameAsClean(const SweepOutcome& again, const std::string& where) {
    if (case_.againMayFail && again.result == 0) {
      EXPECT_TRUE(IsLibraryErrorCode(again.error)) << where << ": 0x" << std::hex << again.error;
      return;
    }
    EXPECT_EQ(again.result, clean_.result) << where << ": error 0x" << std::hex << again.error;
    if (again.result == clean_.result) {
      EXPECT_EQ(again.produced, clean_.produced) << where;
    }
  }

  // One run on a fresh machine; fault `n` (0: none). False when the run
  // could not be set up, which fails the test.
  bool RunOnce(uint64_t n, SweepOutcome* outcome, bool* fired) {
    winsim::ResetMachine();
    const uint64_t deadlocks = winsim::DeadlocksReported();
    if (case_.arrange)
      case_.arrange();
    const SweepSnapshot baseline = SweepSnapshot::Take();
    const std::string where = case_.name + (n == 0 ? std::string(", clean run")
                                                   : ", run " + std::to_string(n) + " failing ");
    PortHandle* handle = nullptr;
    if (case_.open) {
      handle = case_.open();
      EXPECT_NE(handle, nullptr) << where << "could not open: 0x" << std::hex << GetLastError();
      if (handle == nullptr)
        return false;
    }
    const uint64_t before = CountedCalls();
    winsim::ClearCallLog();
    if (n > 0)
      winsim::FailNthAnyCall(n, kSweepSparedCalls);
    *outcome = Call(handle);
    const bool armed = !winsim::ArmedFaults().empty();
    winsim::ClearFaults();
    const uint64_t calls = CountedCalls() - before;
    Describe(outcome);
    const std::string label = n == 0 ? where : where + winsim::LastFaultFired();
    EXPECT_EQ(winsim::DeadlocksReported(), deadlocks) << label << ": a wait that never ends";
    if (n == 0) {
      cleanCalls_ = calls;
      clean_ = *outcome;
      EXPECT_TRUE(case_.fallbackAnswer || clean_.result == 1)
          << label << ": failed with 0x" << std::hex << clean_.error;
    } else {
      *fired = !armed;
      if (*fired)
        CheckFaulted(*outcome, label);
    }

    if (case_.closes)
      handle = nullptr;  // the call gave it back
    // The handle (or the port) serves the same call again, without a fault.
    if (n > 0 && *fired) {
      if (case_.closes) {
        handle = case_.open();
        EXPECT_NE(handle, nullptr) << label << ": the port cannot be opened again";
      } else if (case_.open) {
        CheckSameAsClean(Call(handle), label + ", then again");
      } else {
        if (outcome->opened != nullptr) {
          EXPECT_EQ(puClose(outcome->opened), 1u) << label;
        }
        outcome->opened = nullptr;
        SweepOutcome again = Call(nullptr);
        Describe(&again);
        CheckSameAsClean(again, label + ", then again");
        if (again.opened != nullptr) {
          EXPECT_EQ(puClose(again.opened), 1u) << label;
        }
      }
    }
    if (handle != nullptr) {
      EXPECT_EQ(puClose(handle), 1u) << label;
    }
    if (outcome->opened != nullptr) {
      EXPECT_EQ(puClose(outcome->opened), 1u) << label;
    }
    const std::string leftBehind = baseline.Differences(SweepSnapshot::Take());
    EXPECT_EQ(leftBehind, "") << label << ": left behind after close";
    EXPECT_FALSE(winsim::ReadNamedMapping(kPortTableName).has_value())
        << label << ": the port table outlived its holders";
    return true;
  }

  const SweepCase& case_;
  SweepOutcome clean_;
  uint64_t cleanCalls_ = 0;
};

}  // namespace tlmpu_test

namespace tlmpu_test {
// Names a case in gtest's messages instead of dumping its bytes.
inline void PrintTo(const SweepCase& sweepCase, std::ostream* out) {
  *out << sweepCase.name;
}
}  // namespace tlmpu_test
