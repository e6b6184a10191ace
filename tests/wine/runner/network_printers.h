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
  // "zuza", "ivec" or "none": the protocol engine of the port's printer.
  bool SetEngine(const std::string& port, const std::string& engine);
  bool SetField(const std::string& port, const std::string& key, const std::string& value);
  // Answers of `kind` ("deviceId", "zuza", "ivec", "pliReport") come this late.
  bool SetLatency(const std::string& port, const std::string& kind, uint32_t baseMs,
                  uint32_t jitterMs = 0);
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

// A device ID of a network printer of the family that speaks ZUZA, framed in
// IVEC jobs when `ivec`; `state` is its STA field, "" for none.
std::string NetworkDeviceId(const std::string& state, bool ivec = true);

}  // namespace wine_test
