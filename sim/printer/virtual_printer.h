// The USB printer attachment under the name it had before the printer core
// was split from it; code written against that name keeps working.
#pragma once

#include "printer/usb_printer.h"

namespace simprinter {

using VirtualPrinter = UsbPrinter;

}  // namespace simprinter
