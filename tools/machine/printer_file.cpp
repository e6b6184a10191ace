// One printer of a machine file.
#include <cstdio>

#include "machine_file.h"
#include "machine_values.h"

namespace simmachine {
namespace {

// 8190, the limit quoted in the error text for "pli" below, so the two change together. Being
// even, the limit itself passes both the length and the parity test.
constexpr size_t kMaxPliData = 2 * 4095;

// Matches a whole name by wrapping both the list and the name in commas. "CMD:IVECPLI;" becomes
// ",IVECPLI," and so does not contain ",IVEC,". Just the device ID is upper-cased here, so `set`
// has to be passed in upper case. An ID without "CMD:" lists nothing.
bool ListsCommandSet(const std::string& deviceId, const std::string& set) {
  // Display-level reading of the CMD list, the way the printer announces it.
  std::string upper;
  for (char c : deviceId)
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  size_t at = upper.find("CMD:");
  if (at == std::string::npos)
    return false;
  size_t end = upper.find(';', at);
  // Appended piece by piece: g++ 12 at -O3 warns, wrongly, about "," + string.
  std::string list(1, ',');
  // The 4 skips "CMD:". In "MFG:X;CMD:IVEC;" `at` is 6 and `end` is 14, so 14 - 6 - 4 = 4
  // characters are taken. Without a closing ';' the count stays npos, which takes the rest of the
  // ID.
  list.append(upper, at + 4, end == std::string::npos ? end : end - at - 4).append(1, ',');
  std::string wanted(1, ',');
  wanted.append(set).append(1, ',');
  return list.find(wanted) != std::string::npos;
}

// Reads `replies` and `deviceId`, so both must be filled in before the call. Scripted replies rule
// out an engine whatever the ID lists, and a printer that lists both sets gets IVEC because that
// is tested first.
Protocol DefaultProtocol(const PrinterDescription& printer) {
  if (!printer.replies.empty())
    return Protocol::kNone;
  if (ListsCommandSet(printer.deviceId, "IVEC"))
    return Protocol::kIvec;
  if (ListsCommandSet(printer.deviceId, "ZUZA"))
    return Protocol::kZuza;
  return Protocol::kNone;
}

// The names are matched in lower case exactly. Fail does not return, so the last line is reached
// for "none" alone.
Protocol ReadProtocol(const Field& field) {
  std::string name = field.String();
  if (name == "zuza")
    return Protocol::kZuza;
  if (name == "ivec")
    return Protocol::kIvec;
  if (name != "none")
    field.Fail("\"zuza\", \"ivec\" or \"none\"");
  return Protocol::kNone;
}

// What only a printer on a USB port can do.
void RequireUsb(const Field& field, const PrinterDescription& printer, const char* what) {
  if (printer.kind != PortKind::kUsb)
    field.Fail(std::string(what) + " only on a USB port (USBnnn)");
}

}  // namespace

// The order of the steps matters: the port sets `kind` for the USB checks, the device ID and the
// replies decide the default protocol, and the protocol decides which of the later members are
// allowed. Values go straight into `printer` as they are read.
void ReadPrinter(const Field& field, PrinterDescription& printer) {
  // A new member has to be added to this list as well as read below, or files that use it are
  // refused.
  field.RequireObject({"port", "deviceId", "serialNumber", "portStatus", "protocol", "fields",
                       "leadText", "pli", "pendingStatusReport", "vendorReplies", "replies",
                       "misbehaviour", "spooler", "timeline"});
  printer.port = field.Member("port").PortName(&printer.kind);
  printer.deviceId = field.Member("deviceId").DeviceId();
  if (field.Has("serialNumber")) {
    RequireUsb(field.Member("serialNumber"), printer, "a serial number");
    printer.serialNumber = field.Member("serialNumber").SerialNumber();
  }
  if (field.Has("portStatus"))
    printer.portStatus = static_cast<uint8_t>(field.Member("portStatus").Number(0, 0xFF));
  if (field.Has("vendorReplies")) {
    RequireUsb(field.Member("vendorReplies"), printer, "vendor requests");
    field.Member("vendorReplies").ForEach([&](const Field& item) {
      item.RequireObject({"request", "value", "reply"});
      VendorReply reply;
      // Number has already limited the range, so the narrowing casts here and for `value` lose
      // nothing.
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

  // Worked out after "replies" is read and before an explicit "protocol" may replace it. With
  // scripted replies the default is kNone, so the clash tested below can come only from a file
  // that names an engine itself. An empty "replies" list counts as no replies.
  printer.protocol = DefaultProtocol(printer);
  if (field.Has("protocol")) {
    printer.protocol = ReadProtocol(field.Member("protocol"));
    if (printer.protocol != Protocol::kNone && !printer.replies.empty())
      field.Member("replies").Fail(
          "no scripted replies beside a ZUZA or IVEC engine (\"protocol\": \"none\")");
  }
  const bool engine = printer.protocol != Protocol::kNone;
  if (field.Has("fields")) {
    if (!engine)
      field.Member("fields").Fail("fields only for a printer that speaks ZUZA or IVEC");
    printer.fields = field.Member("fields").TextFields();
  }
  if (field.Has("leadText")) {
    if (!engine)
      field.Member("leadText").Fail("a lead text only for a printer that speaks ZUZA or IVEC");
    printer.leadText = field.Member("leadText").String();
  }
  if (field.Has("pli")) {
    Field pli = field.Member("pli");
    std::string data = pli.String();
    // The size counts UTF-8 bytes, not characters on screen, so a two-byte letter counts as 2.
    // Empty data passes.
    if (!engine || data.size() % 2 != 0 || data.size() > kMaxPliData ||
        data.find(';') != std::string::npos)
      pli.Fail(
          "PLI data of a ZUZA or IVEC printer: an even number of characters (at most 8190), "
          "no ';'");
    printer.pliData = data;
  }
  if (field.Has("pendingStatusReport")) {
    printer.pendingStatusReport = field.Member("pendingStatusReport").String();
    // An IVECPLI printer hands its report out as an IVEC status response.
    printer.statusReportAsIvec = ListsCommandSet(printer.deviceId, "IVECPLI");
  }
  if (field.Has("misbehaviour")) {
    Field odd = field.Member("misbehaviour");
    // This assignment replaces the whole structure, so it has to come before the answers are
    // appended. They are read here because Answer needs the printer's protocol, which
    // Misbehaviours is not given.
    printer.misbehaviour = odd.Misbehaviours();
    for (const char* usbOnly : {"writeDelayMs", "writeNeverCompletes", "readDelayMs",
                                "readNeverCompletes", "failControl"})
      if (odd.Has(usbOnly))
        RequireUsb(odd.Member(usbOnly), printer, "this misbehaviour");
    if (odd.Has("answers")) {
      if (!engine)
        odd.Member("answers").Fail(
            "answer misbehaviours only for a printer that speaks ZUZA or IVEC");
      odd.Member("answers").ForEach([&](const Field& item) {
        printer.misbehaviour.answers.push_back(item.Answer(printer.protocol));
      });
    }
  }
  if (field.Has("spooler"))
    printer.spooler = field.Member("spooler").Spooler();
  if (field.Has("timeline")) {
    field.Member("timeline").ForEach([&](const Field& item) {
      TimelineEvent event = item.Timeline();
      // Tests the parsed event, so an empty "fields" object passes here without an engine, while
      // the printer's own "fields" is refused as soon as it is present.
      if (!event.fields.empty() && !engine)
        item.Member("fields").Fail("fields only for a printer that speaks ZUZA or IVEC");
      if (event.leadText && !engine)
        item.Member("leadText").Fail("a lead text only for a printer that speaks ZUZA or IVEC");
      printer.timeline.push_back(std::move(event));
    });
  }
}

}  // namespace simmachine
