// Generation 1 (win98): USB printers through the port monitor peers
// vidirav.dll and ViRuzEza.dll, loaded by the library from Wine's system
// directory. The case loads the same module itself to reach its printers.
#include <cstring>
#include <string>

#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

// The test controls of a monitor peer (monitor_peer.cpp).
class MonitorPeer {
 public:
  // Windows keeps one module per file and process, so loading by the full system path yields the
  // instance the library talks to, whichever side loads it first. The controls fetched below
  // therefore act on the very peer under test.
  explicit MonitorPeer(const char* file)
      : module_(LoadLibraryA((wine_test::SystemDirectory() + "\\" + file).c_str())) {
    attach_ = wine_test::ProcAddress<decltype(attach_)>(module_, "PeerAttach");
    detach_ = wine_test::ProcAddress<decltype(detach_)>(module_, "PeerDetach");
    refuse_ = wine_test::ProcAddress<decltype(refuse_)>(module_, "PeerRefuseDocuments");
    queue_ = wine_test::ProcAddress<decltype(queue_)>(module_, "PeerQueueReply");
    received_ = wine_test::ProcAddress<decltype(received_)>(module_, "PeerReceived");
    resets_ = wine_test::ProcAddress<decltype(resets_)>(module_, "PeerSoftResets");
    openPorts_ = wine_test::ProcAddress<decltype(openPorts_)>(module_, "PeerOpenPorts");
    engine_ = wine_test::ProcAddress<decltype(engine_)>(module_, "PeerSetEngine");
    field_ = wine_test::ProcAddress<decltype(field_)>(module_, "PeerSetField");
  }
  // Gives up only the reference taken by the constructor. The module stays mapped while the
  // library still holds its own.
  ~MonitorPeer() {
    if (module_ != nullptr)
      FreeLibrary(module_);
  }
  // Not copyable, since two owners of one module_ would free it twice.
  MonitorPeer(const MonitorPeer&) = delete;
  MonitorPeer& operator=(const MonitorPeer&) = delete;

  // Require this before using a control: the wrappers below call through their pointers without
  // checking them. The exported PeerOpenPorts stands in for the whole set.
  bool Loaded() const { return module_ != nullptr && openPorts_ != nullptr; }
  void Attach(const char* port, const char* deviceId) { attach_(port, deviceId); }
  void Detach(const char* port) { detach_(port); }
  void RefuseDocuments(const char* port, bool refuse) { refuse_(port, refuse); }
  // The length goes along explicitly, so a queued reply may contain zero bytes.
  void QueueReply(const char* port, const std::string& bytes) {
    queue_(port, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  // Asks twice: the call with a null buffer and size 0 returns the length, which sizes the string
  // that the second call fills. After a write of "hello" the first call gives 5 and the second
  // copies 5 bytes.
  std::string Received(const char* port) {
    std::string bytes(received_(port, nullptr, 0), '\0');
    received_(port, reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    return bytes;
  }
  DWORD SoftResets(const char* port) { return resets_(port); }
  DWORD OpenPorts() { return openPorts_(); }
  bool SetEngine(const char* port, const char* engine) { return engine_(port, engine) != FALSE; }
  bool SetField(const char* port, const char* key, const char* value) {
    return field_(port, key, value) != FALSE;
  }

 private:
  HMODULE module_;
  // These pointers lead into module_, so none may be called once the destructor has released it.
  BOOL(WINAPI* attach_)(LPCSTR, LPCSTR) = nullptr;
  BOOL(WINAPI* detach_)(LPCSTR) = nullptr;
  BOOL(WINAPI* refuse_)(LPCSTR, BOOL) = nullptr;
  BOOL(WINAPI* queue_)(LPCSTR, const BYTE*, DWORD) = nullptr;
  DWORD(WINAPI* received_)(LPCSTR, BYTE*, DWORD) = nullptr;
  DWORD(WINAPI* resets_)(LPCSTR) = nullptr;
  DWORD(WINAPI* openPorts_)() = nullptr;
  BOOL(WINAPI* engine_)(LPCSTR, LPCSTR) = nullptr;
  BOOL(WINAPI* field_)(LPCSTR, LPCSTR, LPCSTR) = nullptr;
};

// A failure comes back as text, so it shows up as a mismatch in the caller's EXPECT_TEXT. The
// string is built from count and needs no terminating zero in the buffer.
std::string DeviceIdOf(PortHandle* handle) {
  uint8_t buffer[512];
  uint32_t count = 0;
  if (!puDeviceID(handle, buffer, sizeof buffer, &count))
    return "<failed>";
  return std::string(reinterpret_cast<char*>(buffer), count);
}

// The two IDs differ in MDL and DES, so a match also proves which monitor answered.
const char* const kVidiravId =
    "MFG:Talvo;CMD:ZUZA;MDL:Virtual Printer;CLS:PRINTER;DES:Virtual Printer;";
const char* const kViRuzEzaId =
    "MFG:Talvo;CMD:ZUZA;MDL:Virtual Printer QS;CLS:PRINTER;DES:Virtual Printer QS;";

}  // namespace

// Takes one handle through its whole life. The order matters, because the open port count is
// compared at each stage: 1 after the open, still 1 after the refresh, 0 after the close.
WINE_CASE(Usbprn01ThroughVidirav, wine_test::kGeneration1) {
  MonitorPeer peer("vidirav.dll");
  REQUIRE_TRUE(peer.Loaded());
  PortHandle* handle = puOpenPort("USBPRN01", 0);
  REQUIRE_TRUE(handle != nullptr);
  EXPECT_EQ(peer.OpenPorts(), 1);
  EXPECT_TEXT(DeviceIdOf(handle), kVidiravId);

  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle, reinterpret_cast<const uint8_t*>("hello"), 5, &count, 1000), 1);
  EXPECT_EQ(count, 5);
  EXPECT_TEXT(peer.Received("USBPRN01"), "hello");

  peer.QueueReply("USBPRN01", "answer");
  uint8_t buffer[64];
  EXPECT_EQ(puRead(handle, buffer, sizeof buffer, &count, 1000), 1);
  EXPECT_TEXT(std::string(reinterpret_cast<char*>(buffer), count), "answer");

  EXPECT_EQ(puGetStatus(handle, buffer, sizeof buffer, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(buffer[0], 0x18);

  // On a monitor port this call arrives at the peer as exactly one soft reset.
  EXPECT_EQ(puInputPrime(handle), 1);
  EXPECT_EQ(peer.SoftResets("USBPRN01"), 1);

  // A refresh closes and reopens the monitor's port.
  EXPECT_EQ(puRefreshPort(handle), 1);
  // A refresh that forgot to close the old port would show 2 here, and one that failed to reopen
  // it 0. Reading the ID afterwards proves that the same handle still works.
  EXPECT_EQ(peer.OpenPorts(), 1);
  EXPECT_TEXT(DeviceIdOf(handle), kVidiravId);

  EXPECT_EQ(puClose(handle), 1);
  EXPECT_EQ(peer.OpenPorts(), 0);
}

WINE_CASE(Qsusbprn07ThroughViRuzEzaOnly, wine_test::kGeneration1) {
  // Checked before the open as well: had the other monitor been loaded already, the check after
  // the open would say nothing about what this open did.
  REQUIRE_TRUE(GetModuleHandleA("vidirav.dll") == nullptr);
  MonitorPeer peer("ViRuzEza.dll");
  REQUIRE_TRUE(peer.Loaded());
  PortHandle* handle = puOpenPort("QSUSBPRN07", 0);
  REQUIRE_TRUE(handle != nullptr);
  EXPECT_TEXT(DeviceIdOf(handle), kViRuzEzaId);
  EXPECT_TRUE(GetModuleHandleA("vidirav.dll") == nullptr);  // never the other monitor
  puClose(handle);
  EXPECT_EQ(peer.OpenPorts(), 0);
}

// Two failures at different depths: USBPRN02 has no printer at all, while USBPRN01 opens and then
// has its document refused, which leaves a port to close.
WINE_CASE(MonitorOpenFailuresCloseTheirPort, wine_test::kGeneration1) {
  MonitorPeer peer("vidirav.dll");
  REQUIRE_TRUE(peer.Loaded());
  // Cleared first, so the code read afterwards must come from the call under test and not from an
  // earlier one.
  SetLastError(0);
  EXPECT_TRUE(puOpenPort("USBPRN02", 0) == nullptr);  // nothing attached there
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);

  peer.RefuseDocuments("USBPRN01", true);
  SetLastError(0);
  EXPECT_TRUE(puOpenPort("USBPRN01", 0) == nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(peer.OpenPorts(), 0);  // the port it opened was closed again
  // The refusal is a setting inside the peer, so it is taken back before the case ends.
  peer.RefuseDocuments("USBPRN01", false);
}

WINE_CASE(Generation1OffersNoVendorRequestsOrSerial, wine_test::kGeneration1) {
  MonitorPeer peer("vidirav.dll");
  PortHandle* handle = puOpenPort("USBPRN01", 0);
  REQUIRE_TRUE(handle != nullptr);
  uint8_t buffer[16];
  // A known fill makes any write by the refused request visible.
  std::memset(buffer, 0xA5, sizeof buffer);
  SetLastError(0);
  EXPECT_EQ(pulowSetVendorRequest(handle, buffer, sizeof buffer, 0x71, 0), 0);
  EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PLATFORM);
  EXPECT_EQ(buffer[0], 0xA5);  // the header is not written either
  char serial[16];
  uint32_t count = 0;
  SetLastError(0);
  EXPECT_EQ(puGetiSN(handle, serial, sizeof serial, &count), 0);
  EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PLATFORM);
  puClose(handle);
}

WINE_CASE(ZuzaStatusThroughBothMonitors, wine_test::kGeneration1) {
  struct Row {
    const char* monitor;
    const char* port;
  };
  const Row rows[] = {{"vidirav.dll", "USBPRN01"}, {"ViRuzEza.dll", "QSUSBPRN07"}};
  for (const Row& row : rows) {
    MonitorPeer peer(row.monitor);
    REQUIRE_TRUE(peer.Loaded());
    REQUIRE_TRUE(peer.SetEngine(row.port, "zuza"));
    // The value carries the port name, such as "MID-USBPRN01", so an answer from the wrong monitor
    // cannot pass.
    REQUIRE_TRUE(peer.SetField(row.port, "MID", (std::string("MID-") + row.port).c_str()));
    PortHandle* handle = puOpenPort(row.port, 0);
    REQUIRE_TRUE(handle != nullptr);
    char value[64];
    uint32_t length = 0;
    SetLastError(0);
    // EXPECT_EQ returns whether it held, so the note with the error code is written only on
    // failure.
    if (!EXPECT_EQ(pulowGetZUZA(handle, "MID", value, sizeof value, &length), 1))
      wine_test::Note(std::string(row.port) + ": error " + std::to_string(GetLastError()));
    EXPECT_TEXT(std::string(value, length), std::string("MID-") + row.port);
    // A field the printer does not have.
    EXPECT_EQ(pulowGetZUZA(handle, "XYZ", value, sizeof value, &length), 0);
    puClose(handle);
    // Switches the emulated engine off again, so the setting does not outlast this row.
    peer.SetEngine(row.port, "none");
  }
}
