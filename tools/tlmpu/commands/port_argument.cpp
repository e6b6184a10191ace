#include "tools/tlmpu/commands/command.h"

namespace tlmpu_tool {

CLI::Option* AddPortArgument(CLI::App& command, std::string& port) {
  return command.add_option("PORT", port, "Port name: USB001, TLVKNP_OFFICE, ...");
}

// Returns an empty string when --printer selects the port.
std::string RequirePort(const ToolContext& context, const std::string& port) {
  const bool byPrinter = !context.options.printer.empty();
  if (port.empty() && !byPrinter)
    throw ToolFailure(kExitUsage, "give a PORT (such as USB001), or --printer NAME",
                      "`tlmpu ports` lists the working ports");
  if (!port.empty() && byPrinter)
    throw ToolFailure(kExitUsage, "give either a PORT or --printer NAME, not both");
  return port;
}

}  // namespace tlmpu_tool
