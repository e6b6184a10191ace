/* A program outside the tree that uses the installed library: it includes
 * the public header and prints the module version. */
#include <stdio.h>

#include <tlmpu/tlmpu.h>

int main(void) {
  printf("%u\n", (unsigned)puGetModuleVersion());
  return 0;
}
