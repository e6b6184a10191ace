/*
 * poll_status: what a status monitor does, for a number of rounds.
 *
 *   poll_status [PORT [ROUNDS [FIELD]]]     defaults: USB001, 3 rounds, MID
 *
 * Opens the port, then once a second asks the printer for the status field
 * and prints its value when it changes. A failed query is reported and the
 * next round tries again: the library has already re-established the port.
 * When the USB transport fails (no answer in time, or the printer unplugged
 * or switched off) the handle is closed and the next round opens the port
 * anew, which also tells whether the printer is still there.
 *
 * Exit status: 0 when every round got the field's value, 1 otherwise.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tlmpu/tlmpu.h"
#include "win32_calls.h"

#define POLL_INTERVAL_MS 1000

static void ReportFailure(int round, const char* what, uint32_t code) {
  const char* hint = "";
  if (code == PU_ERR_PORT_IN_USE)
    hint = ": another program holds the port";
  else if (code == PU_ERR_DEVICE_OPEN)
    hint = ": the printer is unplugged or switched off";
  else if (code == PU_ERR_DEVICE_IO)
    hint = ": no answer in time, or the printer is gone";
  else if (code == PU_ERR_BUFFER_TOO_SMALL)
    hint = ": the value is empty or too long";
  printf("round %d: %s failed (error 0x%08lX%s)\n", round, what, (unsigned long)code, hint);
}

int main(int argc, char** argv) {
  const char* port = argc > 1 ? argv[1] : "USB001";
  int rounds = argc > 2 ? atoi(argv[2]) : 3;
  const char* field = argc > 3 ? argv[3] : "MID";
  /* Network ports ("TLVKNP_...") are opened only when asked for. */
  uint32_t openFlags = strncmp(port, "TLVKNP_", 7) == 0 ? PU_OPEN_ALLOW_NETWORK : 0;

  PortHandle* handle = NULL;
  char value[512];
  char previous[512] = "";
  int failures = 0;

  for (int round = 1; round <= rounds; ++round) {
    if (round > 1)
      Sleep(POLL_INTERVAL_MS);
    if (handle == NULL) {
      handle = puOpenPort(port, openFlags);
      if (handle == NULL) {
        ReportFailure(round, "opening the port", GetLastError());
        ++failures;
        continue;
      }
    }

    uint32_t length = 0;
    if (pulowGetZUZALong(handle, field, value, sizeof value, &length)) {
      if (round == 1 || strcmp(value, previous) != 0)
        printf("round %d: %s %s = %s\n", round, port, field, value);
      strcpy(previous, value);
      continue;
    }
    uint32_t code = GetLastError();
    ReportFailure(round, "the status query", code);
    ++failures;
    if (code == PU_ERR_DEVICE_OPEN || code == PU_ERR_DEVICE_IO) {
      puClose(handle);
      handle = NULL;
    }
  }

  if (handle != NULL)
    puClose(handle);
  return failures == 0 ? 0 : 1;
}
