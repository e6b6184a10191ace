// On a terminal, a wait of the library longer than a second says what it
// waits for, on stderr: "tlmpu: waiting for USB002 (pulowGetZUZALong)...".
// Scripts (stderr not a terminal) and stdout never see it.
#pragma once

#include <string>

namespace tlmpu_tool {

class WaitNotice {
 public:
  // What the calls made meanwhile wait for: the port or printer in use.
  static void SetSubject(const std::string& subject);

  explicit WaitNotice(const std::string& call);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  bool armed_ = false;
};

}  // namespace tlmpu_tool
