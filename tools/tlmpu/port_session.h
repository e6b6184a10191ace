// One open port for the length of a command: opened with puOpenPort (or
// puOpen for --printer) and closed with puClose, whatever happens between.
#pragma once

#include <optional>
#include <string>

#include "tlmpu/tlmpu.h"
#include "tools/tlmpu/tool_context.h"

namespace tlmpu_tool {

class PortSession {
 public:
  // Throws ToolFailure when the open fails; a port in use gets a hint that
  // names the lock holding it.
  PortSession(const CommonOptions& options, const std::string& port);
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  PortHandle* handle() const { return handle_; }
  // The port name, or the printer's name when opened by printer name.
  const std::string& label() const { return label_; }
  // {"port": the port, "printer": the spooler name (with --printer only)},
  // for a command's JSON document. The port is null when the spooler does
  // not tell it.
  Json Identity() const;

  // The failure of `call` on this port, with the thread's last error. For a
  // failed exchange with the printer the hint rests on what the printer
  // still answers: `whenAnswering` is the hint when its device ID still
  // comes back. `code` is the failure's code when the caller kept it (0: the
  // thread's last error).
  ToolFailure Failure(const std::string& call, const std::string& whenAnswering = {},
                      uint32_t code = 0) const;

 private:
  PortHandle* handle_ = nullptr;
  std::string label_;
  std::optional<std::string> port_;
  std::string printer_;
  uint32_t flags_ = 0;
};

// The failure of `call`, with the thread's last error and the usual hint (for
// a port in use, which lock holds `port`).
ToolFailure LastErrorFailure(const std::string& call, const std::string& port = {});

// Whether `port` is a network port name (TLVKNP_...).
bool IsNetworkPort(const std::string& port);

}  // namespace tlmpu_tool
