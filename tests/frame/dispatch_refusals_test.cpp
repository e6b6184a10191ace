// Argument checks and routing refusals of the transport exports: what each
// refuses, with which code, and what it did to the caller's buffers first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/transport_dispatch.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;

// Nonzero, so that a byte the call cleared can be told from a byte it never wrote.
constexpr uint8_t kFill = 0xEE;
// Differs from 0 for the same reason: several refusals store 0 in the count, and others must leave
// it alone.
constexpr uint32_t kCountFill = 0xDEADBEEF;

// Output storage made afresh for each table row. The longest length a row passes is 16, which is
// the whole of data, so a larger length in a new row needs a larger array.
struct Buffers {
  uint8_t data[16];
  uint32_t count = kCountFill;
  Buffers() { std::memset(data, kFill, sizeof data); }
  // Looks at data alone, not at count. With a start index it checks the tail: Zeroed(8) together
  // with Untouched(8) proves that exactly the first eight bytes were cleared.
  bool Untouched(size_t from = 0) const {
    for (size_t i = from; i < sizeof data; ++i)
      if (data[i] != kFill)
        return false;
    return true;
  }
  // Says nothing about bytes from length onward, so a row that cares about the tail must add
  // Untouched(length). The length must not exceed 16.
  bool Zeroed(size_t length) const {
    for (size_t i = 0; i < length; ++i)
      if (data[i] != 0)
        return false;
    return true;
  }
};

using Call = std::function<uint32_t(PortHandle*, Buffers&)>;

// One refused call: the handle to build, the call to make on it, the expected error code and a
// predicate over the buffers afterwards.
struct RefusalCase {
  const char* what;
  // Has no effect in rows with a null portName, because no handle is made for them.
  System system;
  const char* portName;  // null: the call gets a null handle
  uint32_t flags;
  // Receives the handle and the buffers as parameters, so each row decides which single argument
  // to replace with null or a short length.
  Call call;
  uint32_t code;
  // What the call must have done to the buffers before it refused.
  std::function<bool(const Buffers&)> buffersAfter;
};

// The strict form used by the argument rows: neither a data byte nor the count may have changed.
bool Untouched(const Buffers& b) {
  return b.Untouched() && b.count == kCountFill;
}

// The rows fix an order of work inside the exports. Bad arguments are refused before any output is
// written, while most calls with an output buffer that are refused for their port kind or system
// have already cleared it. Moving the clearing ahead of the argument checks, or behind the
// routing, breaks rows here.
const RefusalCase kCases[] = {
    // Null handles and missing or short arguments.
    {"puRead null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) { return puRead(h, b.data, 16, &b.count, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puRead length 0", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puRead(h, b.data, 0, &b.count, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puRead null count", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puRead(h, b.data, 16, nullptr, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puWrite null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puWrite(h, nullptr, 16, &b.count, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puWrite null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) { return puWrite(h, b.data, 16, &b.count, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puDeviceID length 2", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puDeviceID(h, b.data, 2, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetStatus null count", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puGetStatus(h, b.data, 16, nullptr); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puInputPrime null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers&) { return puInputPrime(h); }, PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowSetVendorRequest length 2", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return pulowSetVendorRequest(h, b.data, 2, 1, 2); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowGetVendorRequest length 0", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return pulowGetVendorRequest(h, 1, 2, b.data, 0, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puRefreshPort null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers&) { return puRefreshPort(h); }, PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetiSN length 6", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) {
       // The export takes char*, hence the cast. Length 6 is refused as an argument, while the
       // network port row below passes 8 and gets as far as the port kind refusal.
       return puGetiSN(h, reinterpret_cast<char*>(b.data), 6, &b.count);
     },
     PU_ERR_INVALID_ARGUMENT, Untouched},

    // Each argument the other exports check, one at a time.
    {"puRead null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puRead(h, nullptr, 16, &b.count, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puWrite length 0", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puWrite(h, b.data, 0, &b.count, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puWrite null count", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puWrite(h, b.data, 16, nullptr, 0); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puDeviceID null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) { return puDeviceID(h, b.data, 16, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puDeviceID null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puDeviceID(h, nullptr, 16, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puDeviceID null count", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puDeviceID(h, b.data, 16, nullptr); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetStatus null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) { return puGetStatus(h, b.data, 16, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetStatus null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puGetStatus(h, nullptr, 16, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetStatus length 0", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puGetStatus(h, b.data, 0, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowSetVendorRequest null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) { return pulowSetVendorRequest(h, b.data, 8, 1, 2); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowSetVendorRequest null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers&) { return pulowSetVendorRequest(h, nullptr, 8, 1, 2); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowGetVendorRequest null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) { return pulowGetVendorRequest(h, 1, 2, b.data, 8, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowGetVendorRequest null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return pulowGetVendorRequest(h, 1, 2, nullptr, 8, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"pulowGetVendorRequest null count", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return pulowGetVendorRequest(h, 1, 2, b.data, 8, nullptr); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetiSN null handle", System::kXp, nullptr, 0,
     [](PortHandle* h, Buffers& b) {
       return puGetiSN(h, reinterpret_cast<char*>(b.data), 8, &b.count);
     },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetiSN null buffer", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puGetiSN(h, nullptr, 8, &b.count); },
     PU_ERR_INVALID_ARGUMENT, Untouched},
    {"puGetiSN null count", System::kXp, "USB001", 0,
     [](PortHandle* h, Buffers& b) {
       // The data bytes must keep their fill although the buffer and length are good, so the count
       // pointer is checked before the buffer is cleared.
       return puGetiSN(h, reinterpret_cast<char*>(b.data), 8, nullptr);
     },
     PU_ERR_INVALID_ARGUMENT, Untouched},

    // Kinds an export does not serve.
    {"puGetStatus on a network port", System::kXp, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK,
     [](PortHandle* h, Buffers& b) { return puGetStatus(h, b.data, 8, &b.count); },
     PU_ERR_UNSUPPORTED_PORT,
     [](const Buffers& b) { return b.Zeroed(8) && b.Untouched(8) && b.count == 0; }},
    {"pulowSetVendorRequest on a network port writes the header first", System::kXp, "TLVKNP_A",
     PU_OPEN_ALLOW_NETWORK,
     [](PortHandle* h, Buffers& b) { return pulowSetVendorRequest(h, b.data, 8, 0x42, 0x1234); },
     PU_ERR_UNSUPPORTED_PORT,
     [](const Buffers& b) {
       // The header is the request byte followed by the value with its high byte first: 0x42, then
       // 0x1234 as 0x12 and 0x34. Bytes from index 3 on belong to the caller and must survive, so
       // this export must not clear the buffer.
       return b.data[0] == 0x42 && b.data[1] == 0x12 && b.data[2] == 0x34 && b.Untouched(3);
     }},
    {"pulowGetVendorRequest on a network port", System::kXp, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK,
     [](PortHandle* h, Buffers& b) { return pulowGetVendorRequest(h, 1, 2, b.data, 8, &b.count); },
     PU_ERR_UNSUPPORTED_PORT, [](const Buffers& b) { return b.Zeroed(8) && b.Untouched(8); }},
    {"puRefreshPort on a network port", System::kXp, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK,
     [](PortHandle* h, Buffers&) { return puRefreshPort(h); }, PU_ERR_UNSUPPORTED_PORT, Untouched},
    {"puGetiSN on a network port", System::kXp, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK,
     [](PortHandle* h, Buffers& b) {
       return puGetiSN(h, reinterpret_cast<char*>(b.data), 8, &b.count);
     },
     PU_ERR_UNSUPPORTED_PORT, [](const Buffers& b) { return b.Zeroed(8) && b.count == 0; }},
    {"puInputPrime on 2000: USB port with the no-vendor-reset flag", System::k2000, "USB001",
     PU_OPEN_NO_VENDOR_RESET, [](PortHandle* h, Buffers&) { return puInputPrime(h); },
     PU_ERR_UNSUPPORTED_PORT, Untouched},
    {"puInputPrime on 2000: network port without the flag", System::k2000, "TLVKNP_A",
     PU_OPEN_ALLOW_NETWORK, [](PortHandle* h, Buffers&) { return puInputPrime(h); },
     PU_ERR_UNSUPPORTED_PORT, Untouched},
    {"puRead on a parallel port", System::kXp, "LPT1", 0,
     [](PortHandle* h, Buffers& b) { return puRead(h, b.data, 8, &b.count, 0); },
     PU_ERR_UNSUPPORTED_PORT, [](const Buffers& b) { return b.Zeroed(8) && b.count == 0; }},
    {"puDeviceID of a USB-form name on 95/98/Me", System::k9x, "USB001", 0,
     [](PortHandle* h, Buffers& b) { return puDeviceID(h, b.data, 3, &b.count); },
     PU_ERR_UNSUPPORTED_PORT, [](const Buffers& b) { return b.Zeroed(3) && b.Untouched(3); }},

    // Operations not offered on 95/98/Me.
    {"pulowSetVendorRequest on 95/98/Me leaves the buffer", System::k9x, "USBPRN01", 0,
     [](PortHandle* h, Buffers& b) { return pulowSetVendorRequest(h, b.data, 8, 0x42, 0x1234); },
     PU_ERR_UNSUPPORTED_PLATFORM, Untouched},
    {"pulowGetVendorRequest on 95/98/Me", System::k9x, "USBPRN01", 0,
     [](PortHandle* h, Buffers& b) { return pulowGetVendorRequest(h, 1, 2, b.data, 8, &b.count); },
     PU_ERR_UNSUPPORTED_PLATFORM, [](const Buffers& b) { return b.Zeroed(8); }},
    {"puGetiSN on 95/98/Me", System::k9x, "USBPRN01", 0,
     [](PortHandle* h, Buffers& b) {
       return puGetiSN(h, reinterpret_cast<char*>(b.data), 8, &b.count);
     },
     PU_ERR_UNSUPPORTED_PLATFORM, [](const Buffers& b) { return b.Zeroed(8); }},
};

class DispatchRefusalsTest : public CallLogTest {};

// Builds the handle a row asks for, makes its call, then checks the return value, both places an
// error is kept, the buffers and the device calls.
TEST_F(DispatchRefusalsTest, EveryRefusal) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // All rows share one test body, so the fixture's own setup does not run between them and the
    // machine has to be reset by hand.
    winsim::ResetMachine();
    // Stays empty for a row without a port name, and handle.get() then passes the null that the
    // row is about.
    UniqueHandle handle;
    if (c.portName != nullptr) {
      handle = MakeHandle(c.system, c.portName, c.flags);
      ASSERT_TRUE(handle);
    }
    Buffers buffers;
    // Clears whatever building the handle left, so a matching code below must come from the call
    // itself.
    SetLastError(0);
    // Comes after MakeHandle so that the counts below cover the refused call alone.
    winsim::ClearCallLog();
    EXPECT_EQ(c.call(handle.get(), buffers), 0u);
    EXPECT_EQ(GetLastError(), c.code);
    // With a handle the code must be in both places, the thread's last error and the handle. A
    // null handle leaves just the first.
    if (handle) {
      EXPECT_EQ(handle->lastError, c.code);
    }
    EXPECT_TRUE(c.buffersAfter(buffers));
    // A refusal reaches no device.
    EXPECT_EQ(winsim::CallCount("CreateFileA"), 0u);
    EXPECT_EQ(winsim::CallCount("SetupDiGetClassDevsA"), 0u);
  }
}

// Opening and closing a transport by the handle's route: a port kind no
// backend serves on the handle's system is refused with
// PU_ERR_UNSUPPORTED_PORT before anything is opened, and a null handle gets
// PU_ERR_FAILED as the thread's last error.
TEST_F(DispatchRefusalsTest, TransportOpenAndCloseRefuseWhatNoBackendServes) {
  using Step = uint32_t (*)(PortHandle*);
  // The three functions share one signature, so each runs against each unserved pair below, nine
  // combinations in all.
  const std::pair<const char*, Step> steps[] = {{"open", tlmpu::OpenTransport},
                                                {"close", tlmpu::CloseTransport},
                                                {"open sequence", tlmpu::OpenPortForHandle}};
  // Refusal depends on the pair, not on the name alone: USB001 is refused here on k9x, yet the
  // open by name tests open it on k2000 and kXp.
  const std::pair<System, const char*> unserved[] = {
      {System::k9x, "USB001"}, {System::kXp, "LPT1"}, {System::k2000, "USBPRN01"}};
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    for (const auto& [system, portName] : unserved) {
      SCOPED_TRACE(portName);
      winsim::ResetMachine();
      UniqueHandle handle = MakeHandle(system, portName);
      ASSERT_TRUE(handle);
      // Drops anything logged while the handle was made, so an empty log afterwards speaks for the
      // step alone.
      winsim::ClearCallLog();
      EXPECT_EQ(step(handle.get()), 0u);
      EXPECT_EQ(handle->lastError, PU_ERR_UNSUPPORTED_PORT);
      EXPECT_TRUE(winsim::CallLog().empty()) << "nothing opened or closed";
    }
  }
  // These two steps are the ones called with a null handle; the open sequence is exercised with
  // real handles above.
  for (Step step : {tlmpu::OpenTransport, tlmpu::CloseTransport}) {
    // Reset in each round, since the first step leaves the very code the second is expected to
    // set.
    SetLastError(0);
    EXPECT_EQ(step(nullptr), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  }
}

}  // namespace
