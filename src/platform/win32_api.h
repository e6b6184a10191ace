// Win32 functions the library calls, declared for builds that are not on
// Windows. Each has the documented signature; sim/win32 gives the behaviour,
// and where it must choose one the choice is stated at its definition.
#pragma once

#include "platform/win32_types.h"

extern "C" {

// Thread last error.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);

// Version.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

// Heap.
HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes);
// Returns null on success and the block itself on failure, the reverse of the BOOL calls.
HGLOBAL WINAPI GlobalFree(HGLOBAL block);

// Modules.
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
// The result must be cast to the entry's exact signature before it is called; null means the name
// was not found.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// Once the last reference is gone, pointers obtained from the module must not be called.
BOOL WINAPI FreeLibrary(HMODULE module);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

// Time.
void WINAPI Sleep(DWORD milliseconds);
// Wraps to zero after about 49.7 days, so measure elapsed time by unsigned subtraction, not by
// comparing two readings.
DWORD WINAPI GetTickCount(void);

// Text.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, LPWSTR wide,
                               int wideChars);
LPSTR WINAPI CharUpperA(LPSTR text);
UINT WINAPI GetACP(void);
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);

// Kernel objects.
BOOL WINAPI CloseHandle(HANDLE object);
// Failure is null here, while CreateFileA reports it as INVALID_HANDLE_VALUE.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
// WAIT_ABANDONED on a mutex still gives the caller ownership, so it must be released as after
// WAIT_OBJECT_0.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
// If the name exists, the call still succeeds, sets ERROR_ALREADY_EXISTS and ignores initialOwner.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Only the owning thread can release the mutex, once for each successful wait.
BOOL WINAPI ReleaseMutex(HANDLE mutex);
HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                 DWORD sizeHigh, DWORD sizeLow, LPCSTR name);
HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
// A byte count of 0 maps from the offset to the end of the mapping.
LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                            size_t bytes);
BOOL WINAPI UnmapViewOfFile(LPCVOID view);

// Files and device I/O.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES attributes, DWORD disposition, DWORD flags,
                          HANDLE templateFile);
// An overlapped read may return FALSE with ERROR_IO_PENDING; the buffer and the OVERLAPPED must
// then stay valid until it completes.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputBytes,
                            LPVOID output, DWORD outputBytes, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped);
// Without waiting, an unfinished request yields FALSE and ERROR_IO_INCOMPLETE.
BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait);
// Cancels only requests issued by the calling thread; their completion must still be awaited
// before the buffers are released.
BOOL WINAPI CancelIo(HANDLE file);

// Registry.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataBytes);
// Registry calls return their error code directly instead of through GetLastError.
LSTATUS WINAPI RegCloseKey(HKEY key);

// Print spooler.
BOOL WINAPI OpenPrinterA(LPSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
BOOL WINAPI OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
// A first call with too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and gives the size to
// allocate.
BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD infoBytes,
                        LPDWORD neededBytes);
BOOL WINAPI ClosePrinter(HANDLE printer);
BOOL WINAPI EnumPortsA(LPSTR serverName, DWORD level, LPBYTE ports, DWORD portBytes,
                       LPDWORD neededBytes, LPDWORD returned);

}  // extern "C"
