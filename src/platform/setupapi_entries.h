// Signatures of the SetupAPI entry points and of CancelIo as the library takes
// them with GetProcAddress: the library never links against the device-setup
// library, it loads it from the system directory at handle creation.
#pragma once

typedef HDEVINFO(WINAPI* SetupDiGetClassDevsAFn)(const GUID* classGuid, LPCSTR enumerator,
                                                 HWND parent, DWORD flags);
typedef BOOL(WINAPI* SetupDiEnumDeviceInterfacesFn)(HDEVINFO list, PSP_DEVINFO_DATA device,
                                                    const GUID* classGuid, DWORD index,
                                                    PSP_DEVICE_INTERFACE_DATA interfaceData);
typedef BOOL(WINAPI* SetupDiDestroyDeviceInfoListFn)(HDEVINFO list);
typedef HKEY(WINAPI* SetupDiOpenDeviceInterfaceRegKeyFn)(HDEVINFO list,
                                                         PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                         DWORD reserved, REGSAM access);
typedef BOOL(WINAPI* SetupDiGetDeviceInterfaceDetailAFn)(HDEVINFO list,
                                                         PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                         DWORD detailBytes, LPDWORD requiredBytes,
                                                         PSP_DEVINFO_DATA device);
typedef BOOL(WINAPI* CancelIoFn)(HANDLE file);
