// tlmpu vkl PORT TEXT: one VKL printer command (pulowSendVKL). The library
// frames the text and writes it; the printer sends no answer. The text's
// own line break before the frame's end line is the caller's to give.
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/input_file.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

// What the frame adds to the text, as the library's header states, and the
// longest text its 4096-byte frame holds.
constexpr size_t kVklFrameOverhead = 23;
constexpr size_t kVklMaxCharacters = 4073;

struct VklArguments {
  std::string port;
  std::string text;
  std::string file;
  CLI::Option* textOption = nullptr;
};

// The command's bytes: TEXT with its escapes, or the file's bytes as they are.
std::string CommandText(const VklArguments& arguments) {
  std::string text;
  if (!arguments.file.empty()) {
    text = ReadInput("--file", arguments.file);
  } else {
    std::string problem;
    auto parsed = ParseEscapes(arguments.text, &problem);
    if (!parsed)
      throw ToolFailure(kExitUsage, "TEXT: " + problem, "a backslash itself is \\\\");
    text = *parsed;
  }
  if (text.find('\0') != std::string::npos)
    throw ToolFailure(kExitUsage,
                      "a VKL command cannot hold a NUL byte (the library takes the "
                      "text up to its first NUL)");
  return text;
}

void RunVkl(const ToolContext& context, VklArguments arguments) {
  // With --printer, the one positional argument given is the text.
  const bool textGiven = arguments.textOption->count() != 0 || !arguments.file.empty();
  if (!context.options.printer.empty() && !textGiven && !arguments.port.empty()) {
    arguments.text = arguments.port;
    arguments.port.clear();
  } else if (!textGiven) {
    throw ToolFailure(kExitUsage, "give the command TEXT after the PORT, or --file FILE",
                      "e.g. tlmpu vkl USB001 \"INFO STATUS\\n\"");
  }
  const std::string text = CommandText(arguments);
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  {
    WaitNotice notice("pulowSendVKL");
    if (pulowSendVKL(session.handle(), text.c_str()) == 0) {
      const std::string whenTooLong = text.size() > kVklMaxCharacters
                                          ? "the text has " + std::to_string(text.size()) +
                                                " characters; a VKL command holds at most " +
                                                std::to_string(kVklMaxCharacters)
                                          : "";
      ToolFailure failure = session.Failure("pulowSendVKL");
      throw whenTooLong.empty() ? failure : failure.WithHint(whenTooLong);
    }
  }
  const size_t frame = text.size() + kVklFrameOverhead;
  Json document = session.Identity();
  document["text"] = text;
  document["characters"] = text.size();
  document["frameBytes"] = frame;
  context.Emit(document, [&](std::ostream& out) {
    out << session.label() << ": sent a VKL command of " << text.size() << " characters (" << frame
        << " bytes with its frame)\n";
  });
}

}  // namespace

Command AddVklCommand(CLI::App& tool) {
  auto arguments = std::make_shared<VklArguments>();
  CLI::App* app = tool.add_subcommand(
      "vkl",
      "Send a VKL printer command (pulowSendVKL). The frame's end line follows the text at "
      "once: the line break before it is the caller's, so end TEXT with \\n "
      "(\"INFO STATUS\\n\"). At most 4073 characters.");
  AddPortArgument(*app, arguments->port);
  arguments->textOption = app->add_option(
      "TEXT", arguments->text, "The command text; \\n, \\r, \\t, \\\\ and \\xHH are its bytes");
  app->add_option("--file", arguments->file,
                  "Send the bytes of this file as they are instead of TEXT ('-': stdin)")
      ->excludes(arguments->textOption);
  return {app, [arguments](const ToolContext& context) { RunVkl(context, *arguments); }};
}

}  // namespace tlmpu_tool
