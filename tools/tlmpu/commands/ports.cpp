// tlmpu ports: the working ports (pulowWorkingPort, pulowWorkingPort4VKNP),
// each with the model of its printer when it answers.
#include <iomanip>
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/error_names.h"
#include "tools/tlmpu/host.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/printer_queries.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

// Serves both as the size told to the export and as the bound of the parsing loop.
constexpr uint32_t kListSize = 8192;

using ListExport = uint32_t(PU_CALL*)(char*, uint32_t, uint32_t*);

// An empty list with error 0 means the export succeeded and found no ports.
struct PortList {
  std::vector<std::string> ports;
  uint32_t error = 0;  // when the export failed
};

// The export's list: names each followed by '\'.
PortList AskPortList(ListExport list) {
  std::vector<char> buffer(kListSize, '\0');
  uint32_t count = 0;
  PortList result;
  // The error code is fetched at once, before another library call can replace it.
  if (list(buffer.data(), kListSize, &count) == 0) {
    result.error = LastError();
    return result;
  }
  std::string name;
  // A name is stored when its '\' arrives: "USB001\USB002\" with a count of 14 gives two ports.
  // The second bound keeps the loop inside the buffer whatever count says.
  for (uint32_t i = 0; i < count && i < kListSize; ++i) {
    if (buffer[i] == '\\') {
      result.ports.push_back(name);
      name.clear();
    } else {
      name += buffer[i];
    }
  }
  return result;
}

// A missing model means the printer gave no answer and error says why. A model that is present but
// empty means it answered without naming one.
struct PortRow {
  std::string port;
  const char* kind;
  std::optional<std::string> model;
  uint32_t error = 0;
};

PortRow Describe(const CommonOptions& options, const std::string& port, const char* kind) {
  PortRow row{port, kind, std::nullopt, 0};
  try {
    CommonOptions byPort = options;
    byPort.printer.clear();
    PortSession session(byPort, port);
    TextAnswer model = AskText(session.handle(), puGetMDL, "puGetMDL");
    row.model = model.value;
    row.error = model.error;
  } catch (const ToolFailure& failure) {
    row.error = failure.code().value_or(0);
  }
  return row;
}

bool AnyNetworkPort(const std::vector<std::string>& ports) {
  for (const std::string& port : ports)
    if (IsNetworkPort(port))
      return true;
  return false;
}

void RunPorts(const ToolContext& context) {
  PortList usb;
  PortList network;
  {
    WaitNotice notice("pulowWorkingPort");
    usb = AskPortList(pulowWorkingPort);
    network = AskPortList(pulowWorkingPort4VKNP);
  }
  const std::vector<std::string> spooled = SpoolerPortNames();
  if (usb.error != 0)
    throw ToolFailure::Library("pulowWorkingPort", usb.error,
                               spooled.empty() ? "the spooler lists no port at all" : "");
  // pulowWorkingPort4VKNP fails as well when the spooler has no network
  // port: that is an empty list. With network ports listed it is a failure.
  if (network.error != 0 && AnyNetworkPort(spooled))
    throw ToolFailure::Library("pulowWorkingPort4VKNP", network.error,
                               "the spooler lists network ports; `tlmpu locks` probes them");
  std::vector<PortRow> rows;
  for (const std::string& port : usb.ports)
    rows.push_back(Describe(context.options, port, "usb"));
  for (const std::string& port : network.ports)
    rows.push_back(Describe(context.options, port, "network"));

  Json list = Json::array();
  for (const PortRow& row : rows) {
    Json entry = {{"port", row.port},
                  {"kind", row.kind},
                  {"model", row.model ? Json(*row.model) : Json(nullptr)}};
    if (!row.model)
      entry["error"] = ErrorJson(row.error);
    list.push_back(entry);
  }
  Json document = {{"ports", list}};
  context.Emit(document, [&](std::ostream& out) {
    if (rows.empty())
      out << "no working ports\n";
    for (const PortRow& row : rows) {
      out << std::left << std::setw(16) << row.port << std::setw(9) << row.kind;
      if (row.model)
        out << (row.model->empty() ? "(no model)" : ShownText(*row.model)) << "\n";
      else
        out << "no answer: " << DescribeError(row.error) << "\n";
    }
  });
}

}  // namespace

Command AddPortsCommand(CLI::App& tool) {
  CLI::App* app = tool.add_subcommand(
      "ports", "Working ports (USB and network), each with its model when it answers");
  return {app, [](const ToolContext& context) { RunPorts(context); }};
}

}  // namespace tlmpu_tool
