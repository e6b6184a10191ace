// tlmpu vkl PORT TEXT: one VKL printer command (pulowSendVKL). The library
// frames the text and writes it; the printer sends no answer.
#include <memory>

#include "commands/command.h"
#include "port_session.h"

namespace tlmpu_tool {
namespace {

// What the frame adds to the text, as the library's header states.
constexpr size_t kVklFrameOverhead = 23;

struct VklArguments {
  std::string port;
  std::string text;
  CLI::Option* textOption = nullptr;
};

void RunVkl(const ToolContext& context, VklArguments arguments) {
  // With --printer, the one positional argument given is the text.
  const bool textGiven = arguments.textOption->count() != 0;
  if (!context.options.printer.empty() && !textGiven && !arguments.port.empty()) {
    arguments.text = arguments.port;
    arguments.port.clear();
  } else if (!textGiven) {
    throw ToolFailure(kExitUsage, "give the command TEXT after the PORT",
                      "e.g. tlmpu vkl USB001 \"INFO STATUS\"");
  }
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  if (pulowSendVKL(session.handle(), arguments.text.c_str()) == 0)
    throw session.Failure("pulowSendVKL");
  const size_t frame = arguments.text.size() + kVklFrameOverhead;
  context.Emit({{"port", session.label()},
                {"text", arguments.text},
                {"characters", arguments.text.size()},
                {"frameBytes", frame}},
               [&](std::ostream& out) {
                 out << session.label() << ": sent a VKL command of " << arguments.text.size()
                     << " characters (" << frame << " bytes with its frame)\n";
               });
}

}  // namespace

Command AddVklCommand(CLI::App& tool) {
  auto arguments = std::make_shared<VklArguments>();
  CLI::App* app = tool.add_subcommand("vkl", "Send a VKL printer command (pulowSendVKL)");
  AddPortArgument(*app, arguments->port);
  arguments->textOption = app->add_option("TEXT", arguments->text, "The command text");
  return {app, [arguments](const ToolContext& context) { RunVkl(context, *arguments); }};
}

}  // namespace tlmpu_tool
