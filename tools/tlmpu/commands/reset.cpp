// tlmpu reset PORT: the printer's soft reset through puInputPrime.
#include <memory>

#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

void RunReset(const ToolContext& context, const std::string& portArgument) {
  std::string port = RequirePort(context, portArgument);
  PortSession session(context.options, port);
  {
    WaitNotice notice("puInputPrime");
    if (puInputPrime(session.handle()) == 0)
      throw session.Failure("puInputPrime");
  }
  Json document = session.Identity();
  document["reset"] = true;
  context.Emit(document, [&](std::ostream& out) { out << session.label() << ": reset\n"; });
}

}  // namespace

Command AddResetCommand(CLI::App& tool) {
  auto port = std::make_shared<std::string>();
  CLI::App* app = tool.add_subcommand("reset", "Reset the printer (puInputPrime)");
  AddPortArgument(*app, *port);
  // The string is shared with the callback because the parser stores PORT in it after this
  // function has returned.
  return {app, [port](const ToolContext& context) { RunReset(context, *port); }};
}

}  // namespace tlmpu_tool
