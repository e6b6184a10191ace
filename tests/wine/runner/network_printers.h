// The network printers of a case: a fresh tlmpu_wine_printer.exe whose
// address the network port library peer finds in the environment of this
// process and of the children it starts.
#pragma once

#include <string>

#include "runner/child_process.h"

namespace wine_test {

class NetworkPrinters {
 public:
  NetworkPrinters();
  ~NetworkPrinters();
  NetworkPrinters(const NetworkPrinters&) = delete;
  NetworkPrinters& operator=(const NetworkPrinters&) = delete;

  bool Started() const { return started_; }
  bool Attach(const std::string& port, const std::string& deviceId);
  bool Detach(const std::string& port);
  bool QueueReply(const std::string& port, const std::string& bytes);
  // Every byte written to the printer at the port.
  std::string Received(const std::string& port);
  int SoftResets(const std::string& port);
  // Ports open, over all printers and processes. A port's close reaches the
  // printers a little later: this waits up to two seconds for `expected`
  // and returns the count it saw last.
  int Connections(int expected);

 private:
  ChildProcess process_;
  bool started_ = false;
};

// A device ID of a network printer of the family that speaks ZUZA; `state`
// is its STA field, "" for none.
std::string NetworkDeviceId(const std::string& state);

}  // namespace wine_test
