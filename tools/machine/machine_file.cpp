#include "machine_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "machine_values.h"

namespace simmachine {

MachineFileError::MachineFileError(std::string file, std::string field, std::string problem)
    : std::runtime_error(file + ": " + (field.empty() ? "" : field + ": ") + problem),
      file_(std::move(file)),
      field_(std::move(field)),
      problem_(std::move(problem)) {}

namespace {

void ReadPrinter(const Field& field, PrinterDescription& printer) {
  field.RequireObject({"port", "deviceId", "serialNumber", "portStatus", "vendorReplies", "replies",
                       "misbehaviour"});
  printer.port = field.Member("port").UsbPortName();
  printer.deviceId = field.Member("deviceId").DeviceId();
  if (field.Has("serialNumber"))
    printer.serialNumber = field.Member("serialNumber").SerialNumber();
  if (field.Has("portStatus"))
    printer.portStatus = static_cast<uint8_t>(field.Member("portStatus").Number(0, 0xFF));
  if (field.Has("vendorReplies")) {
    field.Member("vendorReplies").ForEach([&](const Field& item) {
      item.RequireObject({"request", "value", "reply"});
      VendorReply reply;
      reply.request = static_cast<uint8_t>(item.Member("request").Number(0, 0xFF));
      reply.value =
          item.Has("value") ? static_cast<uint16_t>(item.Member("value").Number(0, 0xFFFF)) : 0;
      reply.reply = item.Member("reply").ByteString();
      printer.vendorReplies.push_back(std::move(reply));
    });
  }
  if (field.Has("replies")) {
    field.Member("replies").ForEach([&](const Field& item) {
      item.RequireObject({"when", "reply", "delayMs", "times"});
      ScriptedReply reply;
      if (item.Has("when"))
        reply.trigger = item.Member("when").ByteString();
      reply.reply = item.Member("reply").ByteString();
      if (item.Has("delayMs"))
        reply.delayMs = item.Member("delayMs").Number(0, kMaxDelayMs);
      if (item.Has("times"))
        reply.times = item.Member("times").Number(0, 0xFFFFFFFF);
      printer.replies.push_back(std::move(reply));
    });
  }
  if (field.Has("misbehaviour"))
    printer.misbehaviour = field.Member("misbehaviour").Misbehaviours();
}

void CheckDistinctPorts(const Field& printers, const MachineDescription& machine) {
  std::set<std::string> seen;
  for (size_t i = 0; i < machine.printers.size(); ++i) {
    if (!seen.insert(machine.printers[i].port).second)
      printers.Item(i).Member("port").Fail("a port that no other printer of the file uses");
  }
}

}  // namespace

MachineDescription ParseMachineText(const std::string& text, const std::string& source) {
  Json document;
  try {
    document = Json::parse(text);
    if (!document.is_object())
      throw MachineFileError(source, "", "expected a JSON object {\"machine\": ...}");
  } catch (const Json::parse_error& error) {
    throw MachineFileError(source, "", "not valid JSON: " + JsonErrorText(error.what()));
  }
  Field root(document, source, "");
  root.RequireObject({"machine", "description", "windows", "printers"});
  Field format = root.Member("machine");
  if (!root.Has("machine") || !document["machine"].is_string() ||
      document["machine"].get<std::string>() != kMachineFormat)
    format.Fail(std::string("\"") + kMachineFormat + "\"");

  MachineDescription machine;
  machine.source = source;
  if (root.Has("description"))
    machine.description = root.Member("description").String();
  if (root.Has("windows"))
    machine.windows = root.Member("windows").Windows();
  if (root.Has("printers")) {
    Field printers = root.Member("printers");
    printers.ForEach([&](const Field& item) {
      PrinterDescription printer;
      ReadPrinter(item, printer);
      machine.printers.push_back(std::move(printer));
    });
    CheckDistinctPorts(printers, machine);
  }
  return machine;
}

MachineDescription ReadMachineFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw MachineFileError(path, "", "cannot be opened for reading");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad())
    throw MachineFileError(path, "", "cannot be read");
  return ParseMachineText(text.str(), path);
}

}  // namespace simmachine
