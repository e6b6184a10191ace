/*
 * Checks the arguments of each library call, makes it through the interface table of the binding,
 * and turns the library's result code into true or false. A non-zero code is left as the thread's
 * last error on the way. The binding must stay bound for as long as its port is in use.
 */
#include "transport/network_calls.h"

namespace tlmpu {
namespace {

constexpr DWORD kNoPortOptions = 0;

bool Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool Succeeded(DWORD result) {
  if (result == 0)
    return true;
  SetLastError(result);
  return false;
}

bool HaveTransfer(const NetworkBinding* binding, HANDLE port, const void* buffer, DWORD length,
                  const DWORD* count) {
  // A length of 0 counts like a missing buffer, so an empty transfer is refused and never reaches
  // the library.
  return binding != nullptr && port != nullptr && buffer != nullptr && length != 0 &&
         count != nullptr;
}

}  // namespace

bool CallNetworkOpenPort(const NetworkBinding* binding, LPCSTR portName, HANDLE* port) {
  if (binding == nullptr || port == nullptr)
    return Refuse();
  // The library writes to a local, so the caller's port stays untouched unless the open succeeds.
  HANDLE opened = nullptr;
  if (!Succeeded(binding->portInterface->openPort(&opened, portName, kNoPortOptions)))
    return false;
  if (opened == nullptr)
    return false;
  *port = opened;
  return true;
}

bool CallNetworkClosePort(const NetworkBinding* binding, HANDLE port) {
  if (binding == nullptr || port == nullptr)
    return Refuse();
  // closePort wants the address of a variable; whatever the library writes there stays in this
  // copy, and the caller clears its own handle, as NetworkClose does.
  HANDLE held = port;
  return Succeeded(binding->portInterface->closePort(&held));
}

bool CallNetworkWritePort(const NetworkBinding* binding, HANDLE port, const BYTE* data,
                          DWORD length, DWORD* written) {
  if (!HaveTransfer(binding, port, data, length, written))
    return Refuse();
  return Succeeded(binding->portInterface->writePort(port, data, length, written));
}

bool CallNetworkReadPort(const NetworkBinding* binding, HANDLE port, BYTE* buffer, DWORD length,
                         DWORD* read) {
  if (!HaveTransfer(binding, port, buffer, length, read))
    return Refuse();
  return Succeeded(binding->portInterface->readPort(port, buffer, length, read));
}

bool CallNetworkGetDeviceId(const NetworkBinding* binding, HANDLE port, BYTE* buffer, DWORD length,
                            DWORD* returned) {
  if (!HaveTransfer(binding, port, buffer, length, returned))
    return Refuse();
  return Succeeded(binding->portInterface->getDeviceId(port, buffer, length, returned));
}

bool CallNetworkResetPort(const NetworkBinding* binding, HANDLE port) {
  if (binding == nullptr || port == nullptr)
    return false;
  return Succeeded(binding->portInterface->resetPort(port));
}

}  // namespace tlmpu
