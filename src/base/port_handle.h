// The port handle: one zero-filled heap record per open port, handed to
// callers as an opaque pointer and passed back to every export.
//
// Field order and widths are those of the 32-bit record that other
// components of the driver package have always been given; the 32-bit
// Windows build checks the layout (tests/platform/handle_layout_check.cpp).
// Elsewhere pointers take the host's width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/monitor_function_table.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {

constexpr uint32_t kPortHandleSignature = 0x564B5055;  // "UPKV" in memory order
constexpr size_t kCommandBufferSize = 4096;
constexpr size_t kWriteStagingSize = 4096;
constexpr size_t kResponseBufferSize = 65536;
constexpr size_t kJobIdSize = 16;

struct NetworkBinding;

}  // namespace tlmpu

// Global, to match the C tag callers see in the public header.
struct PortHandle {
  uint32_t signature;          // kPortHandleSignature
  uint32_t version;            // PU_MODULE_VERSION
  void* printerInfo;           // spooler level-2 block when opened by printer name; owned
  HANDLE transportHandle;      // USB device file (INVALID_HANDLE_VALUE when closed) or network port
  HANDLE portTableMapping;     // shared port table while a USB port is locked
  int32_t platformGeneration;  // PU_PLATFORM_9X, _2000 or _XP
  char* portName;              // heap copy; owned
  uint32_t openFlags;          // PU_OPEN_* of the open call
  uint32_t lastError;          // the handle's last error code
  uint8_t commandBuffer[tlmpu::kCommandBufferSize];  // ZUZA and VKL frames
  HANDLE portMutex;                                  // the port's named mutex while locked
  HMODULE setupApiModule;                            // "SETUPAPI.DLL" (generations 2 and 4)
  SetupDiGetClassDevsAFn setupDiGetClassDevs;
  SetupDiEnumDeviceInterfacesFn setupDiEnumDeviceInterfaces;
  SetupDiDestroyDeviceInfoListFn setupDiDestroyDeviceInfoList;
  SetupDiOpenDeviceInterfaceRegKeyFn setupDiOpenDeviceInterfaceRegKey;
  SetupDiGetDeviceInterfaceDetailAFn setupDiGetDeviceInterfaceDetail;
  HMODULE kernelModule;  // "KERNEL32.DLL" (generations 2 and 4)
  CancelIoFn cancelIo;
  tlmpu::MonitorFunctionTable monitor;  // filled by the port monitor
  HMODULE monitorModule;                // the loaded port monitor
  HANDLE monitorPort;                   // the monitor's open port, 0 when closed
  uint32_t writePending;                // 1 while an overlapped USB write is outstanding
  uint32_t pendingLength;               // length of that write
  OVERLAPPED writeOverlapped;  // its overlapped record; lives here so it may outlast the call
  HANDLE writeEvent;           // manual-reset event of USB writes
  char* devicePath;            // USB device interface path while the device file is open; owned
  uint8_t writeStaging[tlmpu::kWriteStagingSize];   // data of the outstanding USB write
  tlmpu::NetworkBinding* networkBinding;            // network port library binding; owned
  uint32_t firstClose;                              // USB close settle flag, 1 at creation
  char responseBuffer[tlmpu::kResponseBufferSize];  // IVEC request and response text
  char jobId[tlmpu::kJobIdSize];                    // IVEC job id, at most 15 characters
  uint32_t commandSetClass;                         // 0 unknown, 1 neither, 2 PLI, 3 IVECPLI
  uint32_t ivecSupport;                             // 0 unknown, 1 absent, 2 present
  uint32_t responseDirtyEnd;  // responseBuffer bytes written since its last fill (dirty_fill.h)
  // What the IVEC channel read past the last document, kept in
  // responseBuffer for the next read: where it begins and how long it is.
  uint32_t ivecHeldOffset;
  uint32_t ivecHeldLength;
  uint32_t ivecAfterDocument;  // 1: line ends and blanks read next still end the last document
  uint32_t ivecStartJobOwed;   // 1: a StartJob whose answer may still come
};

namespace tlmpu {

// Derives the platform generation from a version: 1 for the 95/98/Me family
// (major 4, platform 1), 2 for Windows 2000, 4 for XP and later; 0 for any
// other version (NT 4.0 among them).
int32_t DerivePlatformGeneration(uint32_t major, uint32_t minor, uint32_t platformId);

// Whether the name's kind can be opened on the handle's generation; 0 with
// PU_ERR_UNSUPPORTED_PORT (or PU_ERR_UNSUPPORTED_PLATFORM) in lastError.
uint32_t CheckPortKindForOpen(PortHandle* handle, const char* portName);

// Copies the name into portName; 0 with PU_ERR_NO_MEMORY in lastError.
uint32_t CopyPortName(PortHandle* handle, const char* portName);

// How a failure travels, the one way used throughout the library: an inner
// step stores its reason in the handle with StoreFailure and returns 0; the
// export it serves turns the stored reason into the thread's last error with
// ReportStoredError (CallBackend does it for every backend call). An export
// that fails before any step has run, or where no handle exists, uses
// FailWith. lastError is written through these three only (and
// frame/exchange_failure.h's FailAfterRefresh, which uses them).
//
// Each returns 0, so failures read `return StoreFailure(handle, code);`.

// Stores `code` in the handle (when there is one) and as the thread's last
// error.
uint32_t FailWith(PortHandle* handle, uint32_t code);
// Stores `code` in the handle only (a null handle is left alone).
uint32_t StoreFailure(PortHandle* handle, uint32_t code);
// Reports the handle's stored code as the thread's last error.
uint32_t ReportStoredError(PortHandle* handle);

}  // namespace tlmpu
