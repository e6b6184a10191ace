// Data, device ID, status and reset through the monitor's open port.
#include <algorithm>

#include "transport/monitor_backend.h"
#include "transport/monitor_table.h"

namespace tlmpu {
namespace {

constexpr uint32_t kDeviceIdAskLimit = 4096;  // the monitor is asked for one byte less
constexpr uint32_t kWriteBudgetCapMs = 2000;
constexpr uint32_t kLongestBudgetedTimeoutMs = 15000;

// A monitor that reports more than it was asked for is believed only as far
// as the caller's buffer goes.
uint32_t WithinAsked(DWORD reported, uint32_t asked) {
  return std::min<uint32_t>(reported, asked);
}

BOOL AskPort(PortHandle* handle, DWORD controlCode, uint8_t* output, DWORD outputBytes,
             DWORD* returned) {
  auto getData =
      MonitorSlot<MonitorGetPrinterDataFromPortFn>(handle, kMonitorGetPrinterDataFromPort);
  return getData(handle->monitorPort, controlCode, nullptr, nullptr, 0,
                 reinterpret_cast<LPWSTR>(output), outputBytes, returned);
}

// Up to `asked` bytes of the answer to `controlCode`; the count is what the
// monitor returned, within what was asked.
uint32_t AskPortForBytes(PortHandle* handle, DWORD controlCode, uint8_t* buffer, uint32_t asked,
                         uint32_t* count) {
  DWORD returned = 0;
  if (!AskPort(handle, controlCode, buffer, asked, &returned)) {
    *count = 0;
    return StoreFailure(handle, PU_ERR_MONITOR_IO);
  }
  *count = WithinAsked(returned, asked);
  return 1;
}

bool PortOpen(const PortHandle* handle) {
  return handle->monitorPort != nullptr;
}

// The checks a transfer begins with, in their order: a handle (else the
// thread's last error), a buffer of at least `minimum` bytes and a count
// (PU_ERR_FAILED), an open port (`closedError`). 1 when all hold.
uint32_t CheckArguments(PortHandle* handle, const void* buffer, uint32_t length, uint32_t minimum,
                        const uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || length < minimum || count == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  return 1;
}

uint32_t CheckTransfer(PortHandle* handle, const void* buffer, uint32_t length, uint32_t minimum,
                       const uint32_t* count, uint32_t closedError) {
  if (!CheckArguments(handle, buffer, length, minimum, count))
    return 0;
  if (!PortOpen(handle))
    return StoreFailure(handle, closedError);
  return 1;
}

}  // namespace

uint32_t MonitorDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count) {
  if (!CheckTransfer(handle, buffer, length, 3, count, PU_ERR_MONITOR_IO))
    return 0;
  // One byte stays free for the terminator.
  uint32_t asked = std::min(length, kDeviceIdAskLimit) - 1;
  if (!AskPortForBytes(handle, kMonitorControlDeviceId, buffer, asked, count))
    return 0;
  buffer[*count] = 0;
  return 1;
}

uint32_t MonitorStatus(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count) {
  if (!CheckTransfer(handle, buffer, length, 1, count, PU_ERR_MONITOR_IO))
    return 0;
  return AskPortForBytes(handle, kMonitorControlStatus, buffer, length, count);
}

uint32_t MonitorReset(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (!PortOpen(handle))
    return StoreFailure(handle, PU_ERR_MONITOR_IO);
  DWORD returned = 0;
  if (!AskPort(handle, kMonitorControlReset, nullptr, 0, &returned))
    return StoreFailure(handle, PU_ERR_MONITOR_IO);
  return 1;
}

// The monitor has no read time-out of its own: `timeout` is not used.
uint32_t MonitorRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                     uint32_t timeout) {
  (void)timeout;
  if (!CheckTransfer(handle, buffer, length, 1, count, PU_ERR_MONITOR_IO))
    return 0;
  DWORD read = 0;
  auto readPort = MonitorSlot<MonitorReadPortFn>(handle, kMonitorReadPort);
  if (!readPort(handle->monitorPort, buffer, length, &read)) {
    *count = 0;
    return StoreFailure(handle, PU_ERR_MONITOR_IO);
  }
  *count = WithinAsked(read, length);
  return 1;
}

// A busy device answers ERROR_IO_DEVICE; the write is tried again at once
// until it goes through or the budget (the time-out, capped at 2000 ms for
// time-outs above 15000 ms) has passed. A budget of 0 tries once.
uint32_t MonitorWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                      uint32_t timeout) {
  if (!CheckArguments(handle, data, length, 1, count))
    return 0;
  *count = 0;  // also when the port is closed: nothing was written
  if (!PortOpen(handle))
    return StoreFailure(handle, PU_ERR_FAILED);
  uint32_t budget = timeout > kLongestBudgetedTimeoutMs ? kWriteBudgetCapMs : timeout;
  DWORD start = GetTickCount();
  auto writePort = MonitorSlot<MonitorWritePortFn>(handle, kMonitorWritePort);
  // The monitor's signature takes a mutable buffer; it only reads it.
  LPBYTE bytes = const_cast<LPBYTE>(data);
  DWORD written = 0;
  BOOL done = writePort(handle->monitorPort, bytes, length, &written);
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  while (!done && error == ERROR_IO_DEVICE && budget != 0 && GetTickCount() - start <= budget) {
    written = 0;
    done = writePort(handle->monitorPort, bytes, length, &written);
    error = done ? ERROR_SUCCESS : GetLastError();
  }
  *count = WithinAsked(written, length);
  if (done)
    return 1;
  return StoreFailure(handle, error == ERROR_IO_DEVICE ? PU_ERR_TIMEOUT : PU_ERR_FAILED);
}

}  // namespace tlmpu
