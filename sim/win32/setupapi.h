// The simulated device-setup library. Its functions are not part of the
// library's OS boundary (the library takes them with GetProcAddress from
// "SETUPAPI.DLL"), so they are declared here for the module table only.
#pragma once

#include "platform/win32.h"
#include "win32_errors.h"

namespace winsim {

// GUID_DEVINTERFACE_USBPRINT, the USB printer class driver's interface class.
extern const GUID kUsbPrintInterfaceClass;

HDEVINFO WINAPI SimSetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent,
                                        DWORD flags);
BOOL WINAPI SimSetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA device,
                                           const GUID* classGuid, DWORD index,
                                           PSP_DEVICE_INTERFACE_DATA interfaceData);
BOOL WINAPI SimSetupDiDestroyDeviceInfoList(HDEVINFO list);
HKEY WINAPI SimSetupDiOpenDeviceInterfaceRegKey(HDEVINFO list,
                                                PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                DWORD reserved, REGSAM access);
BOOL WINAPI SimSetupDiGetDeviceInterfaceDetailA(HDEVINFO list,
                                                PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                DWORD detailBytes, LPDWORD requiredBytes,
                                                PSP_DEVINFO_DATA device);

}  // namespace winsim
