// tlmpu raw PORT --write HEX (or --write-file FILE) --read N: bytes to and
// from the printer with puWrite and puRead, nothing in between.
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/input_file.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kMaxRead = 65536;
// Above these the library takes its default instead (4000 ms, 2000 ms).
constexpr uint32_t kMaxWriteTimeoutMs = 30000;
constexpr uint32_t kMaxReadTimeoutMs = 15000;

struct RawArguments {
  std::string port;
  std::string write;
  std::string writeFile;
  uint32_t read = 0;
  uint32_t timeout = 0;
};

// Gives the same bytes twice, as exact hex and as readable text, along with their number.
Json ReadJson(const Bytes& bytes) {
  return {{"count", bytes.size()}, {"hex", HexString(bytes)}, {"text", EscapedText(bytes)}};
}

Bytes DataToWrite(const RawArguments& arguments) {
  if (!arguments.writeFile.empty()) {
    std::string bytes = ReadInput("--write-file", arguments.writeFile);
    return Bytes(bytes.begin(), bytes.end());
  }
  std::string problem;
  auto data = ParseHex(arguments.write, &problem);
  if (!data)
    throw ToolFailure(kExitUsage, "--write: " + problem, "give the bytes as hex, e.g. 1b40");
  return *data;
}

void CheckTimeout(const RawArguments& arguments, bool writes) {
  if (writes && arguments.timeout > kMaxWriteTimeoutMs)
    throw ToolFailure(
        kExitUsage, "--timeout " + std::to_string(arguments.timeout) + ": a write waits at most " +
                        std::to_string(kMaxWriteTimeoutMs) +
                        " ms; the library takes a longer time-out as its default, 4000 ms");
  if (arguments.read != 0 && arguments.timeout > kMaxReadTimeoutMs)
    throw ToolFailure(kExitUsage,
                      "--timeout " + std::to_string(arguments.timeout) + ": a read waits at most " +
                          std::to_string(kMaxReadTimeoutMs) +
                          " ms; the library takes a longer time-out as its default, 2000 ms");
}

// Writes all of `data`, looping on the count as the port may take part of
// it; a write that fails or takes nothing more ends it as a failure.
void WriteAll(const PortSession& session, const Bytes& data, uint32_t timeout) {
  uint32_t written = 0;
  while (written < data.size()) {
    const auto left = static_cast<uint32_t>(data.size() - written);
    uint32_t took = 0;
    const std::string sofar = written == 0 ? ""
                                           : " (after " + std::to_string(written) + " of " +
                                                 std::to_string(data.size()) + " bytes)";
    WaitNotice notice("puWrite");
    if (puWrite(session.handle(), data.data() + written, left, &took, timeout) == 0)
      throw session.Failure("puWrite" + sofar);
    if (took == 0)
      throw ToolFailure(kExitLibraryFailure,
                        "puWrite on " + session.label() + " took no more bytes: wrote " +
                            std::to_string(written) + " of " + std::to_string(data.size()));
    written += took;
  }
}

void RunRaw(const ToolContext& context, const RawArguments& arguments) {
  const Bytes data = DataToWrite(arguments);
  if (data.empty() && arguments.read == 0)
    throw ToolFailure(kExitUsage, "give --write HEX, --write-file FILE, --read N, or both");
  CheckTimeout(arguments, !data.empty());

  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  Json document = session.Identity();
  if (!data.empty()) {
    WriteAll(session, data, arguments.timeout);
    document["written"] = data.size();
    document["writeHex"] = HexString(data);
  }
  Bytes received;
  if (arguments.read != 0) {
    received.resize(arguments.read);
    uint32_t count = 0;
    WaitNotice notice("puRead");
    if (puRead(session.handle(), received.data(), arguments.read, &count, arguments.timeout) == 0)
      throw session.Failure("puRead",
                            "the printer still answers its device ID but sent nothing in time: it "
                            "answers only what a command asks for (--write one first); --trace "
                            "shows the exchange");
    received.resize(count);
    document["read"] = ReadJson(received);
  }
  context.Emit(document, [&](std::ostream& out) {
    if (!data.empty())
      out << session.label() << ": wrote " << data.size() << " bytes\n";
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
  CLI::Option* hex = app->add_option("--write", arguments->write,
                                     "Bytes to write, in hex (1b 40, 1b40, 0x1b,0x40)");
  app->add_option("--write-file", arguments->writeFile,
                  "Write the bytes of this file as they are ('-': stdin)")
      ->excludes(hex);
  app->add_option("--read", arguments->read, "Read up to N bytes after the write")
      ->check(CLI::Range(1u, kMaxRead));
  app->add_option("--timeout", arguments->timeout,
                  "Time-out of the write (at most 30000) and of the read (at most 15000), in "
                  "milliseconds; 0: the port's default");
  return {app, [arguments](const ToolContext& context) { RunRaw(context, *arguments); }};
}

}  // namespace tlmpu_tool
