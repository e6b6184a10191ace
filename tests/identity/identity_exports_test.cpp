// The identity exports and the command-set cache through a handle opened on
// a virtual USB printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/port_handle.h"
#include "identity/command_set_cache.h"
#include "printer/usb_printer.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu;

// Drives the exported identity queries and the cached command-set checks through a handle on a
// simulated USB printer whose device ID the tests rewrite between calls. SetUp attaches the
// printer, opens the port and then clears the records, so a test counts only the device-ID
// requests made after opening. The exported queries must follow the printer's present ID, while
// the cached checks keep their answer in the handle. Results are judged by return value, by last
// error, and by whether a deliberately outstanding write has been cleared away by a refresh.
constexpr DWORD kDeviceIdRequest = winsim::kUsbIoctlDeviceId;
// Preset for out-lengths: if it is still there after a call, the call did not write the length at
// all, not even as 0.
constexpr DWORD kUntouched = 0x5A5A5A5A;
constexpr const char* kPliPrinter = "MFG:Talvo;CMD:VKL,PLI;MDL:Quorl120;VER:2.10;CLS:PRINTER;";

class IdentityExportsTest : public tlmpu_test::SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
    printer_->SetDeviceId(kPliPrinter);
    handle_ = puOpenPort("USB001", 0);
    ASSERT_NE(handle_, nullptr) << "open failed with " << std::hex << GetLastError();
    printer_->ClearRecords();
  }
  // TearDown also runs when the ASSERT in SetUp fails, and then there is no handle to close.
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
    ExpectNothingLeftBehind();
  }

  uint32_t DeviceIdReads() const { return printer_->ControlRequests(kDeviceIdRequest); }

  // Leaves a write outstanding, which keeps the device file open until the
  // port is refreshed.
  void StartOutstandingWrite() {
    printer_->SetWriteTiming(winsim::IoTiming::Never());
    const uint8_t data[] = {0x1B, '@'};
    uint32_t count = 0;
    // A failed ASSERT leaves only this helper, and the calling test carries on. The three checks
    // establish the state that Refreshed() later looks for the end of: one open device file and a
    // write that timed out.
    ASSERT_EQ(puWrite(handle_, data, sizeof data, &count, 0), 0u);
    ASSERT_EQ(GetLastError(), PU_ERR_TIMEOUT);
    ASSERT_EQ(printer_->OpenFiles(), 1u);
  }
  // Tells something only after StartOutstandingWrite(), when one file is known to be open; without
  // that, the port could look refreshed although nothing refreshed it.
  bool Refreshed() const { return printer_->OpenFiles() == 0 && handle_->writePending == 0; }

  simprinter::UsbPrinter* printer_ = nullptr;
  PortHandle* handle_ = nullptr;
};

// withoutTable is expected for a null table and also for a real table with count 0; withTable is
// expected when all four caller rows are passed.
struct SearchCase {
  const char* what;
  const char* deviceId;
  uint32_t withoutTable;
  uint32_t withTable;
};

TEST_F(IdentityExportsTest, SearchPrinterDb) {
  // A usable caller row goes before the built-in one: Hb5 is 0x1 in the built-in table and 0x120
  // here. Custom7 exists only here and is still found for "custom7", as letter case does not
  // count.
  const PrinterDbEntry callers[] = {
      {"Quorl120", 0x80000000u, 0},  // never wins over the built-in row
      {"Hb5", 0x0120, 0},
      {"Custom7", 0x0008, 0},
      {"", 0, 0},
  };
  // The value in the ID must end where the name ends, so Quorl1200 is not taken for Quorl120. The
  // manufacturer decides before the model does: the last ID names a known model and still gives
  // 0x80000000.
  const SearchCase cases[] = {
      {"built-in model", kPliPrinter, 0x5, 0x5},
      {"caller row wins", "MFG:Talvo;MDL:Hb5;", 0x1, 0x120},
      {"model only the caller knows", "MFG:Talvo;MDL:custom7;", 0, 0x8},
      {"first of two case-folded rows", "MFG:Talvo;MDL:vantu24;", 0x1, 0x1},
      {"longer value beginning with a name", "MFG:Talvo;MDL:Quorl1200;", 0, 0},
      {"unknown model", "MFG:Talvo;MDL:Nomodel;", 0, 0},
      {"foreign printer", "MFG:Other;CMD:PLI;MDL:Quorl120;", 0x80000000u, 0x80000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    printer_->SetDeviceId(c.deviceId);
    EXPECT_EQ(puSearchPrinterDB(handle_, nullptr, 0), c.withoutTable);
    EXPECT_EQ(puSearchPrinterDB(handle_, callers, 4), c.withTable);
    EXPECT_EQ(puSearchPrinterDB(handle_, callers, 0), c.withoutTable) << "count 0";
  }
  // An unreadable ID gives the same 0x80000000 as a foreign printer, so only the last error tells
  // the two apart.
  printer_->FailControl(kDeviceIdRequest, ERROR_GEN_FAILURE);
  EXPECT_EQ(puSearchPrinterDB(handle_, callers, 4), 0x80000000u);
  EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_IO);
  EXPECT_EQ(puSearchPrinterDB(nullptr, nullptr, 0), 0x80000000u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
}

struct IsPliCase {
  const char* what;
  const char* deviceId;
  uint32_t result;
  DWORD lastError;  // thread's last error after the call; 0: whatever the transport left
};

TEST_F(IdentityExportsTest, IsPli) {
  // Three separate grounds give 1: PLI in CMD, IVECPLI in CMD, or bit 0x4 in the model's flags.
  // Hb3 is flagged 0x1, so its two rows are decided by the CMD field alone. The foreign printer
  // lists PLI and is still refused.
  const IsPliCase cases[] = {
      {"PLI listed", kPliPrinter, 1, 0},
      // The PLI test answered 0 before the IVECPLI test answered 1.
      {"IVECPLI listed", "MFG:Talvo;CMD:VKL,IVECPLI;MDL:Hb3;", 1, PU_ERR_COMMAND_SET_MISSING},
      {"model flag 0x4", "MFG:Talvo;CMD:VKL;MDL:Pelmo4;", 1, 0},
      {"model flag 0x4, no CMD field", "MFG:Talvo;MDL:Pelmo4;", 1, 0},
      {"neither", "MFG:Talvo;CMD:VKL,IVEC;MDL:Hb3;", 0, PU_ERR_COMMAND_SET_MISSING},
      {"foreign printer", "MFG:Other;CMD:PLI;", 0, PU_ERR_COMMAND_SET_MISSING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    printer_->SetDeviceId(c.deviceId);
    EXPECT_EQ(puIsPLI(handle_), c.result);
    if (c.lastError != 0) {
      EXPECT_EQ(GetLastError(), c.lastError);
    }
  }
  // After six answers the handle still holds both unknown values, so a cached check made later has
  // to read the ID for itself.
  EXPECT_EQ(handle_->commandSetClass, kCommandSetClassUnknown) << "the cache is not used";
  EXPECT_EQ(handle_->ivecSupport, kIvecSupportUnknown);
  printer_->FailControl(kDeviceIdRequest, ERROR_GEN_FAILURE);
  EXPECT_EQ(puIsPLI(handle_), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_IO);
  EXPECT_EQ(puIsPLI(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
}

using FieldQuery = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);

// puGetMDL and puGetVER share one signature, which lets a single loop run both. `value` is
// compared only when result is 1, but outLength is checked for failures too.
struct FieldQueryCase {
  const char* what;
  FieldQuery query;
  const char* deviceId;
  uint32_t outputSize;
  uint32_t result;
  const char* value;
  uint32_t outLength;
  DWORD error;  // the thread's and the handle's, on failure
};

TEST_F(IdentityExportsTest, ModelAndVersion) {
  // "Quorl120" has 8 characters and needs a ninth byte for its terminator: size 9 succeeds, while
  // size 8 fails yet still reports length 8. A version field that is absent or lacks its ';' is a
  // failed request; one that is present but empty is reported as a buffer too small, with length
  // 0.
  const FieldQueryCase cases[] = {
      {"model", puGetMDL, kPliPrinter, 32, 1, "Quorl120", 8, 0},
      {"model, one byte to spare", puGetMDL, kPliPrinter, 9, 1, "Quorl120", 8, 0},
      {"model, exact size", puGetMDL, kPliPrinter, 8, 0, "", 8, PU_ERR_BUFFER_TOO_SMALL},
      {"model in lower case", puGetMDL, "mfg:talvo;mdl:quorl120;", 32, 1, "quorl120", 8, 0},
      {"version", puGetVER, kPliPrinter, 32, 1, "2.10", 4, 0},
      {"version missing", puGetVER, "MFG:Talvo;MDL:Quorl120;", 32, 0, "", 0, PU_ERR_REQUEST_FAILED},
      {"version without ';'", puGetVER, "MFG:Talvo;MDL:Quorl120;VER:2.10", 32, 0, "", 0,
       PU_ERR_REQUEST_FAILED},
      {"version empty", puGetVER, "MFG:Talvo;VER:;MDL:Quorl120;", 32, 0, "", 0,
       PU_ERR_BUFFER_TOO_SMALL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    printer_->SetDeviceId(c.deviceId);
    // Gives each case an open file and a pending write, so that a refresh made by the query, or
    // its absence, can be seen.
    StartOutstandingWrite();
    char output[64];
    std::memset(output, 'Z', sizeof output);
    uint32_t outLength = kUntouched;

    EXPECT_EQ(c.query(handle_, output, c.outputSize, &outLength), c.result);
    EXPECT_EQ(outLength, c.outLength);
    if (c.result == 1) {
      EXPECT_STREQ(output, c.value);
      // The rest of the buffer must be zero, not just the terminator: for "2.10" in 32 bytes that
      // is indexes 4 to 31. Bytes left unwritten would still show the 'Z' fill.
      for (size_t i = std::strlen(c.value); i < c.outputSize; ++i)
        EXPECT_EQ(output[i], 0);
      EXPECT_FALSE(Refreshed());
      // A successful query leaves the write outstanding, so the test clears it itself; the next
      // case expects exactly one open file after starting its own.
      EXPECT_EQ(puRefreshPort(handle_), 1u);
    } else {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(handle_->lastError, c.error);
      EXPECT_TRUE(Refreshed()) << "the port is refreshed after a failure";
    }
    printer_->SetWriteTiming(winsim::IoTiming::AtOnce());
  }
}

TEST_F(IdentityExportsTest, ModelQueryFailures) {
  char output[16];
  uint32_t outLength = kUntouched;
  const struct {
    const char* what;
    PortHandle* handle;
    char* output;
    uint32_t size;
    uint32_t* outLength;
  } refusals[] = {
      {"no handle", nullptr, output, sizeof output, &outLength},
      {"no output", handle_, nullptr, sizeof output, &outLength},
      {"output size 0", handle_, output, 0, &outLength},
      {"no out-length", handle_, output, sizeof output, nullptr},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(puGetMDL(r.handle, r.output, r.size, r.outLength), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(puGetVER(r.handle, r.output, r.size, r.outLength), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  }
  // Refused calls leave the out-length alone even where the pointer was good, unlike the failed
  // read below, which sets it to 0.
  EXPECT_EQ(outLength, kUntouched);
  EXPECT_EQ(DeviceIdReads(), 0u);

  // The read's own failure is the one reported, after the refresh.
  StartOutstandingWrite();
  printer_->FailControl(kDeviceIdRequest, ERROR_GEN_FAILURE);
  EXPECT_EQ(puGetMDL(handle_, output, sizeof output, &outLength), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_IO);
  EXPECT_EQ(outLength, 0u);
  EXPECT_TRUE(Refreshed());
}

TEST_F(IdentityExportsTest, CommandSetCacheReadsTheDeviceIdOnce) {
  // The first call reads the ID and fills both cached fields; the next two answer from the handle,
  // hence one read for three calls.
  printer_->SetDeviceId("MFG:Talvo;CMD:VKL,IVECPLI,IVEC;MDL:Hb3;");
  EXPECT_EQ(IsIvec(handle_, nullptr), 1u);
  EXPECT_EQ(IsIvecPli(handle_, nullptr), 1u);
  EXPECT_EQ(IsPliCapable(handle_, nullptr, false), 1u);
  EXPECT_EQ(DeviceIdReads(), 1u);

  // The cache survives a refresh and a printer that now says otherwise.
  EXPECT_EQ(puRefreshPort(handle_), 1u);
  // This CMD field lists neither PLI nor IVEC, so a PLI result after reclassification can only
  // come from Pelmo4's model flag 0x4.
  printer_->SetDeviceId("MFG:Talvo;CMD:VKL;MDL:Pelmo4;");
  EXPECT_EQ(IsIvec(handle_, nullptr), 1u);
  EXPECT_EQ(DeviceIdReads(), 1u);

  // Reclassification reads again, with the model table consulted.
  EXPECT_EQ(IsPliCapable(handle_, nullptr, true), 1u);
  EXPECT_EQ(DeviceIdReads(), 2u);
  EXPECT_EQ(handle_->commandSetClass, kCommandSetClassPli);
  // Reclassification replaced the IVEC answer along with the class: it was 1 before and is 0 now,
  // without a third read.
  EXPECT_EQ(IsIvec(handle_, nullptr), 0u);
  EXPECT_EQ(IsIvecPli(handle_, nullptr), 0u);
  EXPECT_EQ(DeviceIdReads(), 2u);
}

TEST_F(IdentityExportsTest, UnreadableDeviceIdIsTriedAgain) {
  printer_->FailControl(kDeviceIdRequest, ERROR_GEN_FAILURE);
  EXPECT_EQ(IsIvec(handle_, nullptr), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_DEVICE_IO);
  // A failed read must not be remembered as "no". Both fields stay unknown, so the next call asks
  // the printer again, and the failed request counts as the first of the two reads.
  EXPECT_EQ(handle_->commandSetClass, kCommandSetClassUnknown);
  EXPECT_EQ(handle_->ivecSupport, kIvecSupportUnknown);

  printer_->FailControl(kDeviceIdRequest, 0);
  printer_->SetDeviceId("MFG:Talvo;CMD:IVEC;");
  EXPECT_EQ(IsIvec(handle_, nullptr), 1u);
  EXPECT_EQ(DeviceIdReads(), 2u);
}

}  // namespace
