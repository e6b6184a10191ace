/*
 * list_ports: the ports where printers are working, and who each printer is.
 *
 * Lists the USB ports with a printer attached and the print spooler's
 * network ports, opens each port in turn and shows the printer's model,
 * firmware version, MID, USB serial number, the flags the printer
 * database gives its model and whether it delivers PLI data.
 *
 * Exit status: 0 when every listed port could be opened and identified,
 * 1 otherwise.
 */
#include <stdio.h>
#include <string.h>

#include "tlmpu/tlmpu.h"
#include "win32_calls.h"

/* Port names in a working-port list end with a backslash each. */
#define PORT_NAME_SEPARATOR '\\'

static void ShowText(const char* label, uint32_t done, const char* text) {
  if (done)
    printf("  %-9s %s\n", label, text);
  else
    printf("  %-9s unknown (error 0x%08lX)\n", label, (unsigned long)GetLastError());
}

/* Opens the port, shows the printer behind it and closes the port again.
 * Returns 1 when the port opened and its model could be read. */
static int IdentifyPrinter(const char* port, uint32_t openFlags) {
  char text[256];
  uint32_t length = 0;
  PortHandle* handle = puOpenPort(port, openFlags);
  if (handle == NULL) {
    uint32_t code = GetLastError();
    printf("%s: cannot be opened (error 0x%08lX%s)\n", port, (unsigned long)code,
           code == PU_ERR_PORT_IN_USE ? ", another program holds the port" : "");
    return 0;
  }
  printf("%s:\n", port);

  int identified = puGetMDL(handle, text, sizeof text, &length) != 0;
  ShowText("model", identified, text);
  ShowText("version", puGetVER(handle, text, sizeof text, &length), text);
  /* MID is asked from the printer with a status exchange. */
  ShowText("MID", puGetMID(handle, text, sizeof text, &length), text);
  /* Only USB class-driver ports (Windows 2000 and later) have one. */
  if (puGetiSN(handle, text, sizeof text, &length))
    ShowText("serial", 1, text);

  uint32_t modelFlags = puSearchPrinterDB(handle, NULL, 0);
  if (modelFlags == PU_MODEL_UNKNOWN)
    printf("  %-9s not a printer of this family\n", "database");
  else
    printf("  %-9s flags 0x%08lX\n", "database", (unsigned long)modelFlags);
  printf("  %-9s %s\n", "PLI", puIsPLI(handle) ? "delivers PLI data" : "no PLI data");

  puClose(handle);
  return identified;
}

/* Identifies the printer at every port of a working-port list. Returns the
 * number of ports that could not be identified. */
static int IdentifyAll(char* list, uint32_t openFlags) {
  int failures = 0;
  char* name = list;
  char* end;
  while ((end = strchr(name, PORT_NAME_SEPARATOR)) != NULL) {
    *end = '\0';
    if (!IdentifyPrinter(name, openFlags))
      ++failures;
    name = end + 1;
  }
  return failures;
}

int main(void) {
  char ports[1024];
  uint32_t count = 0;
  int failures = 0;

  /* USB ports with a printer attached now. */
  if (!pulowWorkingPort(ports, sizeof ports, &count)) {
    printf("USB ports cannot be searched (error 0x%08lX)\n", (unsigned long)GetLastError());
    return 1;
  }
  if (count == 0)
    printf("no USB printer is attached\n");
  else
    failures += IdentifyAll(ports, 0);

  /* Network ports of the print spooler. Finding none is reported as a
   * failure too, so it cannot be told from a search that went wrong. */
  if (pulowWorkingPort4VKNP(ports, sizeof ports, &count))
    failures += IdentifyAll(ports, PU_OPEN_ALLOW_NETWORK);
  else
    printf("no network port (error 0x%08lX)\n", (unsigned long)GetLastError());

  return failures == 0 ? 0 : 1;
}
