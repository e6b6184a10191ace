/*
 * Builds the export lists of two system modules, pairing each entry point's name with the function
 * that serves it. CancelIo is bound to the global function itself, the SetupDi names to
 * Sim-prefixed ones.
 */
#include "standard_modules.h"

#include "machine.h"
#include "machine.h"

namespace winsim {

void RegisterStandardModules() {
  RegisterModule("KERNEL32.DLL", {Export("CancelIo", &::CancelIo)});
  RegisterModule(
      "SETUPAPI.DLL",
      {Export("SetupDiGetClassDevsA", &SimSetupDiGetClassDevsA),
       Export("SetupDiEnumDeviceInterfaces", &SimSetupDiEnumDeviceInterfaces),
       Export("SetupDiDestroyDeviceInfoList", &SimSetupDiDestroyDeviceInfoList),
       Export("SetupDiOpenDeviceInterfaceRegKey", &SimSetupDiOpenDeviceInterfaceRegKey),
       Export("SetupDiGetDeviceInterfaceDetailA", &SimSetupDiGetDeviceInterfaceDetailA)});
}

}  // namespace winsim
