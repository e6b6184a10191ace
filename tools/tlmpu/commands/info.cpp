// tlmpu info PORT: what the library reads from the printer's identity.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <optional>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/device_id_fields.h"
#include "tools/tlmpu/error_names.h"
#include "tools/tlmpu/host.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/printer_queries.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kModelPli = PU_MODEL_PLI;
constexpr uint32_t kModelUnknown = PU_MODEL_UNKNOWN;

// The two special values are handled before the bit list, since kModelUnknown would otherwise be
// spelled out as ordinary bits. Flags of 0x5 would list "0x1, 0x4", with "PLI " put before the bit
// equal to kModelPli.
std::string DatabaseFlagsText(uint32_t flags) {
  if (flags == kModelUnknown)
    return HexCode(flags) + " (not the maker's printer, or a model the table marks unknown)";
  if (flags == 0)
    return HexCode(flags) + " (model not in the table)";
  std::string bits;
  for (int bit = 0; bit < 32; ++bit) {
    // Unsigned, so that the shift by 31 is well defined.
    uint32_t value = 1u << bit;
    if ((flags & value) == 0)
      continue;
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    bits += std::string(bits.empty() ? "" : ", ") + (value == kModelPli ? "PLI " : "") + text;
  }
  return HexCode(flags) + " (" + bits + ")";
}

// Codes with which a query says the printer or the port simply has no such
// answer: shown as absent, they do not fail the command.
struct AbsentWhen {
  std::vector<uint32_t> codes;
  const char* shown;  // what the text output says instead of a value
};
// puGetMDL, puGetVER: the device ID has no such field.
const AbsentWhen kNotInDeviceId = {{PU_ERR_REQUEST_FAILED}, "(not in the device ID)"};
// puGetiSN, puGetStatus: the port's kind does not serve the query (a
// network port; the serial number on a port monitor's port).
const AbsentWhen kNotServed = {{PU_ERR_UNSUPPORTED_PORT, PU_ERR_UNSUPPORTED_PLATFORM},
                               "(not served on this port)"};
const AbsentWhen kNeverAbsent = {{}, ""};

struct InfoResult {
  Json document;
  std::vector<std::pair<std::string, std::string>> lines;  // label, text
  std::vector<std::pair<std::string, uint32_t>> failures;  // call, code
};

// A failed query: null under `key`, the error under "errors", and the
// failure kept for the exit code, unless the code says the answer is absent.
void AddFailure(InfoResult& result, const char* key, const char* label, const char* call,
                uint32_t error, const AbsentWhen& absent) {
  result.document[key] = nullptr;
  if (std::find(absent.codes.begin(), absent.codes.end(), error) != absent.codes.end()) {
    result.lines.emplace_back(label, absent.shown);
    return;
  }
  result.document["errors"][key] = ErrorJson(error);
  result.lines.emplace_back(label, "not available: " + DescribeError(error));
  result.failures.emplace_back(call, error);
}

// Adds one answer: the value, or the failure.
void AddAnswer(InfoResult& result, const char* key, const char* label, const char* call,
               const TextAnswer& answer, const AbsentWhen& absent) {
  if (!answer.value) {
    AddFailure(result, key, label, call, answer.error, absent);
    return;
  }
  result.document[key] = *answer.value;
  result.lines.emplace_back(label, answer.value->empty() ? "(empty)" : ShownText(*answer.value));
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

  AddAnswer(result, "manufacturerId", "manufacturer ID", "puGetMID",
            AskText(handle, puGetMID, "puGetMID"), kNeverAbsent);
  AddAnswer(result, "model", "model", "puGetMDL", AskText(handle, puGetMDL, "puGetMDL"),
            kNotInDeviceId);
  AddAnswer(result, "version", "version", "puGetVER", AskText(handle, puGetVER, "puGetVER"),
            kNotInDeviceId);

  result.document["commandSets"] = commandSets;
  std::string setsText;
  for (const std::string& set : commandSets)
    setsText += (setsText.empty() ? "" : ", ") + set;
  result.lines.emplace_back("command sets", setsText.empty() ? "(none)" : ShownText(setsText));

  // puIsPLI says "no" with PU_ERR_COMMAND_SET_MISSING; any other code is a
  // device ID it could not read.
  if (puIsPLI(handle) != 0) {
    result.document["pli"] = true;
    result.lines.emplace_back("PLI", "yes");
  } else if (uint32_t error = LastError(); error == PU_ERR_COMMAND_SET_MISSING) {
    result.document["pli"] = false;
    result.lines.emplace_back("PLI", "no");
  } else {
    AddFailure(result, "pli", "PLI", "puIsPLI", error, kNeverAbsent);
  }

  // puSearchPrinterDB has no code of its own: after PU_MODEL_UNKNOWN the
  // last error holds puDeviceID's code when the device ID could not be read.
  ClearLastError();
  uint32_t flags = puSearchPrinterDB(handle, nullptr, 0);
  if (uint32_t error = LastError(); flags == kModelUnknown && FindError(error) != nullptr) {
    AddFailure(result, "databaseFlags", "database flags", "puSearchPrinterDB", error, kNeverAbsent);
  } else {
    result.document["databaseFlags"] = flags;
    result.lines.emplace_back("database flags", DatabaseFlagsText(flags));
  }

  AddAnswer(result, "serialNumber", "serial number", "puGetiSN",
            AskText(handle, puGetiSN, "puGetiSN"), kNotServed);

  PortStatusAnswer status = AskPortStatus(handle);
  if (status.status) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", *status.status);
    result.document["portStatus"] = {{"byte", *status.status},
                                     {"text", DescribePortStatus(*status.status)}};
    result.lines.emplace_back("port status",
                              std::string(byte) + " (" + DescribePortStatus(*status.status) + ")");
  } else {
    AddFailure(result, "portStatus", "port status", "puGetStatus", status.error, kNotServed);
  }

  // Everything is shown; a query that failed fails the command, the first
  // of them named in the document and, in text, on stderr.
  std::optional<ToolFailure> failure;
  if (!result.failures.empty()) {
    const auto& [call, code] = result.failures.front();
    failure = session.Failure(call, {}, code).ShownInDocument();
    result.document["error"] = FailureJson(*failure);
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
  if (failure)
    throw *failure;
}

}  // namespace

Command AddInfoCommand(CLI::App& tool) {
  // CLI11 writes PORT into this string while parsing, after this function has returned. The copy
  // of the pointer in the lambda keeps the string alive until the command runs, so a plain local
  // would dangle.
  auto port = std::make_shared<std::string>();
  CLI::App* app = tool.add_subcommand(
      "info",
      "Device ID fields, manufacturer, model, version, command sets, database flags, "
      "serial number and port status");
  AddPortArgument(*app, *port);
  return {app, [port](const ToolContext& context) { RunInfo(context, *port); }};
}

}  // namespace tlmpu_tool
