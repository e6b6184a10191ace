// A test on a fresh simulated machine whose print spooler matters: the
// leftover check also counts printer handles still open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/sim_fixture.h"
#include "win32/spooler.h"

namespace tlmpu_test {

class SpoolerMachineTest : public SimMachineTest {
 protected:
  void TearDown() override {
    EXPECT_TRUE(winsim::ArmedFaults().empty()) << "a fault was armed that never fired";
    SimMachineTest::TearDown();
  }

  // Everything of SimMachineTest, and no printer handle left open.
  void ExpectNothingLeftBehind() const {
    SimMachineTest::ExpectNothingLeftBehind();
    EXPECT_EQ(winsim::OpenPrinterHandles(), 0u) << "printer handles";
  }
};

inline void AddPrinter(const std::string& name, const std::string& portName,
                       uint32_t attributes = PRINTER_ATTRIBUTE_LOCAL |
                                             PRINTER_ATTRIBUTE_ENABLE_BIDI) {
  winsim::SpoolerPrinter printer;
  printer.name = name;
  printer.portName = portName;
  printer.attributes = attributes;
  winsim::AddSpoolerPrinter(printer);
}

}  // namespace tlmpu_test
