// tlmpu locks: every port of the cross-process lock, held or free, and the
// shared port table's bits, so that "port in use" can be explained.
#include <iomanip>
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/port_lock_report.h"
#include "tools/tlmpu/port_mutex_name.h"

namespace tlmpu_tool {
namespace {

// Fixed words for the JSON output; the text output uses DescribeState instead. With no default
// case, a compiler that checks switches over enums can point out a state added later.
const char* StateKey(PortLockEntry::State state) {
  switch (state) {
    case PortLockEntry::State::kHeld:
      return "held";
    case PortLockEntry::State::kHeldNoTableBit:
      return "held-no-table-bit";
    case PortLockEntry::State::kStaleBit:
      return "stale";
  }
  return "?";
}

// Turns {1, 3} into "1, 3", and an empty list into "none" so that the table line has no blank
// entries.
std::string NumberList(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers)
    text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text.empty() ? "none" : text;
}

void RunLocks(const ToolContext& context, const std::vector<std::string>& extraPorts) {
  PortLockPicture picture = ProbePortLock(extraPorts);

  Json ports = Json::array();
  for (const PortLockEntry& entry : picture.entries) {
    ports.push_back({{"port", entry.port},
                     {"state", StateKey(entry.state)},
                     {"mutex", entry.mutexName.empty() ? Json(nullptr) : Json(entry.mutexName)},
                     {"tableBit", entry.tableBit.empty() ? Json(nullptr) : Json(entry.tableBit)}});
  }
  Json table = nullptr;
  if (picture.table) {
    table = {{"name", kPortTableName},        {"parallel", picture.bits.parallel},
             {"serial", picture.bits.serial}, {"infrared", picture.bits.infrared},
             {"usb", picture.bits.usb},       {"ieee1394", picture.bits.ieee1394}};
  }
  Json document = {{"probedNames", picture.probedNames}, {"ports", ports}, {"table", table}};

  context.Emit(document, [&](std::ostream& out) {
    out << "Port lock: " << picture.probedNames << " port names probed, " << picture.entries.size()
        << (picture.entries.size() == 1 ? " not free\n" : " not free\n");
    for (const PortLockEntry& entry : picture.entries) {
      out << "  " << std::left << std::setw(14) << ShownText(entry.port)
          << DescribeState(entry.state) << "\n";
      if (!entry.mutexName.empty())
        out << "  " << std::setw(14) << ""
            << "port mutex " << ShownText(entry.mutexName) << "\n";
      if (!entry.tableBit.empty() && entry.state != PortLockEntry::State::kHeldNoTableBit)
        out << "  " << std::setw(14) << ""
            << "table bit " << entry.tableBit << "\n";
    }
    if (picture.entries.empty())
      out << "  every port is free\n";
    if (!picture.table) {
      out << "Shared port table " << kPortTableName
          << ": absent (no process of this session holds a USB port)\n";
    } else {
      out << "Shared port table " << kPortTableName << ": USB bits " << NumberList(picture.bits.usb)
          << "; LPT " << NumberList(picture.bits.parallel) << "; COM "
          << NumberList(picture.bits.serial) << "; IR " << (picture.bits.infrared ? "set" : "clear")
          << "; 1394 " << NumberList(picture.bits.ieee1394) << "\n";
    }
  });
}

}  // namespace

Command AddLocksCommand(CLI::App& tool) {
  // Shared with the lambda because the option fills the list during parsing, when this function
  // has already returned.
  auto extra = std::make_shared<std::vector<std::string>>();
  CLI::App* app = tool.add_subcommand(
      "locks", "Every port of the cross-process lock: held or free, and the shared table's bits");
  // Being a vector, the option accepts several names. It is not marked as required, so without any
  // the list passed to ProbePortLock is empty.
  app->add_option("PORT", *extra, "More port names to probe (network ports: TLVKNP_...)");
  return {app, [extra](const ToolContext& context) { RunLocks(context, *extra); }};
}

}  // namespace tlmpu_tool
