// Typed reading of one field of a machine file, with messages that name the
// file, the field's path and what was expected.
#pragma once

#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "machine_description.h"

namespace simmachine {

// Key order is kept, so a device ID given as fields keeps its order.
using Json = nlohmann::ordered_json;

inline constexpr uint32_t kMaxDelayMs = 600000;

class Field {
 public:
  // `value` null: the field is absent.
  Field(const Json& value, const std::string& file, std::string path)
      : value_(&value), file_(file), path_(std::move(path)) {}

  bool Has(const std::string& name) const;
  Field Member(const std::string& name) const;
  Field Item(size_t index) const;
  // Each element of a list, in order.
  void ForEach(const std::function<void(const Field&)>& visit) const;
  // An object whose members are all among `known`.
  void RequireObject(std::initializer_list<const char*> known) const;

  std::string String() const;
  // Text that names something to Windows (a port, a printer): a NUL would
  // end the name there. `what` says what it names.
  std::string NameText(const std::string& what) const;
  bool Bool() const;
  // A whole number in [low, high], as a JSON number or a "0x..." string.
  uint32_t Number(uint32_t low, uint32_t high) const;
  // Text (its UTF-8 bytes) or {"hex": "1b 5b 4b"}.
  Bytes ByteString() const;
  // A port name of a kind the simulated machine can attach a printer to.
  std::string PortName(PortKind* kind) const;
  // The device ID as text, or as an object of fields whose values are text or
  // lists of text (joined with ',').
  std::string DeviceId() const;
  std::string SerialNumber() const;
  WindowsVersion Windows() const;
  // The ANSI code page: 1252 or 1251.
  uint32_t AnsiCodePage() const;
  Misbehaviour Misbehaviours() const;
  RoughSwitches Rough() const;
  SpoolerEntry Spooler() const;
  // An object whose members are all text, in order.
  std::vector<std::pair<std::string, std::string>> TextFields() const;
  AnswerMisbehaviour Answer(Protocol protocol) const;
  TimelineEvent Timeline() const;

  [[noreturn]] void Fail(const std::string& expected) const;

 private:
  Field(const std::string& file, std::string path)
      : value_(nullptr), file_(file), path_(std::move(path)) {}
  std::string MemberPath(const std::string& name) const;
  // The member `name` whose value is `value`, found while going through the
  // object's members (looking it up by name again would cost a search).
  Field At(const std::string& name, const Json& value) const;

  const Json* value_;
  const std::string& file_;
  std::string path_;
};

// One element of "printers".
void ReadPrinter(const Field& field, PrinterDescription& printer);

// nlohmann's parse message without its "[json.exception...]" tag.
std::string JsonErrorText(const std::string& what);

}  // namespace simmachine
