// The port monitors "vidirav.dll" (ports "USBPRNnn") and "ViRuzEza.dll"
// (ports "QSUSBPRNnn") as real 32-bit DLLs: InitializeMonitorEx fills the
// 13-slot function table, and each port is a virtual printer of this module.
// Built once per monitor with MONITOR_PORT_PREFIX, MONITOR_DEFAULT_PORT and
// MONITOR_MODEL set.
//
// The Peer* exports let a test program that loaded the same module
// configure its printers and see what reached them.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/monitor_function_table.h"
#include "wine_peers/printer_set.h"

namespace {

wine_peers::PrinterSet& Printers() {
  static wine_peers::PrinterSet printers;
  return printers;
}

struct MonitorPort {
  std::string name;
  bool documentStarted = false;
};

LONG openPorts = 0;

const std::string kDefaultDeviceId = std::string("MFG:Talvo;CMD:ZUZA;MDL:") + MONITOR_MODEL +
                                     ";CLS:PRINTER;DES:" + MONITOR_MODEL + ";";

bool HasPrefix(const char* name) {
  return name != nullptr &&
         std::strncmp(name, MONITOR_PORT_PREFIX, std::strlen(MONITOR_PORT_PREFIX)) == 0;
}

wine_peers::PeerPrinter* PrinterOf(HANDLE port) {
  if (port == nullptr)
    return nullptr;
  return Printers().Find(static_cast<MonitorPort*>(port)->name);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL WINAPI OpenPort(LPSTR name, HANDLE* port) {
  if (!HasPrefix(name) || port == nullptr || Printers().Find(name) == nullptr)
    return Fail(ERROR_FILE_NOT_FOUND);
  *port = new MonitorPort{name};
  InterlockedIncrement(&openPorts);
  return TRUE;
}

BOOL WINAPI StartDocPort(HANDLE port, LPSTR, DWORD, DWORD level, LPBYTE docInfo) {
  wine_peers::PeerPrinter* printer = PrinterOf(port);
  if (printer == nullptr || level < 1 || docInfo == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  if (printer->refusesDocuments)
    return Fail(ERROR_NOT_READY);
  static_cast<MonitorPort*>(port)->documentStarted = true;
  return TRUE;
}

BOOL WINAPI WritePort(HANDLE port, LPBYTE data, DWORD length, LPDWORD written) {
  wine_peers::PeerPrinter* printer = PrinterOf(port);
  if (printer == nullptr || written == nullptr || !static_cast<MonitorPort*>(port)->documentStarted)
    return Fail(ERROR_INVALID_HANDLE);
  printer->core.TakeWrite(data, length);
  *written = length;
  return TRUE;
}

BOOL WINAPI ReadPort(HANDLE port, LPBYTE buffer, DWORD length, LPDWORD read) {
  wine_peers::PeerPrinter* printer = PrinterOf(port);
  if (printer == nullptr || read == nullptr)
    return Fail(ERROR_INVALID_HANDLE);
  *read = 0;
  if (printer->core.ReadReady())
    *read = static_cast<DWORD>(printer->core.DeliverRead(buffer, length));
  return TRUE;
}

BOOL WINAPI EndDocPort(HANDLE port) {
  if (port == nullptr)
    return Fail(ERROR_INVALID_HANDLE);
  static_cast<MonitorPort*>(port)->documentStarted = false;
  return TRUE;
}

BOOL WINAPI ClosePort(HANDLE port) {
  if (port == nullptr)
    return Fail(ERROR_INVALID_HANDLE);
  delete static_cast<MonitorPort*>(port);
  InterlockedDecrement(&openPorts);
  return TRUE;
}

BOOL WINAPI GetPrinterDataFromPort(HANDLE port, DWORD controlCode, LPWSTR, LPWSTR, DWORD,
                                   LPWSTR output, DWORD outputBytes, LPDWORD returned) {
  wine_peers::PeerPrinter* printer = PrinterOf(port);
  if (printer == nullptr || returned == nullptr)
    return Fail(ERROR_INVALID_HANDLE);
  *returned = 0;
  auto* out = reinterpret_cast<BYTE*>(output);
  switch (controlCode) {
    case tlmpu::kMonitorControlDeviceId: {  // the IEEE 1284 device ID, as text
      std::string id = printer->core.DeviceId();
      DWORD bytes = id.size() < outputBytes ? static_cast<DWORD>(id.size()) : outputBytes;
      if (out == nullptr && bytes > 0)
        return Fail(ERROR_INVALID_PARAMETER);
      std::memcpy(out, id.data(), bytes);
      *returned = bytes;
      return TRUE;
    }
    case tlmpu::kMonitorControlStatus: {  // the port status bytes
      simprinter::Bytes status = printer->core.Status();
      if (out == nullptr || outputBytes < status.size())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(out, status.data(), status.size());
      *returned = static_cast<DWORD>(status.size());
      return TRUE;
    }
    case tlmpu::kMonitorControlReset:
      printer->core.TakeSoftReset();
      return TRUE;
    default:
      return Fail(ERROR_INVALID_FUNCTION);
  }
}

BOOL WINAPI Unused() {
  return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}

}  // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI InitializeMonitorEx(LPSTR, tlmpu::MonitorFunctionTable* table) {
  if (table == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  // Slots the library never calls still hold something, as a real monitor's do.
  for (void*& slot : table->slot)
    slot = reinterpret_cast<void*>(&Unused);
  table->slot[tlmpu::kMonitorOpenPort] = reinterpret_cast<void*>(&OpenPort);
  table->slot[tlmpu::kMonitorStartDocPort] = reinterpret_cast<void*>(&StartDocPort);
  table->slot[tlmpu::kMonitorWritePort] = reinterpret_cast<void*>(&WritePort);
  table->slot[tlmpu::kMonitorReadPort] = reinterpret_cast<void*>(&ReadPort);
  table->slot[tlmpu::kMonitorEndDocPort] = reinterpret_cast<void*>(&EndDocPort);
  table->slot[tlmpu::kMonitorClosePort] = reinterpret_cast<void*>(&ClosePort);
  table->slot[tlmpu::kMonitorGetPrinterDataFromPort] =
      reinterpret_cast<void*>(&GetPrinterDataFromPort);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI PeerAttach(LPCSTR port, LPCSTR deviceId) {
  Printers().Attach(port, deviceId != nullptr ? deviceId : kDefaultDeviceId);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI PeerDetach(LPCSTR port) {
  Printers().Detach(port);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI PeerRefuseDocuments(LPCSTR port, BOOL refuse) {
  wine_peers::PeerPrinter* printer = Printers().Find(port);
  if (printer == nullptr)
    return FALSE;
  printer->refusesDocuments = refuse != FALSE;
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI PeerQueueReply(LPCSTR port, const BYTE* data, DWORD length) {
  wine_peers::PeerPrinter* printer = Printers().Find(port);
  if (printer == nullptr)
    return FALSE;
  printer->core.QueueReply(simprinter::Bytes(data, data + length));
  return TRUE;
}

// Every byte written to the port's printer; copies at most `size` of them
// and returns how many there are.
__declspec(dllexport) DWORD WINAPI PeerReceived(LPCSTR port, BYTE* buffer, DWORD size) {
  wine_peers::PeerPrinter* printer = Printers().Find(port);
  if (printer == nullptr)
    return 0;
  simprinter::Bytes received = printer->core.Received();
  std::memcpy(buffer, received.data(), received.size() < size ? received.size() : size);
  return static_cast<DWORD>(received.size());
}

__declspec(dllexport) DWORD WINAPI PeerSoftResets(LPCSTR port) {
  wine_peers::PeerPrinter* printer = Printers().Find(port);
  return printer != nullptr ? printer->core.SoftResets() : 0;
}

// "zuza", "ivec" or "none": the protocol engine of the port's printer.
__declspec(dllexport) BOOL WINAPI PeerSetEngine(LPCSTR port, LPCSTR engine) {
  wine_peers::PeerPrinter* printer = Printers().Find(port);
  return printer != nullptr && printer->SetEngine(engine);
}

__declspec(dllexport) BOOL WINAPI PeerSetField(LPCSTR port, LPCSTR key, LPCSTR value) {
  wine_peers::PeerPrinter* printer = Printers().Find(port);
  return printer != nullptr && printer->SetField(key, value);
}

// Ports opened and not yet closed, over all printers of this module.
__declspec(dllexport) DWORD WINAPI PeerOpenPorts(void) {
  return static_cast<DWORD>(openPorts);
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Printers().Attach(MONITOR_DEFAULT_PORT, kDefaultDeviceId);
    // The printer at the default port answers the status query's MID, as
    // every printer of the family does.
    wine_peers::PeerPrinter* printer = Printers().Find(MONITOR_DEFAULT_PORT);
    printer->SetEngine("zuza");
    printer->SetField("MID", MONITOR_MODEL);
  }
  return TRUE;
}
