// tlmpu vendor PORT --request N [--value V] [--read N | --set [--data HEX]]:
// one USB vendor request, asking for its answer (pulowGetVendorRequest) or
// sending data with it (pulowSetVendorRequest).
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kMaxAnswer = 65536;
constexpr size_t kHeaderBytes = 3;  // request, value high byte, value low byte

struct VendorArguments {
  std::string port;
  uint32_t request = 0;
  uint32_t value = 0;
  uint32_t read = 64;
  bool set = false;
  std::string data;
};

void RunGet(const ToolContext& context, const PortSession& session,
            const VendorArguments& arguments) {
  Bytes answer(arguments.read, 0);
  uint32_t count = 0;
  {
    WaitNotice notice("pulowGetVendorRequest");
    if (pulowGetVendorRequest(session.handle(), arguments.request, arguments.value, answer.data(),
                              arguments.read, &count) == 0)
      throw session.Failure("pulowGetVendorRequest");
  }
  answer.resize(count);
  Json document = session.Identity();
  document["request"] = arguments.request;
  document["value"] = arguments.value;
  document["read"] = {
      {"count", answer.size()}, {"hex", HexString(answer)}, {"text", EscapedText(answer)}};
  context.Emit(document, [&](std::ostream& out) {
    out << session.label() << ": vendor request " << arguments.request << " value "
        << arguments.value << " answered " << answer.size() << " bytes\n";
    for (const std::string& line : HexDumpLines(answer))
      out << "  " << line << "\n";
  });
}

void RunSet(const ToolContext& context, const PortSession& session,
            const VendorArguments& arguments, const Bytes& data) {
  // The export writes the request and the value into the header itself.
  Bytes buffer(kHeaderBytes + data.size(), 0);
  for (size_t i = 0; i < data.size(); ++i)
    buffer[kHeaderBytes + i] = data[i];
  {
    WaitNotice notice("pulowSetVendorRequest");
    if (pulowSetVendorRequest(session.handle(), buffer.data(), static_cast<uint32_t>(buffer.size()),
                              static_cast<uint8_t>(arguments.request),
                              static_cast<uint16_t>(arguments.value)) == 0)
      throw session.Failure("pulowSetVendorRequest");
  }
  Json document = session.Identity();
  document["request"] = arguments.request;
  document["value"] = arguments.value;
  document["sent"] = {{"count", buffer.size()}, {"hex", HexString(buffer)}};
  context.Emit(document, [&](std::ostream& out) {
    out << session.label() << ": vendor request " << arguments.request << " value "
        << arguments.value << " sent with " << data.size() << " bytes of data\n";
  });
}

void RunVendor(const ToolContext& context, const VendorArguments& arguments) {
  std::string problem;
  auto data = ParseHex(arguments.data, &problem);
  if (!data)
    throw ToolFailure(kExitUsage, "--data: " + problem, "give the bytes as hex, e.g. 01ff");
  if (!data->empty() && !arguments.set)
    throw ToolFailure(kExitUsage, "--data goes with --set");
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  if (arguments.set)
    RunSet(context, session, arguments, *data);
  else
    RunGet(context, session, arguments);
}

}  // namespace

Command AddVendorCommand(CLI::App& tool) {
  auto arguments = std::make_shared<VendorArguments>();
  CLI::App* app = tool.add_subcommand(
      "vendor",
      "A USB vendor request: its answer (pulowGetVendorRequest), or with --set sent with data "
      "(pulowSetVendorRequest)");
  AddPortArgument(*app, arguments->port);
  app->add_option("--request", arguments->request, "The request code, 0 to 255")
      ->required()
      ->check(CLI::Range(0u, 255u));
  app->add_option("--value", arguments->value, "The request's value, 0 to 65535")
      ->check(CLI::Range(0u, 65535u))
      ->capture_default_str();
  CLI::Option* read =
      app->add_option("--read", arguments->read, "Bytes of answer to take, 1 to 65536")
          ->check(CLI::Range(1u, kMaxAnswer))
          ->capture_default_str();
  app->add_flag("--set", arguments->set, "Send the request with data instead of asking")
      ->excludes(read);
  app->add_option("--data", arguments->data, "With --set: the data after the header, in hex");
  return {app, [arguments](const ToolContext& context) { RunVendor(context, *arguments); }};
}

}  // namespace tlmpu_tool
