#include "machine_builder.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/core/scripted_replies.h"
#include "printer/core/zuza_engine.h"
#include "printer/usb_printer.h"
#include "win32/machine.h"
#include "win32/spooler.h"

namespace simmachine {
namespace {

using simprinter::PrinterCore;

// Lets device paths be compared without regard to case. The cast to unsigned char is needed
// because tolower is undefined for negative values, which a plain char above 0x7F can have.
std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Never wins over a delay when both are given. A delay of 0 still goes through After(0), since the
// test is whether a value is present.
winsim::IoTiming Timing(bool never, const std::optional<uint32_t>& delayMs) {
  if (never)
    return winsim::IoTiming::Never();
  if (delayMs)
    return winsim::IoTiming::After(*delayMs);
  return winsim::IoTiming::AtOnce();
}

// A name not listed here gives nullopt. The names must match those Field::Answer accepts, or one
// that passes the reader would be dropped here without a message.
std::optional<simprinter::IvecAnswerKind> AnswerKind(const std::string& name) {
  using simprinter::IvecAnswerKind;
  if (name == "startJob")
    return IvecAnswerKind::kStartJob;
  if (name == "endJob")
    return IvecAnswerKind::kEndJob;
  if (name == "modeShift")
    return IvecAnswerKind::kModeShift;
  if (name == "otherVendorCmd")
    return IvecAnswerKind::kOtherVendorCmd;
  if (name == "status")
    return IvecAnswerKind::kStatus;
  return std::nullopt;
}

// Any name other than the three tested becomes a status request, so a new request name needs a
// line here as well as in Field::Answer.
simprinter::IvecRequest IvecRequestOf(const std::string& name) {
  if (name == "startJob")
    return simprinter::IvecRequest::kStartJob;
  if (name == "modeShift")
    return simprinter::IvecRequest::kModeShift;
  if (name == "endJob")
    return simprinter::IvecRequest::kEndJob;
  return simprinter::IvecRequest::kStatus;
}

// Only otherAnswer changes its form, from a name to an optional kind. A field added to
// AnswerMisbehaviour has no effect until it is copied here.
simprinter::Misbehaviour EngineMisbehaviour(const AnswerMisbehaviour& how) {
  simprinter::Misbehaviour result;
  result.times = how.times;
  result.silent = how.silent;
  result.answerNg = how.answerNg;
  result.emptyRepliesFirst = how.emptyRepliesFirst;
  result.otherAnswersFirst = how.otherAnswersFirst;
  result.otherAnswer = AnswerKind(how.otherAnswer);
  result.lengthExcess = how.lengthExcess;
  result.padTo = how.padTo;
  result.delayMs = how.delayMs;
  return result;
}

// The engine of the printer's protocol with its fields and misbehaviour;
// sets fields later through `setField`.
struct Engine {
  // Null when the printer has neither a protocol nor scripted replies.
  std::shared_ptr<simprinter::PrinterProtocol> protocol;
  // Both setters are filled in only by ConfigureFieldEngine; calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(const std::string&, const std::string&)> setField;
  std::function<void(const std::string&)> setLeadText;
};

template <class E>
Engine ConfigureFieldEngine(const PrinterDescription& printer, std::shared_ptr<E> engine) {
  for (const auto& [key, value] : printer.fields)
    engine->SetField(key, value);
  if (printer.leadText)
    engine->SetLeadText(*printer.leadText);
  // Comes after the plain fields, so a PLI entry among them is followed by this value.
  if (printer.pliData)
    engine->SetField("PLI", simprinter::PliFieldValue(*printer.pliData));
  // The lambdas hold their own shared_ptr to the engine, so it stays alive as long as a timeline
  // event can call them, and changes reach the same engine the core answers with.
  return {
      engine,
      [engine](const std::string& key, const std::string& value) { engine->SetField(key, value); },
      [engine](const std::string& text) { engine->SetLeadText(text); }};
}

// Scripted replies are used only with Protocol::kNone, because the other two cases return first.
Engine MakeEngine(const PrinterDescription& printer) {
  switch (printer.protocol) {
    case Protocol::kZuza: {
      auto engine = std::make_shared<simprinter::ZuzaEngine>();
      for (const AnswerMisbehaviour& how : printer.misbehaviour.answers)
        engine->Misbehave(EngineMisbehaviour(how));
      return ConfigureFieldEngine(printer, engine);
    }
    case Protocol::kIvec: {
      auto engine = std::make_shared<simprinter::IvecEngine>();
      for (const AnswerMisbehaviour& how : printer.misbehaviour.answers)
        engine->Misbehave(IvecRequestOf(how.request), EngineMisbehaviour(how));
      return ConfigureFieldEngine(printer, engine);
    }
    case Protocol::kNone:
      break;
  }
  if (printer.replies.empty())
    return {};
  auto script = std::make_shared<simprinter::ScriptedReplies>();
  for (const ScriptedReply& reply : printer.replies) {
    simprinter::ScriptedReplies::Rule rule;
    rule.trigger.assign(reply.trigger.begin(), reply.trigger.end());
    rule.reply = reply.reply;
    rule.delayMs = reply.delayMs;
    rule.times = reply.times;
    script->Add(std::move(rule));
  }
  return {script, {}, {}};
}

simprinter::RoughWorld RoughWorldOf(const RoughSwitches& switches) {
  simprinter::RoughWorld rough;
  rough.seed = switches.seed;
  for (size_t kind = 0; kind < simprinter::kAnswerKinds; ++kind)
    rough.latency[kind] = {switches.latencyBaseMs[kind], switches.latencyJitterMs[kind]};
  rough.splitPercent = switches.splitPercent;
  rough.joinPercent = switches.joinPercent;
  rough.trailPercent = switches.trailPercent;
  rough.trailAlonePercent = switches.trailAlonePercent;
  rough.partialWritePercent = switches.partialWritePercent;
  rough.busyPercent = switches.busyPercent;
  rough.busyMs = switches.busyMs;
  return rough;
}

// What every printer has, whatever its transport.
Engine ConfigureCore(PrinterCore& core, const PrinterDescription& printer) {
  // Nobody reads back what reached a machine file's printer: a session
  // polling it for days keeps nothing of it.
  core.KeepRecords(false);
  if (printer.misbehaviour.rough)
    core.SetRoughWorld(RoughWorldOf(*printer.misbehaviour.rough));
  core.SetDeviceId(printer.deviceId);
  core.SetStatus({printer.portStatus});
  core.SetReplyChunkSize(printer.misbehaviour.replyChunkBytes);
  Engine engine = MakeEngine(printer);
  if (engine.protocol)
    core.SetProtocol(engine.protocol);
  if (printer.pendingStatusReport)
    simprinter::QueuePendingStatusReport(core, *printer.pendingStatusReport,
                                         printer.statusReportAsIvec
                                             ? simprinter::StatusReportForm::kGetStatusResponse
                                             : simprinter::StatusReportForm::kRaw);
  return engine;
}

// Plugging a printer in and out, whatever its transport.
using PlugSwitch = std::function<void(bool plugged)>;

void ScheduleTimeline(const PrinterDescription& printer, PrinterCore& core, const Engine& engine,
                      const PlugSwitch& plug) {
  // Event times count from here: with the clock at 500, an event with atMs 2000 runs at 2500.
  const uint64_t start = winsim::Now();
  for (const TimelineEvent& event : printer.timeline) {
    // The core is captured by reference and must outlive the event; engine, plug and event are
    // copied because the caller's locals are gone when it runs. Unset optionals leave that part of
    // the printer as it is. The plug change comes last, so a printer plugged in by an event
    // already has its new ID and status.
    winsim::ScheduleAt(start + event.atMs, [&core, engine, plug, event] {
      for (const auto& [key, value] : event.fields)
        engine.setField(key, value);
      if (event.leadText)
        engine.setLeadText(*event.leadText);
      if (event.deviceId)
        core.SetDeviceId(*event.deviceId);
      if (event.portStatus)
        core.SetStatus({*event.portStatus});
      if (event.plugged)
        plug(*event.plugged);
    });
  }
}

BuiltPrinter AttachUsb(const PrinterDescription& printer) {
  // Skips the three letters of the prefix, so USB001 gives 1. The port name must already have that
  // form, as Field::PortName ensures.
  const uint32_t number = static_cast<uint32_t>(std::atoi(printer.port.c_str() + 3));
  BuiltPrinter built{printer.port, UsbDevicePath(number, printer.serialNumber)};
  simprinter::UsbPrinter& device = simprinter::AttachUsbPrinter(number, built.devicePath);
  Engine engine = ConfigureCore(device, printer);
  for (const VendorReply& reply : printer.vendorReplies)
    device.SetVendorReply(reply.request, reply.value, reply.reply);

  const Misbehaviour& odd = printer.misbehaviour;
  device.SetWriteTiming(Timing(odd.writeNeverCompletes, odd.writeDelayMs));
  device.SetReadTiming(Timing(odd.readNeverCompletes, odd.readDelayMs));
  for (const ControlFailure& failure : odd.failControls)
    device.FailControl(failure.code, failure.error);
  PlugSwitch plug = [&device](bool plugged) {
    if (plugged)
      device.PlugIn();
    else
      device.Unplug();
  };
  // Unplugging comes after the configuration and before the timeline is scheduled, so an event can
  // plug the printer in later.
  if (odd.unplugged)
    plug(false);
  ScheduleTimeline(printer, device, engine, plug);
  return built;
}

// A network printer that is switched off: its port does not open.
BuiltPrinter AttachNetwork(const PrinterDescription& printer) {
  simpeers::NetworkPort& port = simpeers::AttachNetworkPrinter(printer.port);
  Engine engine = ConfigureCore(port.Printer(), printer);
  PlugSwitch plug = [&port](bool plugged) {
    // Being switched off is played as an error from the open call; 0 takes the error's place when
    // the printer is plugged in.
    port.Fail(simpeers::NetworkCall::kOpenPort, plugged ? 0 : simpeers::kNetworkNoSuchPort);
  };
  if (printer.misbehaviour.unplugged)
    plug(false);
  ScheduleTimeline(printer, port.Printer(), engine, plug);
  // A network printer is addressed by its port name, so the port serves as the device path too.
  return {printer.port, printer.port};
}

// A printer behind a port monitor that is switched off: the monitor opens
// its port but refuses to start a document on it.
BuiltPrinter AttachMonitor(const PrinterDescription& printer) {
  // Only the two monitor kinds may come here: any other kind would be taken for kViRuzEza.
  auto monitor = printer.kind == PortKind::kMonitorUsb ? simpeers::PortMonitor::kVidirav
                                                       : simpeers::PortMonitor::kViRuzEza;
  simpeers::MonitorPort& port = simpeers::AttachMonitorPrinter(monitor, printer.port);
  Engine engine = ConfigureCore(port.Printer(), printer);
  PlugSwitch plug = [&port](bool plugged) {
    port.Fail(simpeers::MonitorCall::kStartDocPort, plugged ? 0 : ERROR_GEN_FAILURE);
  };
  if (printer.misbehaviour.unplugged)
    plug(false);
  ScheduleTimeline(printer, port.Printer(), engine, plug);
  return {printer.port, printer.port};
}

// The port is registered for every printer, even an unplugged one, whereas a spooler printer is
// added only when the description has an entry for it.
void AddToSpooler(const PrinterDescription& printer) {
  switch (printer.kind) {
    case PortKind::kUsb:
      winsim::AddSpoolerPort({printer.port, "USB Monitor", "Virtual printer port for USB",
                              PORT_TYPE_WRITE | PORT_TYPE_READ});
      break;
    case PortKind::kNetwork:
      winsim::AddSpoolerPort({printer.port, "TLVKNP Port", "Talvo network printer port",
                              PORT_TYPE_WRITE | PORT_TYPE_READ});
      break;
    case PortKind::kMonitorUsb:
    case PortKind::kQsMonitorUsb:
      winsim::AddSpoolerPort({printer.port,
                              printer.kind == PortKind::kMonitorUsb ? "vidirav" : "ViRuzEza",
                              "Talvo USB printer port", PORT_TYPE_WRITE | PORT_TYPE_READ});
      break;
  }
  if (!printer.spooler)
    return;
  const SpoolerEntry& entry = *printer.spooler;
  winsim::SpoolerPrinter spooled;
  spooled.name = entry.name;
  spooled.portName = entry.port.empty() ? printer.port : entry.port;
  spooled.attributes = PRINTER_ATTRIBUTE_LOCAL;
  if (entry.bidi)
    spooled.attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  if (entry.offline)
    spooled.attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  winsim::AddSpoolerPrinter(spooled);
}

}  // namespace

std::string BuiltMachine::PortOfDevice(const std::string& devicePath) const {
  for (const BuiltPrinter& printer : printers)
    if (Lower(printer.devicePath) == Lower(devicePath))
      return printer.port;
  return devicePath;
}

// The serial number sits between '#' separators, so it must not contain one itself; serial A1
// gives a path with #A1# in the middle.
std::string UsbDevicePath(uint32_t portNumber, const std::string& serialNumber) {
  if (serialNumber.empty())
    return simprinter::DefaultUsbDevicePath(portNumber);
  return "\\\\?\\usb#vid_fff0&pid_0001#" + serialNumber + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

BuiltMachine BuildMachine(const MachineDescription& description) {
  winsim::ResetMachine();
  const WindowsVersion& windows = description.windows;
  winsim::SetVersion(windows.major, windows.minor, windows.platformId, windows.build);
  winsim::SetCoarseTick(description.coarseTick);
  winsim::SetAnsiCodePage(description.codePage);
  BuiltMachine machine;
  machine.source = description.source;
  machine.windowsName = windows.name;
  bool networkLibrary = false, vidirav = false, viRuzEza = false;
  for (const PrinterDescription& printer : description.printers) {
    networkLibrary = networkLibrary || printer.kind == PortKind::kNetwork;
    vidirav = vidirav || printer.kind == PortKind::kMonitorUsb;
    viRuzEza = viRuzEza || printer.kind == PortKind::kQsMonitorUsb;
  }
  // The modules a driver package installs with its printers.
  if (networkLibrary)
    simpeers::InstallNetworkLibrary();
  if (vidirav)
    simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
  if (viRuzEza)
    simpeers::InstallPortMonitor(simpeers::PortMonitor::kViRuzEza);

  for (const PrinterDescription& printer : description.printers) {
    switch (printer.kind) {
      case PortKind::kUsb:
        machine.printers.push_back(AttachUsb(printer));
        break;
      case PortKind::kNetwork:
        machine.printers.push_back(AttachNetwork(printer));
        break;
      case PortKind::kMonitorUsb:
      case PortKind::kQsMonitorUsb:
        machine.printers.push_back(AttachMonitor(printer));
        break;
    }
    AddToSpooler(printer);
  }
  for (const std::string& port : description.spoolerPorts)
    winsim::AddSpoolerPort({port});
  return machine;
}

}  // namespace simmachine
