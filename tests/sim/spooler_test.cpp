// The simulated print spooler behaves as the library relies on Windows to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "win32/spooler.h"

namespace {

using tlmpu_test::SimMachineTest;
using winsim::SpoolerPrinter;

// Each test starts with one local printer on USB001, added through the simulator's own interface
// and then reached through the Win32 calls. Open and Fetch record a broken expectation and carry
// on, so a test that needs the handle or the bytes must check them itself. ReadEightBit chains
// both with a port listing. Handles belong to the test: most tests end by checking that the
// open-handle count is back to zero.
class SpoolerTest : public SimMachineTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, so that the printer is added to a machine the base class has
    // already prepared.
    SimMachineTest::SetUp();
    SpoolerPrinter printer;
    printer.name = "Talvo Kx450";
    printer.portName = "USB001";
    printer.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
    printer.comment = "front desk";
    winsim::AddSpoolerPrinter(printer);
  }

  // EXPECT rather than ASSERT, since ASSERT can only return from a void function. The caller owns
  // the handle and must pass it to ClosePrinter. The cast is there because OpenPrinterA takes a
  // non-const string.
  HANDLE Open(const char* name) {
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterA(const_cast<char*>(name), &printer, nullptr));
    return printer;
  }

  // The printer's level-2 block fetched the way the library fetches it.
  std::vector<BYTE> Fetch(HANDLE printer) {
    DWORD needed = 0;
    // Clearing the last error first means that the code checked below was set by this call and not
    // left by an earlier one.
    SetLastError(0);
    EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The filler is not zero, so a terminator or null pointer that the call failed to write does
    // not look as if it were there.
    std::vector<BYTE> block(needed, 0xEE);
    DWORD again = 0;
    EXPECT_TRUE(GetPrinterA(printer, 2, block.data(), needed, &again));
    EXPECT_EQ(again, needed);
    // The record's string pointers point into this block, so the caller has to keep it alive while
    // using them. Returning the vector keeps its storage in place, and the pointers stay valid.
    return block;
  }

  // What the 8-bit calls give: the name and comment of the printer opened as
  // `name`, and the description of the spooler's only port.
  struct EightBitText {
    std::string name, comment, portDescription;
  };
  // Needs exactly one registered port: with none the size query below would succeed, and with two
  // the count would be wrong. The texts are copied into strings of their own because the blocks
  // they come from end with this function.
  EightBitText ReadEightBit(const char* name) {
    EightBitText text;
    HANDLE handle = Open(name);
    if (handle == nullptr)
      return text;
    std::vector<BYTE> block = Fetch(handle);
    PRINTER_INFO_2A info;
    // The record is copied out because the vector holds plain bytes, with no record object to
    // refer to. The copied pointers still lead into the block.
    std::memcpy(&info, block.data(), sizeof info);
    text.name = info.pPrinterName;
    text.comment = info.pComment;
    EXPECT_TRUE(ClosePrinter(handle));

    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
    std::vector<BYTE> ports(needed);
    // The size goes in by value and the same variable receives the result, which works because the
    // argument is copied before the call starts.
    EXPECT_TRUE(EnumPortsA(nullptr, 2, ports.data(), needed, &needed, &returned));
    EXPECT_EQ(returned, 1u);
    PORT_INFO_2A port;
    std::memcpy(&port, ports.data(), sizeof port);
    text.portDescription = port.pDescription;
    EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
    return text;
  }
};

TEST_F(SpoolerTest, LevelTwoBlockHoldsTheRecordThenItsStrings) {
  HANDLE printer = Open("Talvo Kx450");
  std::vector<BYTE> block = Fetch(printer);
  PRINTER_INFO_2A info;
  std::memcpy(&info, block.data(), sizeof info);
  // The strings may occupy the bytes from just behind the record up to the end of the block.
  const BYTE* begin = block.data() + sizeof info;
  const BYTE* end = block.data() + block.size();
  for (LPSTR text : {info.pPrinterName, info.pPortName, info.pDriverName, info.pComment}) {
    ASSERT_NE(text, nullptr);
    EXPECT_GE(reinterpret_cast<const BYTE*>(text), begin) << "strings follow the record";
    // The address tested is that of the terminator, so the whole string has to lie inside the
    // block and not just its first character.
    EXPECT_LT(reinterpret_cast<const BYTE*>(text) + std::strlen(text), end);
  }
  // Left out of the loop above, as a printer on the local machine has no server name and the field
  // is null.
  EXPECT_EQ(info.pServerName, nullptr);
  EXPECT_STREQ(info.pPrinterName, "Talvo Kx450");
  EXPECT_STREQ(info.pPortName, "USB001");
  EXPECT_STREQ(info.pComment, "front desk");
  EXPECT_EQ(info.Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  // The port name is the record's fourth field.
  LPSTR fourth;
  // Three pointers come before it, so the offset is 12 bytes with 4-byte pointers and 24 with
  // 8-byte ones. Comparing addresses and not text shows that it is the same field.
  std::memcpy(&fourth, block.data() + 3 * sizeof(LPSTR), sizeof fourth);
  EXPECT_EQ(fourth, info.pPortName);
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
}

TEST_F(SpoolerTest, ShortBuffersAndBadArgumentsFail) {
  HANDLE printer = Open("Talvo Kx450");
  DWORD needed = 0;
  ASSERT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
  std::vector<BYTE> block(needed, 0xEE);
  DWORD reported = 0;
  SetLastError(0);
  // One byte short is the closest size that must still be refused. The call reports the full size
  // again, so a caller can allocate and retry.
  EXPECT_FALSE(GetPrinterA(printer, 2, block.data(), needed - 1, &reported));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(reported, needed);
  EXPECT_EQ(block[0], 0xEE) << "nothing written to a short buffer";

  // The buffer is large enough here, which leaves the level as the only reason to fail.
  EXPECT_FALSE(GetPrinterA(printer, 1, block.data(), needed, &reported));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // A null buffer is accepted as a size query only with length zero; with a length it is an error
  // of its own.
  EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, needed, &reported));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_TRUE(ClosePrinter(printer));
  // The old handle value is used again on purpose: once closed, it has to be refused by both
  // calls.
  EXPECT_FALSE(GetPrinterA(printer, 2, block.data(), needed, &reported));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ClosePrinter(printer)) << "a handle closes once";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SpoolerTest, NamesAreFoundWithoutRegardToCaseInBothCallsAndTheCodePage) {
  SpoolerPrinter office;
  // The simulator takes names as UTF-8: C3 BC is U+00FC and E6 89 93 is U+6253, the two characters
  // the wide name below spells as escapes.
  office.name = "B\xC3\xBCro \xE6\x89\x93";  // "Büro " and a character beyond Latin-1
  office.portName = "USB002";
  winsim::AddSpoolerPrinter(office);

  HANDLE printer = nullptr;
  EXPECT_TRUE(OpenPrinterA(const_cast<char*>("talvo KX450"), &printer, nullptr));
  EXPECT_TRUE(ClosePrinter(printer));
  char16_t wide[] = u"TALVO kx450";
  EXPECT_TRUE(OpenPrinterW(wide, &printer, nullptr));
  EXPECT_TRUE(ClosePrinter(printer));

  char16_t officeWide[] = u"b\u00fcRO \u6253";
  // ASSERT, because Fetch and the copy after it need a real handle and a filled block.
  ASSERT_TRUE(OpenPrinterW(officeWide, &printer, nullptr));
  std::vector<BYTE> block = Fetch(printer);
  PRINTER_INFO_2A info;
  std::memcpy(&info, block.data(), sizeof info);
  // The code page has a byte for U+00FC, 0xFC, but none for U+6253, which becomes a question mark.
  EXPECT_STREQ(info.pPrinterName, "B\xFCro ?") << "8-bit text in the ANSI code page";
  EXPECT_STREQ(info.pPortName, "USB002");
  EXPECT_TRUE(ClosePrinter(printer));
  // The 8-bit name can only carry what the code page holds.
  SetLastError(0);
  // The question mark is taken literally and does not stand for the lost character, so this
  // printer opens by its wide name but not by the 8-bit name the spooler itself reported.
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("B\xFCro ?"), &printer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
}

// 8-bit text is in Windows-1252 (the default), as MultiByteToWideChar reads it: its own
// letters and signs in 0x80-0x9F, letters of either case found alike, '?'
// for what it cannot hold (U+0080 among them).
TEST_F(SpoolerTest, EightBitTextIsInTheMachinesCodePage) {
  SpoolerPrinter printer;
  printer.name = "Caf\xC3\xA9 \xE2\x82\xAC \xC5\xA0\xC5\x93";  // "Café € Šœ"
  printer.comment = "\xC2\x80";                                // U+0080: no byte of the code page
  printer.portName = "USB003";
  winsim::AddSpoolerPrinter(printer);
  // The fields are port name, monitor name and description. This is the one port that ReadEightBit
  // expects.
  winsim::AddSpoolerPort({"COM1:", "Local Port", "Port \xE2\x80\x94 serial"});  // an em dash

  EightBitText text = ReadEightBit("CAF\xC9 \x80 \x9A\x8C");  // upper é, lower š, upper œ
  // The stored spelling comes back, not the one used to open: 0xC9 found the printer, yet the name
  // holds 0xE9, and 0x9A comes back as 0x8A.
  EXPECT_EQ(text.name, "Caf\xE9 \x80 \x8A\x9C");
  EXPECT_EQ(text.comment, "?");
  EXPECT_EQ(text.portDescription, "Port \x97 serial");
}

// Under Windows-1251 the 8-bit calls read and give Cyrillic, its letters of
// either case are found alike, and a Latin-1 letter has no byte.
TEST_F(SpoolerTest, EightBitTextFollowsACyrillicCodePage) {
  // The conversions checked below depend on this setting, so the test stops if it is refused.
  ASSERT_TRUE(winsim::SetAnsiCodePage(winsim::kCodePageWindows1251));
  SpoolerPrinter printer;
  printer.name =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80 \xD0\x82";  // "Принтер Ђ"
  printer.comment = "caf\xC3\xA9";                                          // "café"
  printer.portName = "USB003";
  winsim::AddSpoolerPrinter(printer);
  winsim::AddSpoolerPort({"COM1:", "Local Port", "\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82 \xE2\x84\x96"});

  // The case pairs are not a fixed distance apart: the first letter is 0xEF here and 0xCF in the
  // stored name, 0x20 apart, while the last is 0x90 and 0x80. Folding by one offset would miss the
  // printer.
  EightBitText text = ReadEightBit("\xEF\xD0\xC8\xCD\xD2\xC5\xD0 \x90");  // "пРИНТЕР ђ"
  EXPECT_EQ(text.name, "\xCF\xF0\xE8\xED\xF2\xE5\xF0 \x80");
  EXPECT_EQ(text.comment, "caf?");
  EXPECT_EQ(text.portDescription, "\xCF\xEE\xF0\xF2 \xB9");  // "Порт №"
}

// The 95/98/Me family's spooler has 8-bit calls only: its OpenPrinterW is a
// stub that fails, whatever it is given.
TEST_F(SpoolerTest, TheNinetyFiveFamilyHasNoWideOpen) {
  winsim::SetVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
  char16_t wide[] = u"Talvo Kx450";
  // An arbitrary value other than null, so that a stub writing even a null handle would be
  // noticed.
  HANDLE untouched = reinterpret_cast<HANDLE>(0x5A5A);
  // A good name and a null one must give the same error, which shows that the call fails before it
  // looks at the name. The casts give both list elements one type.
  for (LPWSTR name : {static_cast<LPWSTR>(wide), static_cast<LPWSTR>(nullptr)}) {
    HANDLE printer = untouched;
    SetLastError(0);
    EXPECT_FALSE(OpenPrinterW(name, &printer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(printer, untouched);
  }
  HANDLE printer = Open("Talvo Kx450");
  EXPECT_TRUE(ClosePrinter(printer));
  // The major version is 4 in both settings, so it is the platform that decides whether the wide
  // call exists.
  winsim::SetVersion(4, 0, VER_PLATFORM_WIN32_NT, 1381);  // NT 4.0 has them
  EXPECT_TRUE(OpenPrinterW(wide, &printer, nullptr));
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
}

TEST_F(SpoolerTest, UnknownPrintersDoNotOpen) {
  HANDLE printer = nullptr;
  // Near misses: another last digit, no name, and a trailing space, which is not trimmed.
  for (const char* name : {"Talvo Kx451", "", "Talvo Kx450 "}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_FALSE(OpenPrinterA(const_cast<char*>(name), &printer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  }
  winsim::RemoveSpoolerPrinter("Talvo Kx450");
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Talvo Kx450"), &printer, nullptr));
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
}

TEST_F(SpoolerTest, EveryCallCanBeMadeToFail) {
  auto faultable = winsim::FaultableEntryPoints();
  for (const char* entry :
       {"OpenPrinterA", "OpenPrinterW", "GetPrinterA", "ClosePrinter", "EnumPortsA"}) {
    EXPECT_NE(std::find(faultable.begin(), faultable.end(), entry), faultable.end()) << entry;
  }
  winsim::AddSpoolerPort({"USB001"});
  HANDLE printer = nullptr;
  DWORD needed = 0, returned = 0;

  // The 1 stands for the next call. Without an error argument this entry point fails with
  // ERROR_ACCESS_DENIED; the wide call below is given its error explicitly.
  ASSERT_TRUE(winsim::FailNthCall("OpenPrinterA", 1));
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Talvo Kx450"), &printer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  char16_t wide[] = u"Talvo Kx450";
  ASSERT_TRUE(OpenPrinterW(wide, &printer, nullptr)) << "only the call named fails";
  ASSERT_TRUE(winsim::FailNthCall("OpenPrinterW", 1, ERROR_INVALID_PRINTER_NAME));
  HANDLE other = nullptr;
  EXPECT_FALSE(OpenPrinterW(wide, &other, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));

  // The size query works, the fetch fails.
  ASSERT_TRUE(winsim::FailNthCall("GetPrinterA", 2));
  // The fault is armed for the second call, so this size query passes untouched and the fetch
  // after it is the one that fails.
  EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> block(needed);
  EXPECT_FALSE(GetPrinterA(printer, 2, block.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

  ASSERT_TRUE(winsim::FailNthCall("ClosePrinter", 1));
  EXPECT_FALSE(ClosePrinter(printer));
  EXPECT_EQ(winsim::OpenPrinterHandles(), 1u) << "a failed close leaves the handle open";

  ASSERT_TRUE(winsim::FailNthCall("EnumPortsA", 1, ERROR_INVALID_PARAMETER));
  // With a port registered, an ordinary size query would give ERROR_INSUFFICIENT_BUFFER, so the
  // code checked next can only come from the fault.
  EXPECT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Each fault above was used up by the call it was set for, which is why the same handle can now
  // be closed normally.
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
}

TEST_F(SpoolerTest, OpenFaultsCanPickOnePrinterByName) {
  SpoolerPrinter other;
  other.name = "Talvo Kx100";
  other.portName = "USB002";
  winsim::AddSpoolerPrinter(other);
  winsim::FaultPlan plan;
  plan.argument = "Talvo Kx450";
  // A persistent fault stays armed after firing, so the next open succeeds because its name
  // differs and not because the fault is spent.
  plan.persist = true;
  ASSERT_TRUE(winsim::FailCall("OpenPrinterA", plan));
  HANDLE printer = nullptr;
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Talvo Kx450"), &printer, nullptr));
  EXPECT_TRUE(OpenPrinterA(const_cast<char*>("Talvo Kx100"), &printer, nullptr));
  EXPECT_TRUE(ClosePrinter(printer));
  winsim::ClearFault("OpenPrinterA");
  // The count outlives ClearFault and leaves out the open of the other printer, which the fault
  // did not match.
  EXPECT_EQ(winsim::FaultsFired("OpenPrinterA"), 1u);
}

TEST_F(SpoolerTest, PortListAtLevelTwo) {
  winsim::AddSpoolerPort({"LPT1:", "Local Port", "Local Port", PORT_TYPE_WRITE | PORT_TYPE_READ});
  winsim::AddSpoolerPort({"USB001", "USB Monitor", "Virtual printer port for USB"});
  winsim::AddSpoolerPort({"TLVKNP_A", "Talvo Network Port", "Network port"});

  DWORD needed = 0, returned = 7;
  SetLastError(0);
  ASSERT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(returned, 0u);
  // Three records plus every string with its terminator. "LPT1:" takes 5 + 1 = 6 bytes and "Local
  // Port" 11, twice, giving 28; the USB port adds 48 and the network port 41, so the strings take
  // 117 bytes.
  EXPECT_EQ(needed, 3 * sizeof(PORT_INFO_2A) + (6 + 11 + 11) + (7 + 12 + 29) + (9 + 19 + 13));

  std::vector<BYTE> buffer(needed - 1);
  EXPECT_FALSE(EnumPortsA(nullptr, 2, buffer.data(), needed - 1, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Twice the size needed: a larger buffer is accepted, and the call still reports the exact size,
  // which the bounds below are measured against.
  buffer.assign(2 * needed, 0xEE);
  ASSERT_TRUE(EnumPortsA(nullptr, 2, buffer.data(), 2 * needed, &needed, &returned));
  ASSERT_EQ(returned, 3u);
  PORT_INFO_2A records[3];
  std::memcpy(records, buffer.data(), sizeof records);
  EXPECT_STREQ(records[0].pPortName, "LPT1:");
  EXPECT_EQ(records[0].fPortType, PORT_TYPE_WRITE | PORT_TYPE_READ);
  EXPECT_STREQ(records[1].pPortName, "USB001");
  EXPECT_STREQ(records[1].pMonitorName, "USB Monitor");
  EXPECT_STREQ(records[2].pPortName, "TLVKNP_A");
  EXPECT_STREQ(records[2].pDescription, "Network port");
  for (const auto& record : records) {
    // The earliest place for a string is behind the last record, as the records stand together at
    // the front.
    EXPECT_GE(reinterpret_cast<BYTE*>(record.pPortName), buffer.data() + sizeof records);
    EXPECT_LT(reinterpret_cast<BYTE*>(record.pDescription), buffer.data() + needed);
  }

  EXPECT_FALSE(EnumPortsA(nullptr, 1, buffer.data(), 2 * needed, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_FALSE(EnumPortsA(const_cast<char*>("\\\\server"), 2, buffer.data(), 2 * needed, &needed,
                          &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(SpoolerTest, EmptyPortListNeedsNothing) {
  DWORD needed = 99, returned = 99;
  // With no ports there is nothing to copy, so the size query itself succeeds. Callers cannot
  // count on a first call that fails.
  EXPECT_TRUE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(SpoolerTest, ResetForgetsPrintersPortsHandlesAndFaults) {
  // The handle is dropped on purpose, since the reset has to close it.
  Open("Talvo Kx450");
  winsim::AddSpoolerPort({"USB001"});
  winsim::FailEveryCall("EnumPortsA");
  winsim::ResetMachine();
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
  HANDLE printer = nullptr;
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Talvo Kx450"), &printer, nullptr));
  DWORD needed = 1, returned = 1;
  // Succeeds with a null buffer only if both the port and the fault are gone.
  EXPECT_TRUE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
}

}  // namespace
