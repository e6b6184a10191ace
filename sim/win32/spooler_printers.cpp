// OpenPrinterA, OpenPrinterW, GetPrinterA and ClosePrinter of the simulated
// print spooler. A printer handle names its printer; every call looks the
// printer up again, so a replaced printer is seen at once. The 95/98/Me
// family's spooler has no wide calls: OpenPrinterW is a stub there.
//
// Choices where Windows leaves room: a null printer name (the local print
// server on Windows) is refused, as the server's handle is not simulated;
// GetPrinterA offers level 2 only and fails every other level with
// ERROR_INVALID_LEVEL.
#include <array>
#include <cstring>
#include <mutex>

#include "faults.h"
#include "sim_internal.h"
#include "spooler_state.h"

namespace winsim {
namespace {

const FaultableEntry kOpenPrinterA("OpenPrinterA", ERROR_ACCESS_DENIED);
const FaultableEntry kOpenPrinterW("OpenPrinterW", ERROR_ACCESS_DENIED);
const FaultableEntry kGetPrinterA("GetPrinterA", ERROR_NOT_ENOUGH_MEMORY);
const FaultableEntry kClosePrinter("ClosePrinter", ERROR_INVALID_HANDLE);

BOOL OpenByName(const FaultableEntry& entry, const std::u16string& name, LPHANDLE printer) {
  LogCall(entry.name(), Utf8FromWide(name));
  auto& spooler = Spooler();
  if (auto error = entry.Fault(Utf8FromWide(name)))
    return RefuseWith(*error);
  if (printer == nullptr) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  std::u16string key = FoldPrinterName(name);
  if (name.empty() || spooler.printers.count(key) == 0) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  uintptr_t handle = spooler.nextHandle;
  spooler.nextHandle += 8;  // never reused: a second close of a handle fails
  spooler.openPrinters[handle] = key;
  *printer = reinterpret_cast<HANDLE>(handle);
  return TRUE;
}

// The strings of the level-2 record in field order, as the 8-bit call gives them.
constexpr size_t kInfoTexts = 10;
std::array<std::string, kInfoTexts> InfoTexts(const StoredPrinter& p) {
  return {AnsiFromWide(p.name),
          AnsiFromWide(p.shareName),
          AnsiFromWide(p.portName),
          AnsiFromWide(p.driverName),
          AnsiFromWide(p.comment),
          AnsiFromWide(p.location),
          "",
          "WinPrint",
          "RAW",
          ""};
}

DWORD InfoSize(const std::array<std::string, kInfoTexts>& texts) {
  size_t size = sizeof(PRINTER_INFO_2A);
  for (const auto& text : texts)
    size += text.size() + 1;
  return static_cast<DWORD>(size);
}

// The block: the record, then its strings right after it in field order.
void WriteInfo(BYTE* block, const StoredPrinter& p,
               const std::array<std::string, kInfoTexts>& texts) {
  PRINTER_INFO_2A info;
  std::memset(&info, 0, sizeof info);
  LPSTR* fields[kInfoTexts] = {&info.pPrinterName, &info.pShareName,      &info.pPortName,
                               &info.pDriverName,  &info.pComment,        &info.pLocation,
                               &info.pSepFile,     &info.pPrintProcessor, &info.pDatatype,
                               &info.pParameters};
  size_t next = sizeof info;
  for (size_t i = 0; i < kInfoTexts; ++i) {
    *fields[i] = reinterpret_cast<LPSTR>(block + next);
    std::memcpy(block + next, texts[i].c_str(), texts[i].size() + 1);
    next += texts[i].size() + 1;
  }
  info.pServerName = nullptr;  // a local printer
  info.Attributes = p.attributes;
  info.Priority = 1;
  info.Status = p.status;
  std::memcpy(block, &info, sizeof info);
}

}  // namespace

}  // namespace winsim

using winsim::Spooler;

extern "C" BOOL WINAPI OpenPrinterA(LPSTR printerName, LPHANDLE printer,
                                    LPPRINTER_DEFAULTSA defaults) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  (void)defaults;
  if (printerName == nullptr) {
    winsim::LogCall("OpenPrinterA", "(null)");
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return winsim::OpenByName(winsim::kOpenPrinterA, winsim::WideFromAnsi(printerName), printer);
}

extern "C" BOOL WINAPI OpenPrinterW(LPWSTR printerName, LPHANDLE printer,
                                    LPPRINTER_DEFAULTSW defaults) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  (void)defaults;
  if (winsim::RunsWindows9x()) {  // a stub there, whatever it is given
    winsim::LogCall("OpenPrinterW", printerName ? winsim::Utf8FromWide(printerName) : "(null)");
    return winsim::RefuseWith(ERROR_CALL_NOT_IMPLEMENTED);
  }
  if (printerName == nullptr) {
    winsim::LogCall("OpenPrinterW", "(null)");
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return winsim::OpenByName(winsim::kOpenPrinterW, std::u16string(printerName), printer);
}

// The size query (no buffer, size 0) fails with ERROR_INSUFFICIENT_BUFFER
// and the size needed, as does any buffer that is too small.
extern "C" BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD infoBytes,
                                   LPDWORD neededBytes) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("GetPrinterA", std::to_string(level) + "," + std::to_string(infoBytes));
  auto& spooler = Spooler();
  if (auto error = winsim::kGetPrinterA.Fault())
    return winsim::RefuseWith(*error);
  auto open = spooler.openPrinters.find(reinterpret_cast<uintptr_t>(printer));
  if (open == spooler.openPrinters.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto found = spooler.printers.find(open->second);
  if (found == spooler.printers.end()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (neededBytes == nullptr) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  if (info == nullptr && infoBytes != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  auto texts = winsim::InfoTexts(found->second);
  DWORD needed = winsim::InfoSize(texts);
  *neededBytes = needed;
  if (infoBytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  winsim::WriteInfo(info, found->second, texts);
  return TRUE;
}

extern "C" BOOL WINAPI ClosePrinter(HANDLE printer) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("ClosePrinter", winsim::HexValue(reinterpret_cast<uintptr_t>(printer)));
  if (auto error = winsim::kClosePrinter.Fault())
    return winsim::RefuseWith(*error);
  if (Spooler().openPrinters.erase(reinterpret_cast<uintptr_t>(printer)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
