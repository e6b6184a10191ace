#include "machine_values.h"

#include <cstdlib>
#include <cstring>

#include "machine_file.h"
#include "printer/core/rough_world.h"
#include "win32/machine.h"

namespace simmachine {
namespace {

constexpr size_t kShownTextLength = 40;
constexpr size_t kMaxSerialLength = 64;

std::string Describe(const Json* value) {
  if (value == nullptr)
    return "nothing";
  switch (value->type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::string: {
      std::string text = value->get<std::string>();
      if (text.size() > kShownTextLength) {
        // Cut before a character, never inside one of its UTF-8 bytes.
        size_t cut = kShownTextLength;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
          --cut;
        text = text.substr(0, cut) + "...";
      }
      return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    default:
      return value->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

struct NamedVersion {
  const char* key;
  WindowsVersion version;
};

// Each row follows the member order of WindowsVersion: "98" is version 4.10, platform 1, build
// 1998. Field::Windows lists the keys in its messages straight from this table.
const NamedVersion kVersions[] = {
    {"95", {"Windows 95", 4, 0, 1, 950}},
    {"98", {"Windows 98", 4, 10, 1, 1998}},
    {"me", {"Windows Me", 4, 90, 1, 3000}},
    {"nt4", {"Windows NT 4.0", 4, 0, 2, 1381}},
    {"2000", {"Windows 2000", 5, 0, 2, 2195}},
    {"xp", {"Windows XP", 5, 1, 2, 2600}},
    {"2003", {"Windows Server 2003", 5, 2, 2, 3790}},
    {"vista", {"Windows Vista", 6, 0, 2, 6002}},
    {"7", {"Windows 7", 6, 1, 2, 7601}},
};

struct NamedCode {
  const char* name;
  uint32_t value;
};

// The class driver's control requests, by the names machine files use.
const NamedCode kControls[] = {
    {"device-id", 0x16000C},  {"status", 0x220030},     {"vendor-set", 0x220038},
    {"vendor-get", 0x22003C}, {"soft-reset", 0x220040},
};

// No entry may have the value 0, which Misbehaviours takes as a sign that a name was not found.
const NamedCode kErrors[] = {
    {"ERROR_INVALID_FUNCTION", 1}, {"ERROR_ACCESS_DENIED", 5},           {"ERROR_GEN_FAILURE", 31},
    {"ERROR_IO_DEVICE", 1117},     {"ERROR_DEVICE_NOT_CONNECTED", 1167},
};

std::string Names(const NamedCode* codes, size_t count) {
  std::string names;
  for (size_t i = 0; i < count; ++i)
    names += std::string(i == 0 ? "" : ", ") + codes[i].name;
  return names;
}

}  // namespace

// Drops the library's tag: "[json.exception.parse_error.101] parse error at ..." becomes "parse
// error at ...". Text without the tag comes back unchanged.
std::string JsonErrorText(const std::string& what) {
  size_t tag = what.find("] ");
  return what.rfind("[json.exception", 0) == 0 && tag != std::string::npos ? what.substr(tag + 2)
                                                                           : what;
}

// At the root the path is empty and the name stands alone; below it, printers[1] and port give
// printers[1].port.
std::string Field::MemberPath(const std::string& name) const {
  return path_.empty() ? name : path_ + "." + name;
}

bool Field::Has(const std::string& name) const {
  return value_ != nullptr && value_->is_object() && value_->contains(name);
}

// A missing member gives a Field without a value instead of an error, so the reader called on it
// can report it as missing under the right path.
Field Field::Member(const std::string& name) const {
  if (!Has(name))
    return Field(file_, MemberPath(name));
  return Field(value_->at(name), file_, MemberPath(name));
}

Field Field::At(const std::string& name, const Json& value) const {
  return Field(value, file_, MemberPath(name));
}

Field Field::Item(size_t index) const {
  return Field(value_->at(index), file_, path_ + "[" + std::to_string(index) + "]");
}

void Field::ForEach(const std::function<void(const Field&)>& visit) const {
  if (value_ == nullptr || !value_->is_array())
    Fail("a list");
  for (size_t i = 0; i < value_->size(); ++i)
    visit(Item(i));
}

// Looks for unknown members only, so a misspelt name is an error instead of being ignored. A
// missing member passes here and is reported by its own reader if it is required.
void Field::RequireObject(std::initializer_list<const char*> known) const {
  if (value_ == nullptr || !value_->is_object())
    Fail("an object");
  for (const auto& [key, member] : value_->items()) {
    bool found = false;
    std::string names;
    for (const char* name : known) {
      found = found || key == name;
      names += std::string(names.empty() ? "" : ", ") + name;
    }
    if (!found)
      throw MachineFileError(file_, MemberPath(key), "unknown field; expected one of " + names);
  }
}

// Never returns, and the callers depend on it: after a failed type check they go on to use the
// value without a second test.
void Field::Fail(const std::string& expected) const {
  if (value_ == nullptr)
    throw MachineFileError(file_, path_, "missing; expected " + expected);
  throw MachineFileError(file_, path_, "expected " + expected + ", found " + Describe(value_));
}

std::string Field::String() const {
  if (value_ == nullptr || !value_->is_string())
    Fail("text in double quotes");
  return value_->get<std::string>();
}

std::string Field::NameText(const std::string& what) const {
  std::string text = String();
  if (text.find('\0') != std::string::npos)
    Fail(what + " without a NUL character (\\u0000)");
  return text;
}

bool Field::Bool() const {
  if (value_ == nullptr || !value_->is_boolean())
    Fail("true or false");
  return value_->get<bool>();
}

// Takes an unsigned JSON number, or a string so that hex can be written: with base 0, "0x18" gives
// 24, and "010" is octal and gives 8. A JSON number that is negative or has a fraction fails the
// type test.
uint32_t Field::Number(uint32_t low, uint32_t high) const {
  const std::string range =
      "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  uint64_t number = 0;
  if (value_ != nullptr && value_->is_number_unsigned()) {
    number = value_->get<uint64_t>();
  } else if (value_ != nullptr && value_->is_string()) {
    std::string text = value_->get<std::string>();
    char* end = nullptr;
    number = std::strtoull(text.c_str(), &end, 0);
    // strtoull would accept a leading minus and wrap the value round, and it stops at the first
    // character it cannot use, so both cases are refused here.
    if (text.empty() || *end != '\0' || text[0] == '-')
      Fail(range);
  } else {
    Fail(range);
  }
  // The range is tested on 64 bits before the cast; 4294967297 would otherwise turn into 1. Text
  // too large for strtoull yields the largest 64-bit value and fails here too.
  if (number < low || number > high)
    Fail(range);
  return static_cast<uint32_t>(number);
}

Bytes Field::ByteString() const {
  const char* expected = "text, or an object {\"hex\": \"1b 5b ...\"}";
  if (value_ != nullptr && value_->is_string()) {
    std::string text = value_->get<std::string>();
    return Bytes(text.begin(), text.end());
  }
  if (value_ == nullptr || !value_->is_object() || value_->size() != 1 || !Has("hex"))
    Fail(expected);
  Field hex = Member("hex");
  std::string digits = hex.String();
  Bytes bytes;
  // Holds the high digit until its partner comes, and is -1 when none is waiting. For "1b", 1
  // waits, then b makes 1 * 16 + 11 = 27. A digit still waiting at the end means an odd count.
  int pending = -1;
  for (char c : digits) {
    if (c == ' ')
      continue;
    int value = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (value < 0)
      hex.Fail("pairs of hex digits, spaces allowed between bytes");
    if (pending < 0) {
      pending = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(pending * 16 + value));
      pending = -1;
    }
  }
  if (pending >= 0)
    hex.Fail("pairs of hex digits, spaces allowed between bytes");
  return bytes;
}

std::string Field::PortName(PortKind* kind) const {
  const char* expected =
      "a port name: USB001 to USB127, TLVKNP_ and a name, USBPRN01 to USBPRN99 or QSUSBPRN01 "
      "to QSUSBPRN99";
  if (value_ == nullptr || !value_->is_string())
    Fail(expected);
  std::string name = value_->get<std::string>();
  if (name.find('\0') != std::string::npos)
    Fail(std::string(expected) + ", without a NUL character (\\u0000)");
  auto numbered = [&](const char* prefix, int digits, int low, int high) {
    size_t length = std::strlen(prefix);
    if (name.size() != length + static_cast<size_t>(digits) || name.rfind(prefix, 0) != 0 ||
        name.find_first_not_of("0123456789", length) != std::string::npos)
      return false;
    int number = std::atoi(name.c_str() + length);
    return number >= low && number <= high;
  };
  if (numbered("USB", 3, 1, 127)) {
    *kind = PortKind::kUsb;
  } else if (numbered("USBPRN", 2, 1, 99)) {
    *kind = PortKind::kMonitorUsb;
  } else if (numbered("QSUSBPRN", 2, 1, 99)) {
    *kind = PortKind::kQsMonitorUsb;
  } else if (name.size() > 7 && name.rfind("TLVKNP_", 0) == 0 &&
             name.find_first_of(",\\ ") == std::string::npos) {
    *kind = PortKind::kNetwork;
  } else {
    Fail(expected);
  }
  return name;
}

std::string Field::DeviceId() const {
  const char* expected = "the device ID as text, or an object of its fields";
  if (value_ != nullptr && value_->is_string())
    return value_->get<std::string>();
  if (value_ == nullptr || !value_->is_object())
    Fail(expected);
  std::string text;
  for (const auto& [key, member] : value_->items()) {
    Field field = At(key, member);
    std::string value;
    if (member.is_array()) {
      field.ForEach([&](const Field& item) {
        if (!value.empty())
          value += ',';
        value += item.String();
      });
    } else if (member.is_string()) {
      value = member.get<std::string>();
    } else {
      field.Fail("text, or a list of text");
    }
    text += key + ":" + value + ";";
  }
  return text;
}

std::string Field::SerialNumber() const {
  const char* expected = "letters and digits (at most 64), no '#' or '\\'";
  // A missing value, one that is not text and an empty one all become an empty string here, so one
  // test refuses the three.
  std::string serial = value_ != nullptr && value_->is_string() ? value_->get<std::string>() : "";
  // UsbDevicePath puts the serial number between '#' signs and before a part in braces, so these
  // characters would blur where it ends.
  if (serial.empty() || serial.size() > kMaxSerialLength ||
      serial.find_first_of("#\\{} ") != std::string::npos)
    Fail(expected);
  return serial;
}

uint32_t Field::AnsiCodePage() const {
  const char* expected = "1252 (Western European) or 1251 (Cyrillic)";
  uint32_t number = 0;
  try {
    number = Number(0, UINT32_MAX);
  } catch (const MachineFileError&) {
    Fail(expected);
  }
  if (number != winsim::kCodePageWindows1252 && number != winsim::kCodePageWindows1251)
    Fail(expected);
  return number;
}

// A known name returns its table row; an object needs major, minor and platform, while build may
// be left out. Version 5.1 with platform nt is named "Windows 5.1 (NT)".
WindowsVersion Field::Windows() const {
  std::string names;
  for (const NamedVersion& named : kVersions)
    names += std::string(names.empty() ? "" : ", ") + "\"" + named.key + "\"";
  const std::string expected = "one of " + names + ", or {\"major\", \"minor\", \"platform\"}";
  if (value_ != nullptr && value_->is_string()) {
    std::string key = value_->get<std::string>();
    for (const NamedVersion& named : kVersions)
      if (key == named.key)
        return named.version;
    Fail(expected);
  }
  if (value_ == nullptr || !value_->is_object())
    Fail(expected);
  RequireObject({"major", "minor", "platform", "build"});
  WindowsVersion version;
  version.major = Member("major").Number(0, 99);
  version.minor = Member("minor").Number(0, 99);
  std::string platform = Member("platform").String();
  if (platform != "nt" && platform != "9x")
    Member("platform").Fail("\"nt\" or \"9x\"");
  version.platformId = platform == "nt" ? 2 : 1;
  // A missing build becomes 0, not the 2600 that WindowsVersion starts with, which belongs to its
  // default version.
  version.build = Has("build") ? Member("build").Number(0, 0xFFFF) : 0;
  version.name = "Windows " + std::to_string(version.major) + "." + std::to_string(version.minor) +
                 (platform == "nt" ? " (NT)" : " (9x)");
  return version;
}

RoughSwitches Field::Rough() const {
  RequireObject({"seed", "latencyMs", "splitPercent", "joinPercent", "trailPercent",
                 "trailAlonePercent", "partialWritePercent", "busyPercent", "busyMs"});
  RoughSwitches rough;
  if (Has("seed"))
    rough.seed = Member("seed").Number(0, 0xFFFFFFFF);
  if (Has("latencyMs")) {
    Field latency = Member("latencyMs");
    latency.RequireObject({"deviceId", "zuza", "ivec", "pliReport"});
    for (size_t kind = 0; kind < simprinter::kAnswerKinds; ++kind) {
      const char* name = simprinter::kAnswerKindNames[kind];
      if (!latency.Has(name))
        continue;
      Field each = latency.Member(name);
      each.RequireObject({"baseMs", "jitterMs"});
      if (each.Has("baseMs"))
        rough.latencyBaseMs[kind] = each.Member("baseMs").Number(0, kMaxDelayMs);
      if (each.Has("jitterMs"))
        rough.latencyJitterMs[kind] = each.Member("jitterMs").Number(0, kMaxDelayMs);
    }
  }
  struct Percent {
    const char* name;
    uint32_t* value;
  };
  const Percent percents[] = {{"splitPercent", &rough.splitPercent},
                              {"joinPercent", &rough.joinPercent},
                              {"trailPercent", &rough.trailPercent},
                              {"trailAlonePercent", &rough.trailAlonePercent},
                              {"partialWritePercent", &rough.partialWritePercent},
                              {"busyPercent", &rough.busyPercent}};
  for (const Percent& percent : percents)
    if (Has(percent.name))
      *percent.value = Member(percent.name).Number(0, 100);
  if (Has("busyMs"))
    rough.busyMs = Member("busyMs").Number(0, kMaxDelayMs);
  return rough;
}

Misbehaviour Field::Misbehaviours() const {
  RequireObject({"unplugged", "writeDelayMs", "writeNeverCompletes", "readDelayMs",
                 "readNeverCompletes", "replyChunkBytes", "failControl", "answers", "rough"});
  Misbehaviour result;
  if (Has("rough"))
    result.rough = Member("rough").Rough();
  if (Has("unplugged"))
    result.unplugged = Member("unplugged").Bool();
  if (Has("writeDelayMs"))
    result.writeDelayMs = Member("writeDelayMs").Number(0, kMaxDelayMs);
  if (Has("writeNeverCompletes"))
    result.writeNeverCompletes = Member("writeNeverCompletes").Bool();
  if (Has("readDelayMs"))
    result.readDelayMs = Member("readDelayMs").Number(0, kMaxDelayMs);
  if (Has("readNeverCompletes"))
    result.readNeverCompletes = Member("readNeverCompletes").Bool();
  if (Has("replyChunkBytes"))
    result.replyChunkBytes = Member("replyChunkBytes").Number(1, 65536);
  if (Has("failControl")) {
    Field failures = Member("failControl");
    if (!failures.value_->is_object())
      failures.Fail("an object such as {\"status\": \"ERROR_GEN_FAILURE\"}");
    for (const auto& [key, member] : failures.value_->items()) {
      Field failure = failures.At(key, member);
      const NamedCode* control = nullptr;
      for (const NamedCode& named : kControls)
        if (key == named.name)
          control = &named;
      if (control == nullptr) {
        throw MachineFileError(
            file_, failure.path_,
            "unknown control request; expected one of " + Names(kControls, std::size(kControls)));
      }
      uint32_t error = 0;
      if (member.is_string() && member.get<std::string>().rfind("ERROR_", 0) == 0) {
        for (const NamedCode& named : kErrors)
          if (member.get<std::string>() == named.name)
            error = named.value;
        if (error == 0)
          failure.Fail("a Win32 error number, or one of " + Names(kErrors, std::size(kErrors)));
      } else {
        error = failure.Number(1, 0xFFFF);
      }
      result.failControls.push_back({control->value, error});
    }
  }
  return result;
}

SpoolerEntry Field::Spooler() const {
  RequireObject({"name", "port", "bidi", "offline"});
  SpoolerEntry entry;
  entry.name = Member("name").NameText("the printer's name in the spooler");
  if (entry.name.empty())
    Member("name").Fail("the printer's name in the spooler, not empty");
  if (Has("port"))
    entry.port = Member("port").NameText("a port name");
  if (Has("bidi"))
    entry.bidi = Member("bidi").Bool();
  if (Has("offline"))
    entry.offline = Member("offline").Bool();
  return entry;
}

std::vector<std::pair<std::string, std::string>> Field::TextFields() const {
  if (value_ == nullptr || !value_->is_object())
    Fail("an object of text fields, such as {\"MID\": \"TALVO ZN560\"}");
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& [key, member] : value_->items()) {
    if (key.empty() || key.find_first_of(":;") != std::string::npos)
      throw MachineFileError(file_, MemberPath(key),
                             "a field name must not be empty or hold ':' or ';'");
    fields.emplace_back(key, At(key, member).String());
  }
  return fields;
}

// The protocol decides only which request names are allowed: IVEC takes four, the others just
// status, which is also the default when none is given.
AnswerMisbehaviour Field::Answer(Protocol protocol) const {
  RequireObject({"request", "times", "silent", "answerNg", "emptyRepliesFirst", "otherAnswersFirst",
                 "otherAnswer", "lengthExcess", "padTo", "delayMs"});
  AnswerMisbehaviour how;
  const char* requests = protocol == Protocol::kIvec
                             ? "\"startJob\", \"modeShift\", \"endJob\" or \"status\""
                             : "\"status\" (a ZUZA printer answers nothing else)";
  if (Has("request")) {
    how.request = Member("request").String();
    bool known =
        how.request == "status" ||
        (protocol == Protocol::kIvec &&
         (how.request == "startJob" || how.request == "modeShift" || how.request == "endJob"));
    if (!known)
      Member("request").Fail(requests);
  }
  if (Has("times"))
    how.times = Member("times").Number(0, 0xFFFFFFFF);
  if (Has("silent"))
    how.silent = Member("silent").Bool();
  if (Has("answerNg"))
    how.answerNg = Member("answerNg").Bool();
  if (Has("emptyRepliesFirst"))
    how.emptyRepliesFirst = Member("emptyRepliesFirst").Number(0, 1000);
  if (Has("otherAnswersFirst"))
    how.otherAnswersFirst = Member("otherAnswersFirst").Number(0, 1000);
  // These names must stay in step with AnswerKind in machine_builder.cpp, which turns a name it
  // does not know into no choice at all.
  if (Has("otherAnswer")) {
    how.otherAnswer = Member("otherAnswer").String();
    if (how.otherAnswer != "startJob" && how.otherAnswer != "endJob" &&
        how.otherAnswer != "modeShift" && how.otherAnswer != "otherVendorCmd" &&
        how.otherAnswer != "status")
      Member("otherAnswer")
          .Fail("\"startJob\", \"endJob\", \"modeShift\", \"otherVendorCmd\" or \"status\"");
  }
  if (Has("lengthExcess"))
    how.lengthExcess = Member("lengthExcess").Number(0, 0xFFFF);
  if (Has("padTo"))
    how.padTo = Member("padTo").Number(0, 65536);
  if (Has("delayMs"))
    how.delayMs = Member("delayMs").Number(0, kMaxDelayMs);
  return how;
}

TimelineEvent Field::Timeline() const {
  RequireObject({"atMs", "fields", "leadText", "deviceId", "portStatus", "plugged"});
  TimelineEvent event;
  // The one required member, at most 86400000, which is one day. The others stay unset or empty
  // when absent, and ScheduleTimeline then leaves those parts of the printer alone.
  event.atMs = Member("atMs").Number(0, 24 * 3600 * 1000);
  if (Has("fields"))
    event.fields = Member("fields").TextFields();
  if (Has("leadText"))
    event.leadText = Member("leadText").String();
  if (Has("deviceId"))
    event.deviceId = Member("deviceId").DeviceId();
  if (Has("portStatus"))
    event.portStatus = static_cast<uint8_t>(Member("portStatus").Number(0, 0xFF));
  if (Has("plugged"))
    event.plugged = Member("plugged").Bool();
  return event;
}

}  // namespace simmachine
