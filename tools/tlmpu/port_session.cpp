#include "port_session.h"

#include "host.h"
#include "port_lock_report.h"

namespace tlmpu_tool {

ToolFailure LastErrorFailure(const std::string& call, const std::string& port) {
  uint32_t code = LastError();
  std::string hint;
  if (code == PU_ERR_PORT_IN_USE && !port.empty())
    hint = ExplainPortInUse(port);
  return ToolFailure::Library(call, code, hint);
}

PortSession::PortSession(const CommonOptions& options, const std::string& port) : label_(port) {
  if (!options.printer.empty())
    throw ToolFailure(kExitUnavailable,
                      "--printer needs puOpen, which this build of the library does not export "
                      "yet; give the port name instead");
  handle_ = puOpenPort(port.c_str(), options.flags);
  if (handle_ == nullptr)
    throw LastErrorFailure("puOpenPort(\"" + port + "\")", port);
}

PortSession::~PortSession() {
  if (handle_ != nullptr)
    puClose(handle_);
}

ToolFailure PortSession::Failure(const std::string& call) const {
  return LastErrorFailure(call + " on " + label_);
}

}  // namespace tlmpu_tool
