// A second process on the simulated machine, driven by a test through its
// standard input: one command per line, one reply line per command. It shares
// the test's named objects through TLMPU_SIM_OBJECTS and holds what it is told
// to until it is told to let go, exits, or is killed.
//
// Commands (names are single words; numbers may be decimal or 0x-hex):
//   session N                  switch to terminal-services session N
//   mutex NAME                 CreateMutexA(not owned)      -> ok|error <last error>
//   wait NAME MS               WaitForSingleObject (MS -1: INFINITE) -> ok <result>
//   release NAME               ReleaseMutex                 -> ok | error <last error>
//   mapping NAME SIZE          CreateFileMappingA           -> ok|error <last error>
//   write NAME OFFSET HEX      write bytes through a view   -> ok | error <last error>
//   read NAME OFFSET COUNT     read bytes through a view    -> ok <hex> | error <last error>
//   drop NAME                  CloseHandle of the newest handle to NAME -> ok
//   printer N                  plug a virtual USB printer in at port number N -> ok
//   open PORT FLAGS            puOpenPort, the handle kept  -> ok | error <last error>
//   close                      puClose of the kept handle   -> ok | error <last error>
//   exit                       -> ok, then ends without closing anything
// An unknown command or a missing handle replies "error" and a reason.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tlmpu/tlmpu.h"
#include "printer/usb_printer.h"
#include "win32/machine.h"

namespace {

struct HeldObject {
  std::string name;
  HANDLE handle;
  size_t size;  // of a mapping, as asked for: reads and writes stay within it
};
std::vector<HeldObject> held;  // newest last
PortHandle* port = nullptr;

const HeldObject* Newest(const std::string& name) {
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    if (it->name == name)
      return &*it;
  return nullptr;
}

std::string LastErrorReply(const char* outcome) {
  return std::string(outcome) + " " + std::to_string(GetLastError());
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

// A view of the whole mapping for the duration of one command.
class View {
 public:
  explicit View(HANDLE mapping) : base_(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) {}
  ~View() {
    if (base_ != nullptr)
      UnmapViewOfFile(base_);
  }
  uint8_t* bytes() const { return static_cast<uint8_t*>(base_); }

 private:
  void* base_;
};

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string command, name;
  in >> command;
  if (command == "session") {
    uint32_t session = 0;
    in >> session;
    winsim::SetSessionId(session);
    return "ok";
  }
  if (command == "exit")
    return "ok";
  if (command == "printer") {
    uint32_t number = 0;
    in >> number;
    simprinter::AttachUsbPrinter(number);
    return "ok";
  }
  if (command == "open") {
    std::string flags;
    in >> name >> flags;
    if (port != nullptr)
      return "error a port is open already";
    port = puOpenPort(name.c_str(), static_cast<uint32_t>(std::strtoul(flags.c_str(), nullptr, 0)));
    return port != nullptr ? "ok" : LastErrorReply("error");
  }
  if (command == "close") {
    if (port == nullptr)
      return "error no port is open";
    uint32_t closed = puClose(port);
    port = nullptr;
    return closed ? "ok" : LastErrorReply("error");
  }
  in >> name;
  if (command == "mutex" || command == "mapping") {
    std::string size;
    in >> size;
    DWORD bytes = static_cast<DWORD>(std::strtoul(size.c_str(), nullptr, 0));
    HANDLE handle = command == "mutex" ? CreateMutexA(nullptr, FALSE, name.c_str())
                                       : CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                                            PAGE_READWRITE, 0, bytes, name.c_str());
    if (handle == nullptr)
      return LastErrorReply("error");
    std::string reply = LastErrorReply("ok");
    held.push_back(HeldObject{name, handle, bytes});
    return reply;
  }
  const HeldObject* object = Newest(name);
  if (object == nullptr)
    return "error no handle to " + name;
  HANDLE handle = object->handle;
  if (command == "wait") {
    long milliseconds = 0;
    in >> milliseconds;
    DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    return "ok " + std::to_string(WaitForSingleObject(handle, timeout));
  }
  if (command == "release")
    return ReleaseMutex(handle) ? "ok" : LastErrorReply("error");
  if (command == "drop") {
    held.erase(held.begin() + (object - held.data()));
    return CloseHandle(handle) ? "ok" : LastErrorReply("error");
  }
  if (command == "write" || command == "read") {
    std::string offsetText, operand;
    in >> offsetText >> operand;
    size_t offset = std::strtoul(offsetText.c_str(), nullptr, 0);
    size_t count =
        command == "read" ? std::strtoul(operand.c_str(), nullptr, 0) : operand.size() / 2;
    if (offset > object->size || count > object->size - offset)
      return "error out of range";
    View view(handle);
    if (view.bytes() == nullptr)
      return LastErrorReply("error");
    if (command == "read")
      return "ok " + Hex(view.bytes() + offset, count);
    for (size_t i = 0; i + 1 < operand.size(); i += 2) {
      view.bytes()[offset + i / 2] =
          static_cast<uint8_t>(std::strtoul(operand.substr(i, 2).c_str(), nullptr, 16));
    }
    return "ok";
  }
  return "error unknown command " + command;
}

}  // namespace

int main() {
  winsim::ResetMachine();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string reply = Run(line);
    std::cout << reply << std::endl;
    if (line == "exit")
      break;
  }
  return 0;
}
