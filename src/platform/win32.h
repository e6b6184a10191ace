// The library's one boundary to the operating system.
//
// On Windows this is the system's own headers. Everywhere else it is our own
// declaration of the subset of Win32 the library calls, written from the
// documented signatures; the simulated machine in sim/win32 implements it.
// Library code includes this header and nothing else of the OS.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <setupapi.h>
#include <winspool.h>
#else
#include "platform/win32_types.h"
#include "platform/win32_api.h"
#endif

#include "platform/setupapi_entries.h"
