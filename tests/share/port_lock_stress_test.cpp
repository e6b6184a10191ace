// The port lock under contention between real processes: helper processes
// race to open two USB ports, round after round; holders close or are
// killed mid-hold. After every round the port mutexes and the session's
// port table hold exactly what the lock's rules say: a mutex per live
// holder, and a table, while any holder lives, with a bit per live holder
// and per holder killed while the table was kept alive by another (that bit
// lasts as long as the table).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "share/port_mutex.h"
#include "share/port_table.h"
#include "support/sim_child.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;

constexpr size_t kChildren = 4;
constexpr int kRounds = 60;
constexpr std::array<const char*, 2> kPorts = {"USB001", "USB002"};
// Word 3 of the table holds the USB ports' bits, bit n for USBn.
constexpr size_t kUsbBitsByte = 12;
const std::string kInUse = "error " + std::to_string(PU_ERR_PORT_IN_USE);

std::string MutexName(const char* port) {
  char name[96];
  EXPECT_EQ(tlmpu::BuildPortMutexName(port, name, sizeof name), 1u);
  return name;
}

class PortLockStressTest : public SimMachineTest {
 protected:
  std::unique_ptr<SimChild> Start() {
    auto child = std::make_unique<SimChild>();
    EXPECT_TRUE(child->running());
    EXPECT_EQ(child->Send("printer 1"), "ok");
    EXPECT_EQ(child->Send("printer 2"), "ok");
    return child;
  }

  // What the lock's objects must hold given who holds what.
  void ExpectObjectsMatch(const std::string& when) {
    bool anyHolder = false;
    uint8_t bits = 0;
    for (size_t p = 0; p < kPorts.size(); ++p) {
      const bool held = holder_[p] >= 0;
      anyHolder = anyHolder || held;
      EXPECT_EQ(winsim::NamedMutexExists(MutexName(kPorts[p])), held) << when << " " << kPorts[p];
      if (held || stale_[p])
        bits |= static_cast<uint8_t>(1u << (p + 1));
    }
    auto table = winsim::ReadNamedMapping(tlmpu::kPortTableName);
    ASSERT_EQ(table.has_value(), anyHolder) << when << ": the table lives with its holders";
    if (table) {
      EXPECT_EQ((*table)[kUsbBitsByte], bits) << when;
    }
  }

  std::array<std::unique_ptr<SimChild>, kChildren> children_;
  std::array<int, kPorts.size()> holder_ = {-1, -1};  // child holding each port
  std::array<bool, kPorts.size()> stale_ = {false, false};
};

TEST_F(PortLockStressTest, NeverTwoHoldersAndNothingOutlivesItsHolders) {
  for (auto& child : children_)
    child = Start();
  std::mt19937 random(20261223);
  std::array<int, kPorts.size()> takes = {0, 0};

  for (int round = 0; round < kRounds; ++round) {
    const std::string when = "round " + std::to_string(round);
    // Every child not holding a port races for one of the two.
    std::array<int, kChildren> tried;
    for (size_t c = 0; c < kChildren; ++c) {
      tried[c] = -1;
      if (holder_[0] == static_cast<int>(c) || holder_[1] == static_cast<int>(c))
        continue;
      tried[c] = static_cast<int>(random() % kPorts.size());
      children_[c]->Post(std::string("open ") + kPorts[tried[c]] + " 0");
    }
    std::array<int, kPorts.size()> opened = {0, 0};
    for (size_t c = 0; c < kChildren; ++c) {
      if (tried[c] < 0)
        continue;
      const std::string reply = children_[c]->Reply().value_or("(no reply)");
      const size_t p = static_cast<size_t>(tried[c]);
      if (reply == "ok") {
        ++opened[p];
        EXPECT_TRUE(holder_[p] < 0 && !stale_[p]) << when << ": " << kPorts[p] << " taken twice";
        holder_[p] = static_cast<int>(c);
        ++takes[p];
      } else {
        EXPECT_EQ(reply, kInUse) << when;
      }
    }
    for (size_t p = 0; p < kPorts.size(); ++p)
      EXPECT_LE(opened[p], 1) << when << ": two holders of " << kPorts[p];
    ExpectObjectsMatch(when + ", opened");

    // Each holder closes, is killed or holds on.
    for (size_t p = 0; p < kPorts.size(); ++p) {
      if (holder_[p] < 0)
        continue;
      const size_t c = static_cast<size_t>(holder_[p]);
      const unsigned action = random() % 3;
      if (action == 0) {
        EXPECT_EQ(children_[c]->Send("close"), "ok") << when;
        holder_[p] = -1;
      } else if (action == 1) {
        children_[c]->Kill();
        holder_[p] = -1;
        // Its bit stays only while another holder keeps the table alive.
        stale_[p] = holder_[1 - p] >= 0;
        children_[c] = Start();
      }
    }
    if (holder_[0] < 0 && holder_[1] < 0)
      stale_ = {false, false};  // the table went with its last holder
    ExpectObjectsMatch(when + ", after closes and kills");
  }
  for (size_t p = 0; p < kPorts.size(); ++p)
    EXPECT_GT(takes[p], 2) << kPorts[p] << " was hardly contended for";

  for (auto& child : children_)
    child->Kill();
  holder_ = {-1, -1};
  stale_ = {false, false};
  ExpectObjectsMatch("all gone");
}

}  // namespace
