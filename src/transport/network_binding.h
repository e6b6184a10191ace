// Binding the network port library: loaded from the system directory, its
// entries taken and its interface table accepted, once per open network
// handle.
#pragma once

#include "transport/network_interface.h"

namespace tlmpu {

// A zero-filled heap record; the handle owns it from NetworkOpen to
// NetworkClose.
struct NetworkBinding {
  HMODULE module;
  NetworkPortInterface* portInterface;  // "interface" is a macro in some Windows headers
  InitializeVknpapFn initialize;
  UninitializeVknpapFn uninitialize;
};

// The library loaded and initialised with a table it can use, or null with
// nothing left loaded or initialised.
NetworkBinding* BindNetworkLibrary();

// Uninitialises and unloads the library and frees the record; returns what
// "UninitializeVKNPAP" returned (0 when it was not called). Null is ignored.
DWORD UnbindNetworkLibrary(NetworkBinding* binding);

}  // namespace tlmpu
