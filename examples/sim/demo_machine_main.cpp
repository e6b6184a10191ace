// The start of every example program off Windows. There the library runs on
// the simulated Windows, which holds no printers until someone attaches
// them; this builds the demo machine before the example's own main runs:
//
//   Windows XP, with
//   USB001         an IVEC printer (Zarni560), spooler printer "Talvo Zarni560"
//   USB002         a ZUZA printer (Quorl120), spooler printer "Talvo Quorl120 (office)"
//   TLVKNP_OFFICE  a ZUZA printer behind the network port library,
//                  spooler printer "Talvo Quorl120 (network)"
//
// Every printer announces PLI; the one at USB002 has PLI data to give. For
// send_vkl it also holds the status report a printer has pending when it is ready to
// hand out PLI data; the other examples never ask for it, and a report left
// pending would be the first thing their status queries read.
//
// The example's main is compiled as tlmpu_example_main (examples/CMakeLists.txt),
// so the machine is built after every static object of the simulation exists
// and the example sources stay plain C over the public header.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "peers/network_port_library.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/core/zuza_engine.h"
#include "printer/usb_printer.h"
#include "win32/machine.h"
#include "win32/spooler.h"

extern "C" int tlmpu_example_main(int argc, char** argv);

namespace {

const char* const kIvecPrinterId =
    "MFG:Talvo;CMD:VKL,ZUZA,IVEC,IVECPLI;MDL:Zarni560;CLS:PRINTER;DES:Talvo Zarni560;"
    "VER:2.04;STA:10;";
const char* const kZuzaPrinterId =
    "MFG:Talvo;CMD:VKL,ZUZA,PLI;MDL:Quorl120;CLS:PRINTER;DES:Talvo Quorl120;VER:1.31;STA:10;";

const char* const kPliData =
    "0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F6071";

std::string UsbDevicePath(const std::string& serialNumber) {
  return "\\\\?\\usb#vid_fff0&pid_0001#" + serialNumber + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

void AddToSpooler(const std::string& printerName, const std::string& port,
                  const std::string& monitorName) {
  winsim::AddSpoolerPort({port, monitorName, monitorName, PORT_TYPE_WRITE | PORT_TYPE_READ});
  winsim::SpoolerPrinter printer;
  printer.name = printerName;
  printer.portName = port;
  winsim::AddSpoolerPrinter(printer);
}

// Builds the machine; gives the printer at USB002.
simprinter::UsbPrinter& BuildDemoMachine() {
  winsim::ResetMachine();  // Windows XP, no devices
  // Named objects of this process alone: examples run side by side under
  // CTest, and each opens the same ports.
  winsim::UsePrivateNamedObjectRoot();

  auto ivec = std::make_shared<simprinter::IvecEngine>();
  ivec->SetField("MID", "ZN560-A1742");
  simprinter::UsbPrinter& zarni = simprinter::AttachUsbPrinter(1, UsbDevicePath("ZN5600A1742"));
  zarni.SetDeviceId(kIvecPrinterId);
  zarni.SetProtocol(ivec);
  AddToSpooler("Talvo Zarni560", "USB001", "USB Monitor");

  auto zuza = std::make_shared<simprinter::ZuzaEngine>();
  zuza->SetField("MID", "QR120-B0391");
  // 40 pairs: more than the first buffer send_vkl tries.
  zuza->SetField("PLI", simprinter::PliFieldValue(std::string(kPliData)));
  simprinter::UsbPrinter& quorl = simprinter::AttachUsbPrinter(2, UsbDevicePath("QR1200B0391"));
  quorl.SetDeviceId(kZuzaPrinterId);
  quorl.SetProtocol(zuza);
  AddToSpooler("Talvo Quorl120 (office)", "USB002", "USB Monitor");
  if (std::string(TLMPU_EXAMPLE) == "send_vkl")
    simprinter::QueuePendingStatusReport(quorl, simprinter::kReadyStatusReport,
                                         simprinter::StatusReportForm::kRaw);

  simpeers::InstallNetworkLibrary();
  auto networkZuza = std::make_shared<simprinter::ZuzaEngine>();
  networkZuza->SetField("MID", "QR120-N0007");
  simpeers::NetworkPort& office = simpeers::AttachNetworkPrinter("TLVKNP_OFFICE");
  office.Printer().SetDeviceId(kZuzaPrinterId);
  office.Printer().SetProtocol(networkZuza);
  AddToSpooler("Talvo Quorl120 (network)", "TLVKNP_OFFICE", "Talvo Network Port");
  return quorl;
}

// An exit of 0 from send_vkl with its default arguments must mean that the
// printer took the command: one VKL block holding its text.
int CheckPrinterTookCommand(const simprinter::UsbPrinter& printer) {
  const std::vector<std::string> commands = simprinter::VklCommands(printer.Received());
  if (commands.size() == 1 && commands[0] == "NOZZLECHECK\n")
    return 0;
  std::fprintf(stderr, "the printer at USB002 took %zu VKL blocks, not the one sent\n",
               commands.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  simprinter::UsbPrinter& office = BuildDemoMachine();
  int status = tlmpu_example_main(argc, argv);
  if (status == 0 && argc == 1 && std::string(TLMPU_EXAMPLE) == "send_vkl")
    status = CheckPrinterTookCommand(office);
  return status;
}
