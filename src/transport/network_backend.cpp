// The per-handle operations of network ports. Whatever the library answers,
// a failure is reported as PU_ERR_FAILED.
#include "transport/network_backend.h"

#include <algorithm>

#include "base/port_handle.h"
#include "transport/network_binding.h"
#include "transport/network_calls.h"

namespace tlmpu {
namespace {

constexpr uint32_t kLargestNetworkWrite = 4096;

// A library that reports more than it was given is believed only as far as
// the buffer goes.
uint32_t WithinAsked(DWORD reported, uint32_t asked) {
  // A report of 5000 bytes for 4096 asked gives 4096; a smaller report passes unchanged.
  return std::min<uint32_t>(reported, asked);
}

// Runs before the callers write to the count, so a null count pointer is turned away first. The
// minimum is 3 bytes for the device ID and 1 for reads and writes.
bool HaveBuffer(const void* buffer, uint32_t length, uint32_t minimum, const uint32_t* count) {
  return buffer != nullptr && length >= minimum && count != nullptr;
}

}  // namespace

uint32_t NetworkOpen(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (handle->networkBinding != nullptr)  // already open: a second binding would leak
    return StoreFailure(handle, PU_ERR_FAILED);
  NetworkBinding* binding = BindNetworkLibrary();
  if (binding == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  HANDLE port = nullptr;
  if (!CallNetworkOpenPort(binding, handle->portName, &port)) {
    // The handle does not hold the binding yet, so NetworkClose could not release it later; it has
    // to go here.
    UnbindNetworkLibrary(binding);
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  // Stored only once the port is open, so a failed open leaves both fields as they were and
  // NetworkOpen can be tried again.
  handle->networkBinding = binding;
  handle->transportHandle = port;
  return 1;
}

uint32_t NetworkClose(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  // The port goes first because closing it calls through the library's table, which is gone once
  // the library is unbound.
  if (handle->transportHandle != nullptr) {
    CallNetworkClosePort(handle->networkBinding, handle->transportHandle);  // failure ignored
    handle->transportHandle = nullptr;
  }
  if (handle->networkBinding != nullptr) {
    UnbindNetworkLibrary(handle->networkBinding);
    // A null binding lets NetworkOpen accept the handle again and leaves a second close nothing to
    // do.
    handle->networkBinding = nullptr;
  }
  return 1;
}

uint32_t NetworkDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (!HaveBuffer(buffer, length, 3, count))
    return StoreFailure(handle, PU_ERR_FAILED);
  *count = 0;
  DWORD returned = 0;
  // After NetworkClose the binding is null: the call is then refused, and the caller gets
  // PU_ERR_FAILED with a count of 0.
  if (!CallNetworkGetDeviceId(handle->networkBinding, handle->transportHandle, buffer, length,
                              &returned))
    return StoreFailure(handle, PU_ERR_FAILED);
  *count = WithinAsked(returned, length);
  return 1;
}

uint32_t NetworkRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (!HaveBuffer(buffer, length, 1, count))
    return StoreFailure(handle, PU_ERR_FAILED);
  *count = 0;
  DWORD read = 0;
  if (!CallNetworkReadPort(handle->networkBinding, handle->transportHandle, buffer, length, &read))
    return StoreFailure(handle, PU_ERR_FAILED);
  *count = WithinAsked(read, length);
  return 1;
}

uint32_t NetworkWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (!HaveBuffer(data, length, 1, count))
    return StoreFailure(handle, PU_ERR_FAILED);
  *count = 0;
  // A 10000-byte buffer is cut to 4096 here; the caller must go by the count and send the rest in
  // further calls.
  uint32_t chunk = std::min(length, kLargestNetworkWrite);
  DWORD written = 0;
  if (!CallNetworkWritePort(handle->networkBinding, handle->transportHandle, data, chunk, &written))
    return StoreFailure(handle, PU_ERR_FAILED);
  *count = WithinAsked(written, chunk);
  return 1;
}

uint32_t NetworkReset(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (!CallNetworkResetPort(handle->networkBinding, handle->transportHandle))
    return StoreFailure(handle, PU_ERR_FAILED);
  return 1;
}

}  // namespace tlmpu
