/*
 * Puts one table of port names through each name parser and compares every result with its column,
 * so a name of one kind is also shown to be refused by the other parsers. The results of the
 * combined functions are worked out from the same columns instead of being listed. Null and an
 * exhaustive sweep of one character position are tested apart from the table.
 */
#include <gtest/gtest.h>

#include "base/port_names.h"

using namespace tlmpu;

namespace {

// The columns follow the order of the parser calls in the table test. Network and infrared names
// yield no number, so a match there is 0, and only -1 means a refusal. Numbers come from
// subtracting '0' without a digit check: "USB1a0" is 100 + 49 * 10 + 0 = 590, refused only because
// it exceeds 127.
struct NameCase {
  const char* name;
  int32_t usb, network, monitor, qsMonitor, lpt, ir, com, ieee1394;
};

// -1 stands for "not of this kind" in every column.
const NameCase kNameCases[] = {
    //                       usb   net  mon   qs  lpt  ir  com 1394
    {"USB001", 1, -1, -1, -1, -1, -1, -1, -1},
    {"USB001:", 1, -1, -1, -1, -1, -1, -1, -1},
    {"USB127:", 127, -1, -1, -1, -1, -1, -1, -1},
    {"USB000", 0, -1, -1, -1, -1, -1, -1, -1},
    {"USB128", -1, -1, -1, -1, -1, -1, -1, -1},
    {"USB1a0", -1, -1, -1, -1, -1, -1, -1, -1},   // value 590
    {"USB00A", 17, -1, -1, -1, -1, -1, -1, -1},   // 'A' - '0' = 17
    {"USB0:0", 100, -1, -1, -1, -1, -1, -1, -1},  // ':' is '0' + 10
    {"USB001x", -1, -1, -1, -1, -1, -1, -1, -1},
    {"USB12", -1, -1, -1, -1, -1, -1, -1, -1},
    {"USB", -1, -1, -1, -1, -1, -1, -1, -1},
    {"usb001", -1, -1, -1, -1, -1, -1, -1, -1},
    {"USB001,LPT1:", -1, -1, -1, -1, -1, -1, -1, -1},
    {"TLVKNP_", -1, -1, -1, -1, -1, -1, -1, -1},
    {"TLVKNP_X", -1, 0, -1, -1, -1, -1, -1, -1},
    {"TLVKNP_192.0.2.7 long", -1, 0, -1, -1, -1, -1, -1, -1},
    {"tlvknp_X", -1, -1, -1, -1, -1, -1, -1, -1},
    {"USBPRN01", -1, -1, 1, -1, -1, -1, -1, -1},
    {"USBPRN07", -1, -1, 7, -1, -1, -1, -1, -1},
    {"USBPRN00", -1, -1, -1, -1, -1, -1, -1, -1},
    {"USBPRN99:", -1, -1, 99, -1, -1, -1, -1, -1},
    {"USBPRN100", -1, -1, -1, -1, -1, -1, -1, -1},  // does not end properly
    {"USBPRN1", -1, -1, -1, -1, -1, -1, -1, -1},
    {"QSUSBPRN07", -1, -1, -1, 7, -1, -1, -1, -1},
    {"QSUSBPRN:0", -1, -1, -1, 100, -1, -1, -1, -1},  // 10 * 10 + 0
    {"QSUSBPRN00", -1, -1, -1, -1, -1, -1, -1, -1},
    {"LPT1", -1, -1, -1, -1, 1, -1, -1, -1},
    {"LPT1:", -1, -1, -1, -1, 1, -1, -1, -1},
    {"LPT3", -1, -1, -1, -1, 3, -1, -1, -1},
    {"LPT0", -1, -1, -1, -1, -1, -1, -1, -1},
    {"LPT4", -1, -1, -1, -1, -1, -1, -1, -1},
    {"LPT", -1, -1, -1, -1, -1, -1, -1, -1},
    {"IR", -1, -1, -1, -1, -1, 0, -1, -1},
    {"IR:", -1, -1, -1, -1, -1, 0, -1, -1},
    {"IR1", -1, -1, -1, -1, -1, -1, -1, -1},
    {"COM1", -1, -1, -1, -1, -1, -1, 1, -1},
    {"COM9:", -1, -1, -1, -1, -1, -1, 9, -1},
    {"COM0", -1, -1, -1, -1, -1, -1, -1, -1},
    {"COM10", -1, -1, -1, -1, -1, -1, -1, -1},
    {"TLVK1394_005", -1, -1, -1, -1, -1, -1, -1, 5},
    {"TLVK1394_127", -1, -1, -1, -1, -1, -1, -1, 127},
    {"TLVK1394_128", -1, -1, -1, -1, -1, -1, -1, -1},
    {"TLVK1394_005:", -1, -1, -1, -1, -1, -1, -1, -1},
    {"TLVK1394_12a", -1, -1, -1, -1, -1, -1, -1, -1},
    {"TLVK1394_12", -1, -1, -1, -1, -1, -1, -1, -1},
    {"", -1, -1, -1, -1, -1, -1, -1, -1},
};

TEST(PortNames, EveryParserOnEveryName) {
  for (const auto& c : kNameCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseUsbPortName(c.name), c.usb);
    EXPECT_EQ(ParseNetworkPortName(c.name), c.network);
    EXPECT_EQ(ParseMonitorUsbPortName(c.name), c.monitor);
    EXPECT_EQ(ParseQsMonitorUsbPortName(c.name), c.qsMonitor);
    EXPECT_EQ(ParseLptPortName(c.name), c.lpt);
    EXPECT_EQ(ParseIrPortName(c.name), c.ir);
    EXPECT_EQ(ParseComPortName(c.name), c.com);
    EXPECT_EQ(Parse1394PortName(c.name), c.ieee1394);

    // No name in the table is of both monitor kinds, so at most one of the two columns differs
    // from -1 and the order of the choice does not matter.
    int32_t anyMonitor = c.monitor != -1 ? c.monitor : c.qsMonitor;
    EXPECT_EQ(ParseAnyMonitorUsbPortName(c.name), anyMonitor);
    EXPECT_EQ(IsMonitorUsbPortName(c.name), anyMonitor != -1);
    // This function answers 0 for yes and -1 for no, unlike IsMonitorUsbPortName, so its result
    // cannot be used as a truth value.
    EXPECT_EQ(IsLocalUsbPortName(c.name), (c.usb != -1 || anyMonitor != -1) ? 0 : -1);
  }
}

TEST(PortNames, NullIsOfNoKind) {
  EXPECT_EQ(ParseUsbPortName(nullptr), -1);
  EXPECT_EQ(ParseNetworkPortName(nullptr), -1);
  EXPECT_EQ(ParseMonitorUsbPortName(nullptr), -1);
  EXPECT_EQ(ParseQsMonitorUsbPortName(nullptr), -1);
  EXPECT_EQ(ParseLptPortName(nullptr), -1);
  EXPECT_EQ(ParseIrPortName(nullptr), -1);
  EXPECT_EQ(ParseComPortName(nullptr), -1);
  EXPECT_EQ(Parse1394PortName(nullptr), -1);
  EXPECT_EQ(ParseAnyMonitorUsbPortName(nullptr), -1);
  EXPECT_FALSE(IsMonitorUsbPortName(nullptr));
  EXPECT_EQ(IsLocalUsbPortName(nullptr), -1);
}

// Bytes above 0x7F are negative when widened; the 16-bit sums must wrap the
// same way for every such name, so sweep all third characters of "USB00?".
TEST(PortNames, UsbNumberFollowsSixteenBitArithmeticForEveryByte) {
  // The sweep starts at 1 because a zero byte would end the name early.
  for (int byte = 1; byte < 256; ++byte) {
    char name[] = {'U', 'S', 'B', '0', '0', static_cast<char>(byte), '\0'};
    // The cast to signed char fixes the sign whatever plain char is on the platform. Byte 0x80
    // gives -128 - 48 = -176, which wraps to 65360 and is refused; '/' gives -1, wraps to 65535
    // and is refused too; 'A' gives 17 and is accepted.
    uint16_t value = static_cast<uint16_t>(static_cast<signed char>(byte) - '0');
    EXPECT_EQ(ParseUsbPortName(name), value <= 127 ? value : -1) << "byte " << byte;
  }
}

}  // namespace
