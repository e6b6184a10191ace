/**
 * @file tlmpu.h
 * @brief tlmpu: port access library for the printer family's driver
 * components. docs/API.md holds the same contracts as tables, with what a
 * caller should do about each error code; docs/GUIDE.md shows them in use.
 *
 * @par Results and errors
 * Every export returns a plain value. A failure returns 0 (null from the
 * open functions) and leaves a PU_ERR_* code in the thread's last error
 * (GetLastError on Windows); when a handle exists the code is also kept in
 * the handle until the next failure. The last error means something only
 * after a failure: a call that succeeds may leave any value there. A null
 * handle, buffer or count, or a buffer below an export's minimum size, is
 * refused with PU_ERR_INVALID_ARGUMENT before anything else happens. Output
 * buffers are zero-filled over their whole size, and counts set to 0, before
 * a transfer or a copy; text results are zero-terminated and their length
 * without the terminator is returned separately.
 *
 * @par Generations and port kinds
 * A handle is of one platform generation, derived from the system version at
 * open: PU_PLATFORM_9X (Windows 95/98/Me) serves port-monitor USB ports
 * "USBPRNnn" and "QSUSBPRNnn"; PU_PLATFORM_2000 and PU_PLATFORM_XP
 * (XP and later) serve USB class-driver ports "USBnnn" (000 to 127) and, when
 * opened with PU_OPEN_ALLOW_NETWORK, network ports "TLVKNP_name". Other
 * systems (Windows NT 4.0) have no generation: every open fails with
 * PU_ERR_UNSUPPORTED_PLATFORM. Below, "USB" means a class-driver port,
 * "monitor" a port-monitor port and "network" a network port.
 *
 * @par How long a call can block
 * The library never waits without a bound of its own except where a
 * transport gives none. The pieces the bounds below are made of:
 * - USB: each operation opens the device file, does its work and closes the
 *   file again with a 100 ms settle pause (skipped once after a write that
 *   had to be waited for). Device ID, status, reset and vendor requests wait
 *   for the class driver without a time limit. A read waits its time-out (0,
 *   or above 30000 ms, means 4000 ms) and a read that times out fails with
 *   PU_ERR_DEVICE_IO; a write waits its time-out (0, or above 15000 ms, means
 *   2000 ms) and then fails with PU_ERR_TIMEOUT.
 * - monitor: the port monitor's calls take what they take; a write retries a
 *   busy port for its time-out (2000 ms for one above 15000 ms, once for 0).
 * - network: the network port library's calls take what they take; it keeps
 *   its own time-outs and the time-out arguments are not used.
 * - The port lock (generations 2 and 4): taking and giving it back waits,
 *   without a time limit, for a library-wide guard that another process
 *   holds only while it takes or gives back a lock of its own.
 *
 * @par On failure: the port
 * The transport exports leave the port as the failure left it. The device
 * ID fields, the status queries, VKL and PLI data call puRefreshPort after a
 * failure (each export's comment says whether it does), so the next call
 * starts on a clean transport; what a refresh does depends on the port kind
 * (see puRefreshPort: nothing on a network port). The caller hears why the
 * call failed, not how the refresh went (one exception: see puGetPLI).
 *
 * @par Threads
 * The library starts no threads and takes no lock inside a process. A
 * PortHandle is used by one thread at a time: any thread may use it, one
 * call after another, but two calls on one handle must never overlap (its
 * buffers are reused by every exchange). Different handles may be used by
 * different threads at once. The exports without a handle (the version
 * queries and the working-port lists) may be called from any thread at any
 * time. Different handles are kept apart by the cross-process port lock: a
 * port held by any handle, in any process, is refused at once with
 * PU_ERR_PORT_IN_USE (generations 2 and 4; on generation 1 the port monitor
 * decides).
 */
#ifndef TLMPU_TLMPU_H
#define TLMPU_TLMPU_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h> /* WCHAR_MAX */

#include "tlmpu/version.h" /* generated from the project version */

/** The calling convention of every export: __stdcall on 32-bit Windows. */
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

/** The per-open record. Callers only ever hold a pointer to it. */
typedef struct PortHandle PortHandle;

/* PU_MODULE_VERSION, returned by puGetModuleVersion and kept in every
 * handle, comes from tlmpu/version.h. */

/* Error codes, left in the thread's last error (and the handle's own) by a
 * failed call. docs/API.md says what a caller should do about each. */
/** Another handle, in this or another process, holds the port's lock. */
#define PU_ERR_PORT_IN_USE 0x20070001u
/** A port lock given back that was not held; no export reports it. */
#define PU_ERR_PORT_NOT_IN_USE 0x20070002u
/** The port's lock objects cannot be set up. */
#define PU_ERR_LOCK_SETUP 0x20070003u
/** A port monitor read, status, device ID or reset call failed, or its port is closed. */
#define PU_ERR_MONITOR_IO 0x20070004u
/** A heap allocation failed. */
#define PU_ERR_NO_MEMORY 0x20070005u
/** The system is of no known generation, or the export is not offered on the handle's. */
#define PU_ERR_UNSUPPORTED_PLATFORM 0x20070006u
/** The open or the export does not serve this kind of port. */
#define PU_ERR_UNSUPPORTED_PORT 0x20070007u
/** The spooler printer's bidirectional support is off. */
#define PU_ERR_BIDI_DISABLED 0x20070008u
/** The spooler printer is set to work offline. */
#define PU_ERR_PRINTER_OFFLINE 0x20070009u
/** A required pointer is null, a buffer too small or a command too long. */
#define PU_ERR_INVALID_ARGUMENT 0x2007000Au
/** A write did not complete within its time-out. */
#define PU_ERR_TIMEOUT 0x2007000Bu
/** A system call or a transport step failed without a more specific code. */
#define PU_ERR_FAILED 0x2007000Cu
/* No code lies between PU_ERR_FAILED and PU_ERR_DEVICE_IO. */
/** A USB transfer or control request failed or timed out. */
#define PU_ERR_DEVICE_IO 0x2007000Eu
/** The USB device cannot be opened, or the monitor refuses to start a document. */
#define PU_ERR_DEVICE_OPEN 0x2007000Fu
/** A printer-level request (field, status, command, PLI, serial number, IVEC step) did not
 * complete. */
#define PU_ERR_REQUEST_FAILED 0x20070010u
/** The value is empty or does not fit; the length argument says how long it is. */
#define PU_ERR_BUFFER_TOO_SMALL 0x20070011u
/** The printer is not the maker's, or lacks the command set the request needs. */
#define PU_ERR_COMMAND_SET_MISSING 0x20070012u
/** The printer's status shows it busy or not ready. */
#define PU_ERR_PRINTER_BUSY 0x20070013u
/** PLI data refused: the printer is inside a document. */
#define PU_ERR_PLI_DOC_STATE 0x20070014u
/** PLI data refused: the printer's device ID shows status 20. */
#define PU_ERR_PLI_STATUS_20 0x20070015u

/* Open flags: bits of the open functions' flags argument; other bits are
 * kept but unused. */
/** Generation 2: puInputPrime resets a network port, and refuses a USB port
 * (PU_ERR_UNSUPPORTED_PORT) instead of resetting it with the vendor request. */
#define PU_OPEN_NO_VENDOR_RESET 0x1u
/** puOpen/puOpenW open a printer whose bidirectional support is off or that
 * is set to work offline. */
#define PU_OPEN_SKIP_PRINTER_CHECKS 0x2u
/** Generations 2 and 4: network port names are accepted. */
#define PU_OPEN_ALLOW_NETWORK 0x4u
/** A network port opens only when its printer's device ID shows it ready. */
#define PU_OPEN_CHECK_STATUS 0x8u

/* Platform generations a handle can be of. */
#define PU_PLATFORM_9X 1   /**< Windows 95, 98 and Me: port monitors */
#define PU_PLATFORM_2000 2 /**< Windows 2000: USB class driver, network ports */
#define PU_PLATFORM_XP 4   /**< Windows XP and later: as 2000 */

/** The record filled by DllGetVersion: five 32-bit fields. */
typedef struct PuDllVersionInfo {
  uint32_t size;     /**< must be at least 20 on entry; cleared by the call */
  uint32_t major;    /**< 1 */
  uint32_t minor;    /**< 86 */
  uint32_t build;    /**< 0 */
  uint32_t platform; /**< 1 */
} PuDllVersionInfo;

/* Results of DllGetVersion. */
#define PU_HRESULT_OK 0                               /**< the record is filled */
#define PU_HRESULT_INVALID_ARG ((int32_t)0x80070057u) /**< null record or size below 20 */

/** A UTF-16 code unit: wchar_t where that is UTF-16 (on Windows), else the
 * language's own 16-bit character. */
#if WCHAR_MAX == 0xFFFF
typedef wchar_t PuWideChar;
#elif defined(__cplusplus)
typedef char16_t PuWideChar;
#else
typedef uint16_t PuWideChar; /* the char16_t of <uchar.h> */
#endif

/* Library lifecycle. */

/**
 * Opens a port by its name and holds it for the caller until puClose.
 *
 * @param portName zero-terminated port name: "USBPRNnn" or "QSUSBPRNnn" on
 *        generation 1; "USBnnn", or "TLVKNP_name" with PU_OPEN_ALLOW_NETWORK,
 *        on generations 2 and 4.
 * @param flags PU_OPEN_* bits; the handle keeps them for its lifetime.
 * @return the new handle, or null with the reason in the thread's last error.
 *
 * @par Serves
 * Every generation and port kind above. On generations 2 and 4 the port's
 * cross-process lock is taken first. A USB device is opened once to prove
 * that it can be, and closed again; a network port stays open and what the
 * printer still holds is read and discarded, or, with PU_OPEN_CHECK_STATUS,
 * its device ID must show status 10 or 20 (19, 11 or 30 mean busy). A
 * monitor port has a document started on it that lasts until puClose.
 * @par Blocks
 * USB: the port lock's guard, then 100 ms. Network: the guard and the
 * network library's open, device ID and read calls, then 100 ms; with
 * PU_OPEN_CHECK_STATUS a printer that shows itself ready but cannot be read
 * costs 8 s more before the open fails. Monitor: the monitor's calls.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT (null name), PU_ERR_UNSUPPORTED_PLATFORM,
 * PU_ERR_UNSUPPORTED_PORT, PU_ERR_NO_MEMORY, PU_ERR_PORT_IN_USE,
 * PU_ERR_LOCK_SETUP, PU_ERR_DEVICE_OPEN (USB: no such device, or open
 * elsewhere), PU_ERR_PRINTER_BUSY (network with PU_OPEN_CHECK_STATUS),
 * PU_ERR_FAILED (version query, system libraries, port monitor, network
 * library or port), or a system error code when the shared port table
 * exists but cannot be mapped.
 * @par On failure
 * Nothing is left behind: the lock is free, every module unloaded and every
 * block freed.
 * @par Threads
 * Any thread. The handle may then be used by any one thread at a time.
 */
PortHandle* PU_CALL puOpenPort(const char* portName, uint32_t flags);

/**
 * Opens the port of a printer known to the print spooler by its name.
 *
 * The spooler's port field must be exactly one port name of a kind
 * puOpenPort serves ("USB001,LPT1:" is refused with PU_ERR_UNSUPPORTED_PORT).
 * On generations 2 and 4, unless @p flags holds PU_OPEN_SKIP_PRINTER_CHECKS,
 * a printer whose bidirectional support is off is refused, then one set to
 * work offline; generation 1 never looks at these. The port is then opened
 * as puOpenPort opens it.
 *
 * @param printerName zero-terminated spooler printer name, 8-bit text.
 * @param flags PU_OPEN_* bits, as for puOpenPort.
 * @return the new handle, or null with the reason in the thread's last error.
 *
 * @par Blocks
 * The spooler's calls, then as puOpenPort.
 * @par Errors
 * Those of puOpenPort, and PU_ERR_FAILED (no such printer, or its
 * information cannot be read), PU_ERR_BIDI_DISABLED, PU_ERR_PRINTER_OFFLINE.
 * @par On failure
 * As puOpenPort; the spooler's printer handle is closed on every path.
 * @par Threads
 * As puOpenPort.
 */
PortHandle* PU_CALL puOpen(const char* printerName, uint32_t flags);

/**
 * puOpen for a printer name in UTF-16.
 *
 * @param printerName zero-terminated spooler printer name, UTF-16.
 * @param flags PU_OPEN_* bits, as for puOpenPort.
 * @return the new handle, or null with the reason in the thread's last error.
 *
 * @par Errors
 * As puOpen. Everything else is as puOpen.
 */
PortHandle* PU_CALL puOpenW(const PuWideChar* printerName, uint32_t flags);

/**
 * Closes the transport, gives the port back to every process and frees the
 * handle, whatever state the port and the printer are in.
 *
 * @param handle a handle from an open function; it is gone afterwards.
 * @return 1 for every handle (also when closing the transport fails); 0 for
 *         a null handle.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * The port lock's guard. USB: no pause unless a write is outstanding; that
 * one is cancelled and awaited up to 500 ms, then the device file is closed
 * (100 ms). Monitor and network: the transport's close calls.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT (null handle).
 * @par Threads
 * The thread that uses the handle, or any other once no call is running on
 * it; never while another call on the handle runs.
 */
uint32_t PU_CALL puClose(PortHandle* handle);

/**
 * The library's version number, as kept in every handle.
 *
 * @return PU_MODULE_VERSION (TLMPU_VERSION_MAJOR * 256 + TLMPU_VERSION_MINOR).
 *
 * @par Errors
 * None; never blocks; any thread.
 */
uint32_t PU_CALL puGetModuleVersion(void);

/**
 * Fills the caller's version record: TLMPU_VERSION_MAJOR.TLMPU_VERSION_MINOR,
 * build 0, platform 1.
 *
 * @param info record whose size field is at least 20; all five fields are
 *        overwritten, the size field cleared.
 * @return PU_HRESULT_OK, or PU_HRESULT_INVALID_ARG (record untouched) for a
 *         null record or a size below 20.
 *
 * @par Errors
 * Reported by the result only; the thread's last error is not set. Never
 * blocks; any thread.
 */
int32_t PU_CALL DllGetVersion(PuDllVersionInfo* info);

/* Transport operations: 1 on success, 0 on failure (reason in the thread's last error). Counts are
 * out-values; time-outs are milliseconds, 0 meaning the transport's default.
 * None of them refreshes the port on failure. */

/**
 * Reads what the printer sends.
 *
 * @param handle an open handle.
 * @param buffer receives the bytes; zero-filled first.
 * @param length size of @p buffer, at least 1.
 * @param count receives the number of bytes read (0 first).
 * @param timeout USB: milliseconds to wait (0, or above 30000, means 4000).
 *        Not used on monitor and network ports.
 * @return 1 when a read completed (possibly with no bytes), 0 on failure.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * USB: the time-out, then 100 ms. Monitor, network: the transport's read.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT; USB: PU_ERR_DEVICE_OPEN, PU_ERR_DEVICE_IO (also
 * for a read that timed out), PU_ERR_FAILED; monitor: PU_ERR_MONITOR_IO;
 * network: PU_ERR_FAILED.
 * @par On failure
 * Not refreshed. USB: the request is cancelled and the device file closed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                        uint32_t timeout);

/**
 * Writes bytes to the printer.
 *
 * USB: at most 4096 bytes are taken per call, from a copy in the handle. A
 * write still running when the time-out ends stays outstanding and the
 * device file open: the next puWrite sends nothing new but waits for that
 * write once more and, when it completes, reports its length in @p count;
 * puRefreshPort or puClose cancel it.
 *
 * @param handle an open handle.
 * @param buffer the bytes to write.
 * @param length their number, at least 1.
 * @param count receives the number of bytes written (0 first); loop on it.
 * @param timeout USB: milliseconds to wait (0, or above 15000, means 2000).
 *        Monitor: how long a busy port is retried (2000 for one above 15000,
 *        a single try for 0). Not used on network ports.
 * @return 1 when the bytes counted were written, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind; USB and network take at most 4096 bytes
 * per call, a monitor the whole length.
 * @par Blocks
 * USB: the time-out, then 100 ms unless a write is left outstanding.
 * Monitor: the monitor's write, retried for the time-out while busy.
 * Network: the library's write.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT; USB: PU_ERR_TIMEOUT (write outstanding),
 * PU_ERR_DEVICE_OPEN, PU_ERR_DEVICE_IO; monitor: PU_ERR_TIMEOUT (still
 * busy), PU_ERR_FAILED; network: PU_ERR_FAILED.
 * @par On failure
 * Not refreshed. USB: a failed write is cancelled and the device file
 * closed; a timed-out one stays outstanding, as above.
 * @par Threads
 * One thread at a time per handle. An outstanding write may be waited for
 * again, or cancelled, from another thread.
 */
uint32_t PU_CALL puWrite(PortHandle* handle, const uint8_t* buffer, uint32_t length,
                         uint32_t* count, uint32_t timeout);

/**
 * The IEEE 1284 device ID text, zero-terminated, without its length prefix.
 *
 * @param handle an open handle.
 * @param buffer receives the text; zero-filled first.
 * @param length size of @p buffer, at least 3. USB and monitor ports leave
 *        the last byte for the terminator (a monitor is asked for 4095 bytes
 *        at most); a network port may fill the whole buffer, so the text is
 *        terminated there only when it is shorter than @p length.
 * @param count receives the text's length (0 first).
 * @return 1 with the text, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * USB: the class driver's answer, without a time limit, then 100 ms.
 * Monitor, network: the transport's call.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT; USB: PU_ERR_DEVICE_OPEN, PU_ERR_DEVICE_IO,
 * PU_ERR_FAILED; monitor: PU_ERR_MONITOR_IO; network: PU_ERR_FAILED.
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puDeviceID(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);

/**
 * The port's status bytes, as the class driver or the monitor reports them.
 *
 * @param handle an open handle.
 * @param buffer receives the bytes; zero-filled first.
 * @param length size of @p buffer, at least 1.
 * @param count receives the number of bytes (0 first).
 * @return 1 with the bytes, 0 on failure.
 *
 * @par Serves
 * USB and monitor ports; network ports are refused.
 * @par Blocks
 * As puDeviceID.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_UNSUPPORTED_PORT (network); USB:
 * PU_ERR_DEVICE_OPEN, PU_ERR_DEVICE_IO, PU_ERR_FAILED; monitor:
 * PU_ERR_MONITOR_IO.
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);

/**
 * Resets the printer's port.
 *
 * Monitor: the monitor's reset. Generation 4: USB ports get the class
 * driver's soft reset, network ports the library's reset. Generation 2: USB
 * ports get the vendor reset request (0x71), network ports are refused;
 * with PU_OPEN_NO_VENDOR_RESET it is the other way round.
 *
 * @param handle an open handle.
 * @return 1 when the reset was done, 0 on failure.
 *
 * @par Blocks
 * USB: the class driver's answer, without a time limit, then 100 ms.
 * Monitor, network: the transport's call.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_UNSUPPORTED_PORT (generation 2, as
 * above); USB: PU_ERR_DEVICE_OPEN, PU_ERR_DEVICE_IO, PU_ERR_FAILED; monitor:
 * PU_ERR_MONITOR_IO; network: PU_ERR_FAILED.
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puInputPrime(PortHandle* handle);

/**
 * Sends a USB vendor request with data. Writes request and value into
 * buffer[0..2] and sends the whole buffer.
 *
 * @param handle an open handle.
 * @param buffer request (byte 0), value high and low byte (1, 2; both
 *        written here), then the data. The header is written on generations
 *        2 and 4 even when the port is then refused.
 * @param length size of @p buffer, header included, at least 3.
 * @param request the vendor request code.
 * @param value the request's value.
 * @return 1 when the class driver took the request, 0 on failure.
 *
 * @par Serves
 * USB ports on generations 2 and 4.
 * @par Blocks
 * The class driver's answer, without a time limit, then 100 ms.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_UNSUPPORTED_PLATFORM (generation 1,
 * buffer untouched), PU_ERR_UNSUPPORTED_PORT (network), PU_ERR_DEVICE_OPEN,
 * PU_ERR_DEVICE_IO, PU_ERR_FAILED.
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL pulowSetVendorRequest(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                       uint8_t request, uint16_t value);

/**
 * Sends a USB vendor request and reads its answer.
 *
 * @param handle an open handle.
 * @param request the vendor request code; only the low 8 bits are used.
 * @param value the request's value; only the low 16 bits are used.
 * @param buffer receives the answer; zero-filled first.
 * @param length size of @p buffer, at least 1.
 * @param count receives the number of bytes returned.
 * @return 1 with the answer, 0 on failure.
 *
 * @par Serves
 * USB ports on generations 2 and 4.
 * @par Blocks
 * As pulowSetVendorRequest.
 * @par Errors
 * As pulowSetVendorRequest.
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL pulowGetVendorRequest(PortHandle* handle, uint32_t request, uint32_t value,
                                       uint8_t* buffer, uint32_t length, uint32_t* count);

/**
 * Re-establishes the port's transport; the port lock stays held.
 *
 * USB: closes the device file, cancelling an outstanding write; the next
 * operation opens it again. Monitor: ends the document and closes the port,
 * then opens it and starts a document again. If that reopening fails the
 * monitor port stays closed, and every later call on the handle (this one
 * included) fails: close the handle and open the port anew. Network ports
 * are refused, and the protocol exports' refreshes do nothing there.
 *
 * @param handle an open handle.
 * @return 1 when the transport was re-established, 0 on failure.
 *
 * @par Blocks
 * USB: no pause unless a write is outstanding (then up to 500 ms for its
 * cancellation and 100 ms). Monitor: the monitor's calls.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_UNSUPPORTED_PORT (network); monitor:
 * PU_ERR_FAILED, PU_ERR_DEVICE_OPEN (no document could be started).
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puRefreshPort(PortHandle* handle);

/**
 * The printer's USB serial number: the instance part of its device path,
 * in upper case.
 *
 * @param handle an open handle.
 * @param buffer receives the serial number; zero-filled first.
 * @param length size of @p buffer, at least 7.
 * @param count receives its length (0 first).
 * @return 1 with the serial number, 0 on failure.
 *
 * @par Serves
 * USB ports on generations 2 and 4.
 * @par Blocks
 * Opening the device file, then 100 ms.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_UNSUPPORTED_PLATFORM (generation 1),
 * PU_ERR_UNSUPPORTED_PORT (network), PU_ERR_DEVICE_OPEN, PU_ERR_FAILED,
 * PU_ERR_REQUEST_FAILED (the path holds no serial number, or it does not
 * fit).
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puGetiSN(PortHandle* handle, char* buffer, uint32_t length, uint32_t* count);

/** One row of a printer database: a model name as the printer reports it in
 * its MDL field, the flags returned for it, and a word that is not read. A
 * row with an empty name ends a table. */
typedef struct PrinterDbEntry {
  const char* modelName; /**< MDL value; empty or null ends the table */
  uint32_t flags;        /**< returned by puSearchPrinterDB for the model */
  uint32_t reserved;     /**< not read */
} PrinterDbEntry;

/** Model flag bit meaning the printer delivers PLI data. */
#define PU_MODEL_PLI 0x4u
/** Result of puSearchPrinterDB for foreign printers or an unreadable ID. */
#define PU_MODEL_UNKNOWN 0x80000000u

/* Printer identity. Each reads the device ID afresh with puDeviceID (1024 bytes), and so
 * blocks as puDeviceID does. Manufacturer, model and command-set tests are
 * searches for whole tokens such as "MFG:Talvo;", letter case ignored. */

/**
 * The flags of the printer's model in a printer database.
 *
 * The caller's table is searched first, when given; a row found there
 * counts only if the low 16 bits of its flags are not all 0, else the
 * built-in table is searched.
 *
 * @param handle an open handle.
 * @param table the caller's rows, ended by a row with an empty name; null
 *        for the built-in table alone.
 * @param count number of rows in @p table; 0 for the built-in table alone.
 * @return the flags of the first row whose "MDL:name;" is in the device ID;
 *         0 for a maker's printer of no listed model; PU_MODEL_UNKNOWN for
 *         another maker's printer or a device ID that cannot be read.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Errors
 * None of its own. With PU_MODEL_UNKNOWN after a failed device ID read, the
 * thread's last error holds puDeviceID's code (PU_ERR_INVALID_ARGUMENT for
 * a null handle).
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puSearchPrinterDB(PortHandle* handle, const PrinterDbEntry* table, uint32_t count);

/**
 * Whether the printer delivers PLI data: its device ID lists PLI or IVECPLI
 * among its commands, or the built-in table gives its model PU_MODEL_PLI.
 *
 * @param handle an open handle.
 * @return 1 when it does, else 0.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Errors
 * PU_ERR_COMMAND_SET_MISSING (it does not, or it is another maker's), or
 * puDeviceID's code when the device ID cannot be read.
 * @par On failure
 * Not refreshed. The handle's cached classification (see puGetPLISilent)
 * is neither used nor changed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puIsPLI(PortHandle* handle);

/**
 * The MDL (model) field of the device ID.
 *
 * @param handle an open handle.
 * @param output receives the value and a terminator; zero-filled first.
 * @param outputSize size of @p output, at least 1.
 * @param outLength receives the value's length; with PU_ERR_BUFFER_TOO_SMALL
 *        the length the value has (0 for an empty one).
 * @return 1 with the value, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * As puDeviceID.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_REQUEST_FAILED (no such field),
 * PU_ERR_BUFFER_TOO_SMALL (empty, or longer than outputSize - 1), or
 * puDeviceID's code.
 * @par On failure
 * Refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puGetMDL(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);

/**
 * The VER (firmware version) field of the device ID.
 *
 * @param handle an open handle.
 * @param output receives the value and a terminator; zero-filled first.
 * @param outputSize size of @p output, at least 1.
 * @param outLength receives the value's length, as for puGetMDL.
 * @return 1 with the value, 0 on failure.
 *
 * @par Errors
 * As puGetMDL; everything else is as puGetMDL.
 */
uint32_t PU_CALL puGetVER(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);

/**
 * The printer's MID value, asked with the ZUZA command "MID": the same call
 * as pulowGetZUZA(handle, "MID", output, outputSize, outLength).
 *
 * @param handle an open handle.
 * @param output receives the value and a terminator.
 * @param outputSize size of @p output, at least 1.
 * @param outLength receives the value's length, as for pulowGetZUZALong.
 * @return 1 with the value, 0 on failure.
 *
 * @par Errors
 * As pulowGetZUZALong; generations, blocking, refresh and threads too.
 */
uint32_t PU_CALL puGetMID(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);

/* The ZUZA status exchange. A command is short text such as "MID" or "PLI"; the printer answers
 * with a field of that name whose value is copied to output (zero-filled over outputSize, the value
 * and a zero) with its length in outLength. Printers that announce IVEC get the request inside an
 * IVEC job. After any failure the port has been refreshed; a value that is empty or does not fit
 * fails with PU_ERR_BUFFER_TOO_SMALL and its length in outLength (an IVEC printer reports
 * PU_ERR_REQUEST_FAILED then, with the same outLength). */

/**
 * Sends one ZUZA request frame and reads no reply; the printer's answer is
 * left on the port for the caller to read.
 *
 * @param handle an open handle.
 * @param command zero-terminated command text, at most 4085 characters.
 * @return 1 when the frame was written, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind; no IVEC job is opened.
 * @par Blocks
 * One puWrite with a 3000 ms time-out (USB: then 100 ms).
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT (also for a longer command), or puWrite's codes;
 * PU_ERR_TIMEOUT from a USB port leaves the write outstanding (see puWrite).
 * @par On failure
 * Not refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL pulowSendZUZA(PortHandle* handle, const char* command);

/**
 * Asks the printer for one status field and copies its value.
 *
 * The printer's command list decides the exchange (read from the device ID
 * once per handle and kept): an IVEC printer gets a job started, its mode
 * shifted, the request, its status responses read until one holds the field
 * (8 tries, 500 ms apart, after a 500 ms pause) and the job ended; a printer
 * that does not end the job is reset (puInputPrime) and the call fails.
 * Other printers get the bare request: on a USB or monitor port the reply is
 * read whole (8 tries, 300 ms apart, after 100 ms) and one more read empties
 * the port, on a network port in pieces that follow its length prefix (8
 * tries, 500 ms apart, after 500 ms).
 *
 * @param handle an open handle.
 * @param command zero-terminated field name, at most 4085 characters.
 * @param output receives the value and a terminator; zero-filled first.
 * @param outputSize size of @p output, at least 1.
 * @param outLength receives the value's length; with PU_ERR_BUFFER_TOO_SMALL
 *        (or an IVEC printer's PU_ERR_REQUEST_FAILED for the same reason)
 *        the length the value has.
 * @return 1 with the value, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * Each write at most 3000 ms, each read as puRead with its default
 * time-out, and each USB operation 100 ms more. IVEC: each of start job,
 * mode shift, reading a status response and end job polls for at most
 * 4000 ms plus the read under way when that time ends, skipping other
 * answers 100 ms apart: on USB close to two minutes when the printer keeps
 * answering without the field, while one that stops answering ends the
 * exchange after one or two read time-outs (4 s each). Bare USB or monitor:
 * one read per try, about 40 s at worst on USB; the read after a found
 * value waits its full time-out (4 s on USB) when the printer has nothing
 * more to send. Network: each try reads for at
 * most 20 s plus the read under way, 100 ms between empty reads.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_REQUEST_FAILED (no reply held the field,
 * an IVEC step failed), PU_ERR_FAILED (network: the framed reply could not
 * be read), PU_ERR_BUFFER_TOO_SMALL, or the codes of puWrite, puRead and
 * puDeviceID.
 * @par On failure
 * Refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL pulowGetZUZALong(PortHandle* handle, const char* command, char* output,
                                  uint32_t outputSize, uint32_t* outLength);

/**
 * The same call as pulowGetZUZALong, under its older name.
 *
 * @param handle an open handle.
 * @param command zero-terminated field name, at most 4085 characters.
 * @param output receives the value and a terminator; zero-filled first.
 * @param outputSize size of @p output, at least 1.
 * @param outLength receives the value's length, as for pulowGetZUZALong.
 * @return 1 with the value, 0 on failure.
 *
 * @par Errors
 * As pulowGetZUZALong; everything else is as pulowGetZUZALong.
 */
uint32_t PU_CALL pulowGetZUZA(PortHandle* handle, const char* command, char* output,
                              uint32_t outputSize, uint32_t* outLength);

/* VKL commands and PLI data. */

/**
 * Sends one block of VKL printer-language commands. Wraps the text in the
 * VKL frame (23 bytes more than the text, at most 4096 in all) and writes
 * it; no reply is read.
 *
 * @param handle an open handle.
 * @param command zero-terminated command text, at most 4073 characters.
 * @return 1 when the whole frame was written, 0 on failure (also when the
 *         transport took only part of it).
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * One puWrite with a 3000 ms time-out (USB: then 100 ms); two when a USB
 * write of an earlier call is still outstanding (the first settles it).
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT (also for a longer text), puWrite's codes, or
 * PU_ERR_REQUEST_FAILED (only part of the frame was taken).
 * @par On failure
 * Refreshed, except for PU_ERR_INVALID_ARGUMENT.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL pulowSendVKL(PortHandle* handle, const char* command);

/**
 * The printer's PLI data: the data characters of its "PLI" status field,
 * whose value is three hexadecimal digits n, a comma and 2n characters.
 * No readiness check is made (see puGetPLIAuto).
 *
 * @param handle an open handle.
 * @param output receives the 2n characters and a terminator; zero-filled
 *        first.
 * @param outputSize size of @p output, at least 1.
 * @param outLength receives 2n; with PU_ERR_BUFFER_TOO_SMALL the size needed,
 *        terminator included (2n + 1).
 * @return 1 with the data, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * As pulowGetZUZALong.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_BUFFER_TOO_SMALL, PU_ERR_REQUEST_FAILED
 * (also for a malformed value), or those of pulowGetZUZALong (on a network
 * port too: the refresh a network port refuses does not replace the
 * exchange's code).
 * @par On failure
 * Refreshed.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puGetPLI(PortHandle* handle, char* output, uint32_t outputSize,
                          uint32_t* outLength);

/**
 * puGetPLI once the printer is ready to deliver PLI data.
 *
 * First checks, in this order: the device ID can be read; the printer
 * delivers PLI (classified afresh, the built-in table consulted, and kept in
 * the handle); its device ID shows status 10 (20 and 30 are refused with
 * codes of their own); its pending status report, read without sending a
 * request (IVECPLI printers: one IVEC status response; others: one read with
 * a two-byte length prefix), holds "DBS:NO;", "DOC:4,00,NO;" and "DSC:NO;".
 * Then fetches the data as puGetPLI does.
 *
 * @param handle an open handle.
 * @param output receives the data as for puGetPLI; not touched when a check
 *        refuses.
 * @param outputSize size of @p output, at least 1.
 * @param outLength 0 after a refusal, else as for puGetPLI.
 * @return 1 with the data, 0 on failure.
 *
 * @par Serves
 * Every generation and port kind.
 * @par Blocks
 * A device ID read (as puDeviceID), the report's read (one puRead with the
 * default time-out, 4 s on USB when nothing is pending, or an IVEC poll of
 * at most 4000 ms plus the read under way), then as puGetPLI.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_COMMAND_SET_MISSING, PU_ERR_PLI_STATUS_20,
 * PU_ERR_PRINTER_BUSY (status 30, or "DBS:NO;" missing), PU_ERR_PLI_DOC_STATE
 * ("DOC:4,00,1200;"), PU_ERR_REQUEST_FAILED (device ID or report unreadable,
 * status not 10, report otherwise not ready), then those of puGetPLI.
 * @par On failure
 * A refusal by the checks leaves the port as it is; a failure of the fetch
 * refreshes it, as puGetPLI does.
 * @par Threads
 * One thread at a time per handle.
 */
uint32_t PU_CALL puGetPLIAuto(PortHandle* handle, char* output, uint32_t outputSize,
                              uint32_t* outLength);

/**
 * puGetPLIAuto without classifying the printer afresh: whether it delivers
 * PLI is taken from what the handle has kept. That is the classification of
 * the last puGetPLIAuto (built-in table consulted) or, before any, the one
 * the handle's first status query, PLI call or puGetPLISilent made from the
 * command list alone; a model that delivers PLI only by the built-in table
 * is refused with PU_ERR_COMMAND_SET_MISSING until puGetPLIAuto has run.
 *
 * @param handle an open handle.
 * @param output receives the data as for puGetPLI; not touched when a check
 *        refuses.
 * @param outputSize size of @p output, at least 1.
 * @param outLength 0 after a refusal, else as for puGetPLI.
 * @return 1 with the data, 0 on failure.
 *
 * @par Errors
 * As puGetPLIAuto; everything else is as puGetPLIAuto.
 */
uint32_t PU_CALL puGetPLISilent(PortHandle* handle, char* output, uint32_t outputSize,
                                uint32_t* outLength);

/* Discovery. Working ports: port names each followed by '\', the whole zero-terminated;
 * *count is the number of characters without the terminator. A name that
 * does not fit is left out; the buffer is untouched when nothing is listed.
 * Both read the print spooler's port list and fail with PU_ERR_FAILED when
 * it cannot be read or is empty. On success the caller's thread last error
 * is given back as it was. No handle is needed and no port is held. */

/**
 * Lists the USB ports where a printer is attached now.
 *
 * Generations 2 and 4: from the USB printer class driver's present device
 * interfaces ("USBnnn"), whether or not the spooler has a port for them yet.
 * Generation 1: every spooler port of the two port monitors' forms on which
 * a document can be started now ("USBPRNnn" first, then "QSUSBPRNnn"); each
 * is opened and closed again.
 *
 * @param buffer receives the list.
 * @param size size of @p buffer, at least 1.
 * @param count receives the list's length (0 first; stays 0 when no printer
 *        is attached, which is a success).
 * @return 1 when the search could be made, 0 on failure.
 *
 * @par Blocks
 * Generations 2 and 4: the spooler and device setup calls, no device is
 * opened. Generation 1: each probed monitor port's open and close.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_FAILED (no spooler ports, the device list
 * or neither monitor could be used, printer interfaces were present but not
 * one could be enumerated, its key opened and its port number read, or a
 * system of no generation).
 * @par Threads
 * Any thread, at any time.
 */
uint32_t PU_CALL pulowWorkingPort(char* buffer, uint32_t size, uint32_t* count);

/**
 * Lists the print spooler's network ports ("TLVKNP_name"). Nothing is sent
 * to the printers: a port is listed whether or not its printer is on.
 *
 * @param buffer receives the list.
 * @param size size of @p buffer, at least 1.
 * @param count receives the list's length (0 first).
 * @return 1 when at least one network port exists (even if none fitted), 0
 *         on failure.
 *
 * @par Serves
 * Generations 2 and 4; generation 1 always fails.
 * @par Blocks
 * The spooler's port enumeration.
 * @par Errors
 * PU_ERR_INVALID_ARGUMENT, PU_ERR_FAILED (also when there is no network
 * port).
 * @par Threads
 * Any thread, at any time.
 */
uint32_t PU_CALL pulowWorkingPort4VKNP(char* buffer, uint32_t size, uint32_t* count);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#endif /* TLMPU_TLMPU_H */
