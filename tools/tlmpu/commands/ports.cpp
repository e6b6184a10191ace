// tlmpu ports: the working ports (pulowWorkingPort, pulowWorkingPort4VKNP),
// each with the model of its printer when it answers.
#include <iomanip>
#include <memory>

#include "commands/command.h"
#include "error_names.h"
#include "host.h"
#include "port_session.h"
#include "printer_queries.h"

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

// Opens the port just long enough to ask for the model. A ToolFailure ends up in the row instead
// of leaving the function, so one port that is held or dead does not stop the listing of the
// others.
PortRow Describe(const CommonOptions& options, const std::string& port, const char* kind) {
  PortRow row{port, kind, std::nullopt, 0};
  try {
    // The port is named explicitly here, so a --printer choice is cleared from a copy of the
    // options; otherwise it would compete with the port.
    CommonOptions byPort = options;
    byPort.printer.clear();
    PortSession session(byPort, port);
    TextAnswer model = AskText(session.handle(), puGetMDL);
    row.model = model.value;
    row.error = model.error;
  } catch (const ToolFailure& failure) {
    // A failure that did not come from an export carries no code and is recorded as 0.
    row.error = failure.code().value_or(0);
  }
  return row;
}

void RunPorts(const ToolContext& context) {
  // Both lists are complete before the first port is opened. USB rows come before network rows in
  // the output.
  PortList usb = AskPortList(pulowWorkingPort);
  PortList network = AskPortList(pulowWorkingPort4VKNP);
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
  // pulowWorkingPort4VKNP fails when the spooler has no network port: that
  // is an empty list, shown with its code for the record.
  if (usb.error != 0)
    document["errors"]["usb"] = ErrorJson(usb.error);
  if (network.error != 0)
    document["errors"]["network"] = ErrorJson(network.error);

  context.Emit(document, [&](std::ostream& out) {
    // Only the USB failure is worth a line of text; the network code goes into the JSON document
    // alone.
    if (usb.error != 0)
      out << "USB ports: pulowWorkingPort failed: " << DescribeError(usb.error) << "\n";
    if (rows.empty())
      out << "no working ports\n";
    for (const PortRow& row : rows) {
      out << std::left << std::setw(16) << row.port << std::setw(9) << row.kind;
      if (row.model)
        out << (row.model->empty() ? "(no model)" : *row.model) << "\n";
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
