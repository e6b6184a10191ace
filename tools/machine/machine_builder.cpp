#include "machine_builder.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "printer/scripted_replies.h"
#include "printer/virtual_printer.h"
#include "win32/machine.h"

namespace simmachine {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint32_t UsbPortNumber(const std::string& port) {
  return static_cast<uint32_t>(std::atoi(port.c_str() + 3));
}

winsim::IoTiming Timing(bool never, const std::optional<uint32_t>& delayMs) {
  if (never)
    return winsim::IoTiming::Never();
  if (delayMs)
    return winsim::IoTiming::After(*delayMs);
  return winsim::IoTiming::AtOnce();
}

std::shared_ptr<simprinter::ScriptedReplies> ScriptFor(const PrinterDescription& printer) {
  auto script = std::make_shared<simprinter::ScriptedReplies>();
  for (const ScriptedReply& reply : printer.replies) {
    simprinter::ScriptedReplies::Rule rule;
    rule.trigger.assign(reply.trigger.begin(), reply.trigger.end());
    rule.reply = reply.reply;
    rule.delayMs = reply.delayMs;
    rule.times = reply.times;
    script->Add(std::move(rule));
  }
  return script;
}

BuiltPrinter AttachPrinter(const PrinterDescription& printer) {
  const uint32_t number = UsbPortNumber(printer.port);
  BuiltPrinter built{printer.port, UsbDevicePath(number, printer.serialNumber)};
  simprinter::VirtualPrinter& device = simprinter::AttachUsbPrinter(number, built.devicePath);
  device.SetDeviceId(printer.deviceId);
  device.SetStatus({printer.portStatus});
  for (const VendorReply& reply : printer.vendorReplies)
    device.SetVendorReply(reply.request, reply.value, reply.reply);
  if (!printer.replies.empty())
    device.SetProtocol(ScriptFor(printer));

  const Misbehaviour& odd = printer.misbehaviour;
  device.SetWriteTiming(Timing(odd.writeNeverCompletes, odd.writeDelayMs));
  device.SetReadTiming(Timing(odd.readNeverCompletes, odd.readDelayMs));
  device.SetReplyChunkSize(odd.replyChunkBytes);
  for (const ControlFailure& failure : odd.failControls)
    device.FailControl(failure.code, failure.error);
  if (odd.unplugged)
    device.Unplug();
  return built;
}

}  // namespace

std::string BuiltMachine::PortOfDevice(const std::string& devicePath) const {
  for (const BuiltPrinter& printer : printers)
    if (Lower(printer.devicePath) == Lower(devicePath))
      return printer.port;
  return devicePath;
}

std::string UsbDevicePath(uint32_t portNumber, const std::string& serialNumber) {
  if (serialNumber.empty())
    return simprinter::DefaultUsbDevicePath(portNumber);
  return "\\\\?\\usb#vid_fff0&pid_0001#" + serialNumber + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

BuiltMachine BuildMachine(const MachineDescription& description) {
  winsim::ResetMachine();
  const WindowsVersion& windows = description.windows;
  winsim::SetVersion(windows.major, windows.minor, windows.platformId, windows.build);
  BuiltMachine machine;
  machine.source = description.source;
  machine.windowsName = windows.name;
  for (const PrinterDescription& printer : description.printers)
    machine.printers.push_back(AttachPrinter(printer));
  return machine;
}

}  // namespace simmachine
