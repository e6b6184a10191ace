#include "machine_file.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "json_document.h"
#include "machine_values.h"

namespace simmachine {

// The base message is built from the parameters before they are moved into the members; base
// classes are initialised first, so this order is fixed.
MachineFileError::MachineFileError(std::string file, std::string field, std::string problem)
    : std::runtime_error(file + ": " + (field.empty() ? "" : field + ": ") + problem),
      file_(std::move(file)),
      field_(std::move(field)),
      problem_(std::move(problem)) {}

namespace {

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Ports are compared exactly. The later of two equal entries is reported, since insert fails only
// on the second.
void CheckDistinctPorts(const Field& printers, const MachineDescription& machine) {
  std::set<std::string> seen;
  for (size_t i = 0; i < machine.printers.size(); ++i) {
    if (!seen.insert(machine.printers[i].port).second)
      printers.Item(i).Member("port").Fail("a port that no other printer of the file uses");
  }
  // Spooler names are unique without regard to letter case, as on Windows.
  std::set<std::string> names;
  for (size_t i = 0; i < machine.printers.size(); ++i) {
    const auto& spooler = machine.printers[i].spooler;
    if (spooler && !names.insert(LowerCase(spooler->name)).second)
      printers.Item(i).Member("spooler").Member("name").Fail(
          "a spooler name that no other printer of the file uses");
  }
}

MachineDescription ReadDocument(const Json& document, const std::string& source);

// A number too large for a double is refused where it stands, with what the
// field expects: the text is read once more with null in its place, and
// the field's complaint names the number as written.
MachineDescription ReadOverflowedText(std::string text, const std::string& source,
                                      const NumberOverflow& overflow) {
  const std::string stated =
      "expected a number a machine file can hold, found " + overflow.text + " (too large)";
  size_t at = text.rfind(overflow.text, overflow.end);
  if (at == std::string::npos)
    throw MachineFileError(source, overflow.field, stated);
  text.replace(at, overflow.text.size(), "null");
  try {
    // Should no field refuse the null in its place, the number is refused below.
    ReadDocument(ParseJsonDocument(text, source), source);
  } catch (const NumberOverflow&) {
    throw MachineFileError(source, overflow.field, stated);
  } catch (const MachineFileError& error) {
    const std::string foundNull = "found null";
    std::string problem = error.problem();
    if (error.field() != overflow.field || problem.size() < foundNull.size() ||
        problem.compare(problem.size() - foundNull.size(), foundNull.size(), foundNull) != 0)
      throw;
    problem.replace(problem.size() - foundNull.size(), foundNull.size(), "found " + overflow.text);
    throw MachineFileError(source, error.field(), problem);
  }
  throw MachineFileError(source, overflow.field, stated);
}

MachineDescription ReadDocument(const Json& document, const std::string& source) {
  if (!document.is_object())
    throw MachineFileError(source, "", "expected a JSON object {\"machine\": ...}");
  Field root(document, source, "");
  root.RequireObject(
      {"machine", "description", "windows", "codePage", "printers", "spoolerPorts", "coarseTick"});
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
  if (root.Has("codePage"))
    machine.codePage = root.Member("codePage").AnsiCodePage();
  if (root.Has("printers")) {
    Field printers = root.Member("printers");
    printers.ForEach([&](const Field& item) {
      PrinterDescription printer;
      ReadPrinter(item, printer);
      machine.printers.push_back(std::move(printer));
    });
    CheckDistinctPorts(printers, machine);
  }
  if (root.Has("coarseTick"))
    machine.coarseTick = root.Member("coarseTick").Bool();
  if (root.Has("spoolerPorts"))
    root.Member("spoolerPorts").ForEach([&](const Field& item) {
      machine.spoolerPorts.push_back(item.NameText("a port name"));
    });
  return machine;
}

}  // namespace

MachineDescription ParseMachineText(const std::string& text, const std::string& source) {
  try {
    return ReadDocument(ParseJsonDocument(text, source), source);
  } catch (const NumberOverflow& overflow) {
    return ReadOverflowedText(text, source, overflow);
  } catch (const Json::exception& error) {
    // Whatever else the JSON library refuses is the file's fault too.
    throw MachineFileError(source, "", JsonErrorText(error.what()));
  }
}

MachineDescription ReadMachineFile(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw MachineFileError(path, "", "is a directory; expected a machine file (JSON)");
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
