// tlmpu info PORT: what the library reads from the printer's identity.
#include <algorithm>
#include <iomanip>
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/device_id_fields.h"
#include "tools/tlmpu/error_names.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/printer_queries.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kModelPli = PU_MODEL_PLI;
constexpr uint32_t kModelUnknown = PU_MODEL_UNKNOWN;

std::string DatabaseFlagsText(uint32_t flags) {
  if (flags == kModelUnknown)
    return HexCode(flags) + " (not the maker's printer, or a model the table marks unknown)";
  if (flags == 0)
    return HexCode(flags) + " (model not in the table)";
  std::string bits;
  for (int bit = 0; bit < 32; ++bit) {
    uint32_t value = 1u << bit;
    if ((flags & value) == 0)
      continue;
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    bits += std::string(bits.empty() ? "" : ", ") + (value == kModelPli ? "PLI " : "") + text;
  }
  return HexCode(flags) + " (" + bits + ")";
}

struct InfoResult {
  Json document;
  std::vector<std::pair<std::string, std::string>> lines;  // label, text
};

// Adds one answer: the value, or null and the error under "errors".
void AddAnswer(InfoResult& result, const char* key, const char* label, const TextAnswer& answer) {
  if (answer.value) {
    result.document[key] = *answer.value;
    result.lines.emplace_back(label, answer.value->empty() ? "(empty)" : ShownText(*answer.value));
  } else {
    result.document[key] = nullptr;
    result.document["errors"][key] = ErrorJson(answer.error);
    result.lines.emplace_back(label, "not available: " + DescribeError(answer.error));
  }
}

void RunInfo(const ToolContext& context, const std::string& portArgument) {
  std::string port = RequirePort(context, portArgument);
  PortSession session(context.options, port);
  PortHandle* handle = session.handle();

  TextAnswer deviceId = AskDeviceId(handle);
  if (!deviceId.value)
    throw ToolFailure::Library("puDeviceID on " + session.label(), deviceId.error);
  auto fields = SplitDeviceId(*deviceId.value);
  std::string manufacturer = FieldValue(fields, "MFG");
  if (manufacturer.empty())
    manufacturer = FieldValue(fields, "MANUFACTURER");
  std::vector<std::string> commandSets = SplitList(FieldValue(fields, "CMD"));

  InfoResult result;
  result.document = session.Identity();
  result.document["deviceId"] = *deviceId.value;
  Json fieldObject = Json::object();
  for (const auto& [key, value] : fields)
    if (!fieldObject.contains(key))
      fieldObject[key] = value;
  result.document["fields"] = fieldObject;
  result.document["manufacturer"] = manufacturer;
  result.lines.emplace_back("device ID", ShownText(*deviceId.value));
  result.lines.emplace_back("manufacturer",
                            manufacturer.empty() ? "(none)" : ShownText(manufacturer));

  AddAnswer(result, "manufacturerId", "manufacturer ID", AskText(handle, puGetMID, "puGetMID"));
  AddAnswer(result, "model", "model", AskText(handle, puGetMDL, "puGetMDL"));
  AddAnswer(result, "version", "version", AskText(handle, puGetVER, "puGetVER"));

  result.document["commandSets"] = commandSets;
  std::string setsText;
  for (const std::string& set : commandSets)
    setsText += (setsText.empty() ? "" : ", ") + set;
  result.lines.emplace_back("command sets", setsText.empty() ? "(none)" : ShownText(setsText));

  bool pli = puIsPLI(handle) != 0;
  result.document["pli"] = pli;
  result.lines.emplace_back("PLI", pli ? "yes" : "no");

  uint32_t flags = puSearchPrinterDB(handle, nullptr, 0);
  result.document["databaseFlags"] = flags;
  result.lines.emplace_back("database flags", DatabaseFlagsText(flags));

  AddAnswer(result, "serialNumber", "serial number", AskText(handle, puGetiSN, "puGetiSN"));

  PortStatusAnswer status = AskPortStatus(handle);
  if (status.status) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", *status.status);
    result.document["portStatus"] = {{"byte", *status.status},
                                     {"text", DescribePortStatus(*status.status)}};
    result.lines.emplace_back("port status",
                              std::string(byte) + " (" + DescribePortStatus(*status.status) + ")");
  } else {
    result.document["portStatus"] = nullptr;
    result.document["errors"]["portStatus"] = ErrorJson(status.error);
    result.lines.emplace_back("port status", "not available: " + DescribeError(status.error));
  }

  context.Emit(result.document, [&](std::ostream& out) {
    std::string title = FieldValue(fields, "DES");
    out << session.label() << (title.empty() ? "" : "  " + ShownText(title)) << "\n";
    for (const auto& [label, text] : result.lines)
      out << "  " << std::left << std::setw(16) << label << text << "\n";
    size_t keyWidth = 0;
    for (const auto& field : fields)
      keyWidth = std::max(keyWidth, ShownText(field.first).size());
    bool first = true;
    for (const auto& [key, value] : fields) {
      out << "  " << std::left << std::setw(16) << (first ? "fields" : "")
          << std::setw(static_cast<int>(keyWidth + 2)) << ShownText(key) << ShownText(value)
          << "\n";
      first = false;
    }
  });
}

}  // namespace

Command AddInfoCommand(CLI::App& tool) {
  auto port = std::make_shared<std::string>();
  CLI::App* app = tool.add_subcommand(
      "info",
      "Device ID fields, manufacturer, model, version, command sets, database flags, "
      "serial number and port status");
  AddPortArgument(*app, *port);
  return {app, [port](const ToolContext& context) { RunInfo(context, *port); }};
}

}  // namespace tlmpu_tool
