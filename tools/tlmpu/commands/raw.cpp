// tlmpu raw PORT --write HEX --read N: bytes to and from the printer with
// puWrite and puRead, nothing in between.
#include <memory>

#include "bytes_text.h"
#include "commands/command.h"
#include "port_session.h"

namespace tlmpu_tool {
namespace {

// Enforced by the range check on --read, which also bounds the buffer RunRaw allocates.
constexpr uint32_t kMaxRead = 65536;

struct RawArguments {
  std::string port;
  std::string write;
  uint32_t read = 0;
  uint32_t timeout = 0;
};

// Gives the same bytes twice, as exact hex and as readable text, along with their number.
Json ReadJson(const Bytes& bytes) {
  return {{"count", bytes.size()}, {"hex", HexString(bytes)}, {"text", EscapedText(bytes)}};
}

void RunRaw(const ToolContext& context, const RawArguments& arguments) {
  std::string problem;
  // Without --write this text is empty, and a command that only reads relies on it parsing to zero
  // bytes rather than to an error.
  auto data = ParseHex(arguments.write, &problem);
  if (!data)
    throw ToolFailure(kExitUsage, "--write: " + problem, "give the bytes as hex, e.g. 1b40");
  // The option's range starts at 1, so a read of 0 can only mean that --read was not given.
  if (data->empty() && arguments.read == 0)
    throw ToolFailure(kExitUsage, "give --write HEX, --read N, or both");

  // The port is opened after the arguments have been checked, so a wrong command line sends
  // nothing to the printer.
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  Json document;
  document["port"] = session.label();
  uint32_t written = 0;
  // The write goes first so that the read can collect the printer's answer to it. A short write is
  // not treated as a failure: written and the requested size are both reported.
  if (!data->empty()) {
    if (puWrite(session.handle(), data->data(), static_cast<uint32_t>(data->size()), &written,
                arguments.timeout) == 0)
      throw session.Failure("puWrite");
    document["written"] = written;
    document["writeHex"] = HexString(*data);
  }
  Bytes received;
  if (arguments.read != 0) {
    // Sized to the full request for the call, then cut to what arrived. If 64 bytes are asked for
    // and 10 come, 10 are shown; a successful read of none still gives a "read" entry with count
    // 0.
    received.resize(arguments.read);
    uint32_t count = 0;
    if (puRead(session.handle(), received.data(), arguments.read, &count, arguments.timeout) == 0)
      throw session.Failure("puRead");
    received.resize(count);
    document["read"] = ReadJson(received);
  }
  context.Emit(document, [&](std::ostream& out) {
    if (!data->empty())
      out << session.label() << ": wrote " << written << " of " << data->size() << " bytes\n";
    if (arguments.read != 0) {
      out << session.label() << ": read " << received.size() << " bytes\n";
      for (const std::string& line : HexDumpLines(received))
        out << "  " << line << "\n";
    }
  });
}

}  // namespace

Command AddRawCommand(CLI::App& tool) {
  auto arguments = std::make_shared<RawArguments>();
  CLI::App* app =
      tool.add_subcommand("raw", "Write bytes to the port and read its answer (puWrite, puRead)");
  AddPortArgument(*app, arguments->port);
  app->add_option("--write", arguments->write, "Bytes to write, in hex (1b 40, 1b40, 0x1b,0x40)");
  app->add_option("--read", arguments->read, "Read up to N bytes after the write")
      ->check(CLI::Range(1u, kMaxRead));
  // The value is handed to the write and to the read separately, so it does not limit the two
  // together.
  app->add_option("--timeout", arguments->timeout,
                  "Time-out of the write and the read in milliseconds (0: the port's default)");
  return {app, [arguments](const ToolContext& context) { RunRaw(context, *arguments); }};
}

}  // namespace tlmpu_tool
