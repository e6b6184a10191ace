/*
 * tlmpu: port access library for the printer family's driver components.
 *
 * Every export returns a plain value. A failure is reported through the
 * thread's last error (GetLastError on Windows); when a handle exists the
 * code is also kept in the handle until the next failure.
 *
 * A PortHandle is used by one thread at a time. Different handles are kept
 * apart by the cross-process port lock: a port held by any handle, in any
 * process, is refused at once with PU_ERR_PORT_IN_USE.
 */
#ifndef TLMPU_TLMPU_H
#define TLMPU_TLMPU_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h> /* WCHAR_MAX */

#if defined(_WIN32) && !defined(_WIN64)
#define PU_CALL __stdcall
#else
#define PU_CALL
#endif

/* Off Windows the library is built with hidden visibility; what this header
 * declares is what it exports. */
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The per-open record. Callers only ever hold a pointer to it. */
typedef struct PortHandle PortHandle;

/* Value returned by puGetModuleVersion and kept in every handle. */
#define PU_MODULE_VERSION 342u

/* Error codes (thread last error and the handle's own last error). */
#define PU_ERR_PORT_IN_USE 0x20070001u
#define PU_ERR_PORT_NOT_IN_USE 0x20070002u
#define PU_ERR_LOCK_SETUP 0x20070003u
#define PU_ERR_MONITOR_IO 0x20070004u
#define PU_ERR_NO_MEMORY 0x20070005u
#define PU_ERR_UNSUPPORTED_PLATFORM 0x20070006u
#define PU_ERR_UNSUPPORTED_PORT 0x20070007u
#define PU_ERR_BIDI_DISABLED 0x20070008u
#define PU_ERR_PRINTER_OFFLINE 0x20070009u
#define PU_ERR_INVALID_ARGUMENT 0x2007000Au
#define PU_ERR_TIMEOUT 0x2007000Bu
#define PU_ERR_FAILED 0x2007000Cu
/* No code lies between PU_ERR_FAILED and PU_ERR_DEVICE_IO. */
#define PU_ERR_DEVICE_IO 0x2007000Eu
#define PU_ERR_DEVICE_OPEN 0x2007000Fu
#define PU_ERR_REQUEST_FAILED 0x20070010u
#define PU_ERR_BUFFER_TOO_SMALL 0x20070011u
#define PU_ERR_COMMAND_SET_MISSING 0x20070012u
#define PU_ERR_PRINTER_BUSY 0x20070013u
#define PU_ERR_PLI_DOC_STATE 0x20070014u
#define PU_ERR_PLI_STATUS_20 0x20070015u

/* Bits of the open functions' flags argument; other bits are kept but unused. */
#define PU_OPEN_NO_VENDOR_RESET 0x1u
#define PU_OPEN_SKIP_PRINTER_CHECKS 0x2u
#define PU_OPEN_ALLOW_NETWORK 0x4u
#define PU_OPEN_CHECK_STATUS 0x8u

/* Platform generations a handle can be of. */
#define PU_PLATFORM_9X 1
#define PU_PLATFORM_2000 2
#define PU_PLATFORM_XP 4

/* The record filled by DllGetVersion: five 32-bit fields. */
typedef struct PuDllVersionInfo {
  uint32_t size; /* must be at least 20 on entry */
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform;
} PuDllVersionInfo;

/* Results of DllGetVersion. */
#define PU_HRESULT_OK 0
#define PU_HRESULT_INVALID_ARG ((int32_t)0x80070057u)

/* A UTF-16 code unit: wchar_t where that is UTF-16 (on Windows), else the
 * language's own 16-bit character. */
#if WCHAR_MAX == 0xFFFF
typedef wchar_t PuWideChar;
#elif defined(__cplusplus)
typedef char16_t PuWideChar;
#else
typedef uint16_t PuWideChar; /* the char16_t of <uchar.h> */
#endif

/* Library lifecycle. */
PortHandle* PU_CALL puOpenPort(const char* portName, uint32_t flags);
/* Opens the port of a printer known to the print spooler by its name. */
PortHandle* PU_CALL puOpen(const char* printerName, uint32_t flags);
PortHandle* PU_CALL puOpenW(const PuWideChar* printerName, uint32_t flags);
uint32_t PU_CALL puClose(PortHandle* handle);
uint32_t PU_CALL puGetModuleVersion(void);
int32_t PU_CALL DllGetVersion(PuDllVersionInfo* info);

/* Transport operations. 1 on success, 0 on failure (reason in the thread's
 * last error). Counts are out-values; time-outs are milliseconds, 0 meaning
 * the transport's default. */
uint32_t PU_CALL puRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                        uint32_t timeout);
uint32_t PU_CALL puWrite(PortHandle* handle, const uint8_t* buffer, uint32_t length,
                         uint32_t* count, uint32_t timeout);
/* The IEEE 1284 device ID text, zero-terminated, without its length prefix. */
uint32_t PU_CALL puDeviceID(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t PU_CALL puGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t PU_CALL puInputPrime(PortHandle* handle);
/* Writes request and value into buffer[0..2] and sends the whole buffer. */
uint32_t PU_CALL pulowSetVendorRequest(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                       uint8_t request, uint16_t value);
uint32_t PU_CALL pulowGetVendorRequest(PortHandle* handle, uint32_t request, uint32_t value,
                                       uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t PU_CALL puRefreshPort(PortHandle* handle);
uint32_t PU_CALL puGetiSN(PortHandle* handle, char* buffer, uint32_t length, uint32_t* count);

/* One row of a printer database: a model name as the printer reports it in
 * its MDL field, the flags returned for it, and a word that is not read. A
 * row with an empty name ends a table. */
typedef struct PrinterDbEntry {
  const char* modelName;
  uint32_t flags;
  uint32_t reserved;
} PrinterDbEntry;

/* Model flag bit meaning the printer delivers PLI data. */
#define PU_MODEL_PLI 0x4u
/* Result of puSearchPrinterDB for foreign printers or an unreadable ID. */
#define PU_MODEL_UNKNOWN 0x80000000u

/* Printer identity. */
uint32_t PU_CALL puSearchPrinterDB(PortHandle* handle, const PrinterDbEntry* table, uint32_t count);
uint32_t PU_CALL puIsPLI(PortHandle* handle);
uint32_t PU_CALL puGetMDL(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);
uint32_t PU_CALL puGetVER(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);
/* The printer's MID value, asked with the ZUZA command "MID". */
uint32_t PU_CALL puGetMID(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);

/* The ZUZA status exchange. A command is short text such as "MID" or
 * "PLI"; the printer answers with a field of that name whose value is
 * copied to output (zero-filled over outputSize, the value and a zero) with
 * its length in outLength. Printers that announce IVEC get the request
 * inside an IVEC job. After any failure the port has been refreshed; a
 * value that is empty or does not fit fails with PU_ERR_BUFFER_TOO_SMALL
 * and its length in outLength (an IVEC printer reports
 * PU_ERR_REQUEST_FAILED then, with the same outLength). */
uint32_t PU_CALL pulowSendZUZA(PortHandle* handle, const char* command);
uint32_t PU_CALL pulowGetZUZALong(PortHandle* handle, const char* command, char* output,
                                  uint32_t outputSize, uint32_t* outLength);
uint32_t PU_CALL pulowGetZUZA(PortHandle* handle, const char* command, char* output,
                              uint32_t outputSize, uint32_t* outLength);

/* Working ports: port names each followed by '\', the whole zero-terminated;
 * *count is the number of characters without the terminator. A name that
 * does not fit is left out; the buffer is untouched when nothing is listed.
 * pulowWorkingPort lists the USB ports with a printer attached,
 * pulowWorkingPort4VKNP the network ports of the print spooler. */
uint32_t PU_CALL pulowWorkingPort(char* buffer, uint32_t size, uint32_t* count);
uint32_t PU_CALL pulowWorkingPort4VKNP(char* buffer, uint32_t size, uint32_t* count);

/* VKL printer commands. Wraps the text in the VKL frame (23 bytes more than
 * the text, at most 4096 in all) and writes it; no reply is read. */
uint32_t PU_CALL pulowSendVKL(PortHandle* handle, const char* command);

/* PLI data: the data characters of the printer's "PLI" status field,
 * zero-terminated; outLength receives their count, or the size needed
 * (terminator included) with PU_ERR_BUFFER_TOO_SMALL. The Auto and Silent
 * forms first check that the printer supports PLI and is ready to deliver
 * it; Auto classifies the printer afresh, Silent uses the handle's cache. */
uint32_t PU_CALL puGetPLI(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);
uint32_t PU_CALL puGetPLIAuto(PortHandle* handle, char* output, uint32_t outputSize,
                              uint32_t* outLength);
uint32_t PU_CALL puGetPLISilent(PortHandle* handle, char* output, uint32_t outputSize,
                                uint32_t* outLength);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#endif /* TLMPU_TLMPU_H */
