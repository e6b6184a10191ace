/*
 * The two Windows calls the examples make besides the library's own
 * exports: GetLastError, where the library leaves the reason of a failure,
 * and Sleep, for the pause between status polls.
 */
#ifndef TLMPU_EXAMPLES_WIN32_CALLS_H
#define TLMPU_EXAMPLES_WIN32_CALLS_H

#ifdef _WIN32
#include <windows.h>
#else
/* Off Windows the library runs on the project's simulated Windows, which
 * provides both (its Sleep passes virtual time). */
#include <stdint.h>
uint32_t GetLastError(void);
void Sleep(uint32_t milliseconds);
#endif

#endif /* TLMPU_EXAMPLES_WIN32_CALLS_H */
