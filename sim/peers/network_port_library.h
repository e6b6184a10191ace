// The network port library "TLMNPPM.DLL" as a module of the simulated
// system directory. It exports "InitializeVKNPAP", which returns its
// interface table (a size word, a word of its own and six entries), and
// "UninitializeVKNPAP".
//
// It serves the network ports attached to it, each with a virtual printer
// behind it. Every entry returns 0 for success or one of the library's own
// codes below. openPort of an unknown name answers kNetworkNoSuchPort, of a
// port that is open already kNetworkPortBusy. Through an open port,
// writePort hands the data to the printer (a write taken only in part
// reaches it together with the rest, written next), readPort takes its
// next reply (0 bytes when none is queued, as a network poll would),
// getDeviceId gives the device ID text cut to the buffer and resetPort
// soft-resets the printer. closePort takes the address of the variable that
// holds the port and clears it.
//
// The library can be built short (NetworkLibraryBuild) and each port can
// misbehave (NetworkPort). Every call into the library is logged.
// ResetMachine removes the module, the ports and the log: references from
// AttachNetworkPrinter are valid until then. All functions take the machine
// lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peers/peer_printer.h"
#include "win32/machine.h"

namespace simpeers {

inline constexpr const char* kNetworkLibraryFile = "TLMNPPM.DLL";

// The library's own result codes.
inline constexpr DWORD kNetworkNoSuchPort = 0xE0010002;
inline constexpr DWORD kNetworkPortBusy = 0xE0010003;
inline constexpr DWORD kNetworkBadHandle = 0xE0010006;
inline constexpr DWORD kNetworkBadParameter = 0xE0010057;
inline constexpr DWORD kNetworkPrinterFault =
    0xE001001F;  // the printer did not carry out a request

// Words of the interface table, by position.
enum NetworkWord : size_t {
  kWordSize = 0,
  kWordReserved = 1,
  kWordOpenPort = 2,
  kWordClosePort = 3,
  kWordWritePort = 4,
  kWordReadPort = 5,
  kWordGetDeviceId = 6,
  kWordResetPort = 7,
};
inline constexpr size_t kNetworkTableWords = 8;

// How the module is built; the default is the complete library.
struct NetworkLibraryBuild {
  bool exportsInitialize = true;    // "InitializeVKNPAP"
  bool exportsUninitialize = true;  // "UninitializeVKNPAP"
  bool returnsTable = true;         // InitializeVKNPAP returns its table, else null
  // The size word; by default the table's true size, eight words.
  std::optional<ULONG_PTR> sizeWord = std::nullopt;
  std::vector<size_t> missingWords = {};  // words (1 to 7) left null
};

// Installs the library's module in the system directory, or rebuilds it;
// attached ports stay.
void InstallNetworkLibrary(const NetworkLibraryBuild& build = {});

// The entries a test can make fail.
enum class NetworkCall { kOpenPort, kClosePort, kWritePort, kReadPort, kGetDeviceId, kResetPort };

class NetworkPort {
 public:
  explicit NetworkPort(std::string name);

  PortPrinter& Printer() { return *printer_; }
  const std::string& Name() const { return name_; }
  bool IsOpen() const;

  // `call` returns `result` (0: works again). A failing writePort takes
  // nothing.
  void Fail(NetworkCall call, DWORD result);
  // openPort returns 0 but leaves the port handle null.
  void OpenWithoutPort(bool on);
  // openPort returns 0 and does not write the caller's port handle at all.
  void OpenLeavingHandleUntouched(bool on);
  // getDeviceId copies `tail` after the device ID text, as far as the
  // buffer goes, and does not count it in what it returns.
  void DeviceIdTail(std::string tail);
  // Transfers and the device ID report `extra` bytes more than they moved.
  void OverReport(uint32_t extra);
  // Each writePort takes and reports at most `bytes` of its data (0: all),
  // as a library whose socket buffer is full does. The printer's rough
  // world (partialWritePercent) takes a random part of random writes.
  void TakeAtMost(uint32_t bytes);

 private:
  friend struct NetworkPortControls;
  std::string name_;
  std::unique_ptr<PortPrinter> printer_;
  std::map<NetworkCall, DWORD> failures_;
  bool openWithoutPort_ = false;
  bool openLeavingHandleUntouched_ = false;
  std::string deviceIdTail_;
  uint32_t overReport_ = 0;
  uint32_t takeAtMost_ = 0;
  // What a write took only in part, held until the rest is written: the
  // printer reads its input as a stream, so the pieces reach it as one.
  Bytes partialWrite_;
  size_t partialOwed_ = 0;
  const uint8_t* partialNext_ = nullptr;  // where in the caller's buffer the rest begins
  HANDLE openAs_ = nullptr;
};

// The port of that name with a printer behind it; attaching a name again
// returns the same port.
NetworkPort& AttachNetworkPrinter(const std::string& portName);

// The calls into the library, in order, for example "InitializeVKNPAP",
// "openPort TLVKNP_A options=0", "writePort TLVKNP_A 4096" or
// "UninitializeVKNPAP loaded=1" (the module's load count at that moment).
// Recorded while the machine's call log is on (winsim::EnableCallLog).
std::vector<std::string> NetworkLibraryCalls();
void ClearNetworkLibraryCalls();
// The argument of the last InitializeVKNPAP call.
HMODULE NetworkLibraryInitializeArgument();
// Successful InitializeVKNPAP calls not yet matched by UninitializeVKNPAP.
int NetworkLibraryInitializations();
size_t OpenNetworkPorts();

}  // namespace simpeers
