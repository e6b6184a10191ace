/*
 * send_vkl: what a maintenance tool does: send one VKL command, then fetch
 * the printer's PLI data.
 *
 *   send_vkl [PORT [COMMAND]]     defaults: USB002, "NOZZLECHECK"
 *
 * The command text is sent as one VKL block; the library adds the frame and
 * reads no reply. PLI data is then fetched with puGetPLIAuto, which first
 * checks that the printer delivers PLI and is ready to; a buffer too small
 * for the data is grown to the size the library reports and the call made
 * once more.
 *
 * Exit status: 0 when the command was sent and, for a printer that delivers
 * PLI, its data was read; 1 otherwise.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tlmpu/tlmpu.h"
#include "win32_calls.h"

/* Enough for most printers' PLI data; a larger one is asked for by size. */
#define FIRST_PLI_BUFFER_SIZE 64

static void ReportFailure(const char* what, uint32_t code) {
  const char* hint = "";
  if (code == PU_ERR_PRINTER_BUSY || code == PU_ERR_PLI_DOC_STATE || code == PU_ERR_PLI_STATUS_20)
    hint = ": the printer is not ready, try again later";
  else if (code == PU_ERR_COMMAND_SET_MISSING)
    hint = ": the printer does not deliver PLI data";
  printf("%s failed (error 0x%08lX%s)\n", what, (unsigned long)code, hint);
}

/* Returns 1 when the PLI data was read and shown. */
static int ShowPliData(PortHandle* handle) {
  uint32_t length = 0;
  char* data = malloc(FIRST_PLI_BUFFER_SIZE);
  if (data == NULL)
    return 0;
  int done = puGetPLIAuto(handle, data, FIRST_PLI_BUFFER_SIZE, &length) != 0;
  if (!done && GetLastError() == PU_ERR_BUFFER_TOO_SMALL) {
    /* length is the size needed, terminator included. The printer passed
     * the readiness check a moment ago and has handed over its pending
     * status report, so the second call goes without the check. */
    char* larger = realloc(data, length);
    if (larger == NULL) {
      free(data);
      return 0;
    }
    data = larger;
    done = puGetPLI(handle, data, length, &length) != 0;
  }
  if (done)
    printf("PLI data (%lu characters): %s\n", (unsigned long)length, data);
  else
    ReportFailure("reading the PLI data", GetLastError());
  free(data);
  return done;
}

int main(int argc, char** argv) {
  const char* port = argc > 1 ? argv[1] : "USB002";
  const char* command = argc > 2 ? argv[2] : "NOZZLECHECK";
  char text[4096];

  PortHandle* handle =
      puOpenPort(port, strncmp(port, "TLVKNP_", 7) == 0 ? PU_OPEN_ALLOW_NETWORK : 0);
  if (handle == NULL) {
    ReportFailure("opening the port", GetLastError());
    return 1;
  }

  /* One block of command text, one line per command. */
  snprintf(text, sizeof text, "%s\n", command);
  if (!pulowSendVKL(handle, text)) {
    ReportFailure("sending the VKL command", GetLastError());
    puClose(handle);
    return 1;
  }
  printf("%s: VKL command \"%s\" sent\n", port, command);

  int ok = 1;
  if (puIsPLI(handle))
    ok = ShowPliData(handle);
  else
    printf("%s: the printer delivers no PLI data\n", port);
  puClose(handle);
  return ok ? 0 : 1;
}
