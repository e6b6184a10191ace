// The library's named objects as another component of the package sees
// them: opened by name with the plain Win32 calls, never through the library.
#pragma once

#include <windows.h>

#include <array>
#include <string>

namespace wine_test {

constexpr const char* kPortTableObjectName = "objectfilename_tlmshare";
constexpr const char* kShareGuardObjectName = "TLMSHARE_MUTEX";
constexpr DWORD kPortTableBytes = 156;
// Word offsets in the table: the USB words follow the parallel, serial and
// infrared words.
constexpr unsigned kFirstUsbWord = 3;

using PortTableWords = std::array<DWORD, kPortTableBytes / 4>;

// Reads the table through a view of its own; 0, or the error of the open.
DWORD ReadPortTable(PortTableWords& words);
// Sets one bit through a view of its own; 0, or the error of the open.
DWORD SetPortTableBit(unsigned word, unsigned bit);
// "w0 w1 ..." in hex, as the child reports the table.
std::string FormatPortTable(const PortTableWords& words);
// The port mutex name another component computes for a port: the first 8
// characters ('\' as '_') and the Adler-32 of the name's UTF-16LE form.
std::string PortMutexName(const char* portName);
// Whether a named object of that name exists now (any kind: the name is
// taken).
bool MutexExists(const char* name);

}  // namespace wine_test
