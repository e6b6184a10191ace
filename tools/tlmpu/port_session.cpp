#include "tools/tlmpu/port_session.h"

#include "tools/tlmpu/host.h"
#include "tools/tlmpu/open_flags.h"
#include "tools/tlmpu/port_lock_report.h"
#include "tools/tlmpu/printer_queries.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {

// The code is saved first because the probing behind the hint makes system calls that can change
// the last error. Without a port name there is no lock hint.
ToolFailure LastErrorFailure(const std::string& call, const std::string& port) {
  uint32_t code = LastError();
  std::string hint;
  if (code == PU_ERR_PORT_IN_USE && !port.empty())
    hint = ExplainPortInUse(port);
  return ToolFailure::Library(call, code, hint);
}

bool IsNetworkPort(const std::string& port) {
  return port.rfind("TLVKNP_", 0) == 0;
}

namespace {

// A hint that is followed as given: the flags in effect with `added` too.
std::string FlagsHint(uint32_t flags, uint32_t added) {
  return "--flags " + OpenFlagsText(flags | added);
}

ToolFailure PrinterOpenFailure(const std::string& call, uint32_t flags) {
  ToolFailure failure = LastErrorFailure(call);
  if (failure.code() == PU_ERR_FAILED)
    return failure.WithHint(
        "is there a printer of that name in the spooler? The name is the one of the Printers "
        "folder, letter case aside");
  if (failure.code() == PU_ERR_PRINTER_OFFLINE)
    return failure.WithHint("set the printer online in the spooler, or use " +
                            FlagsHint(flags, PU_OPEN_SKIP_PRINTER_CHECKS));
  if (failure.code() == PU_ERR_BIDI_DISABLED)
    return failure.WithHint("enable bidirectional support in the printer's port settings, or use " +
                            FlagsHint(flags, PU_OPEN_SKIP_PRINTER_CHECKS));
  return failure;
}

ToolFailure PortOpenFailure(const std::string& call, const std::string& port, uint32_t flags) {
  ToolFailure failure = LastErrorFailure(call, port);
  if (failure.code() == PU_ERR_UNSUPPORTED_PORT && IsNetworkPort(port) &&
      (flags & PU_OPEN_ALLOW_NETWORK) == 0)
    return failure.WithHint("a network port opens with allow-network: " +
                            FlagsHint(flags, PU_OPEN_ALLOW_NETWORK));
  return failure;
}

}  // namespace

namespace {

bool Ascii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80)
      return false;
  return true;
}

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::basic_string<PuWideChar> Utf16(const std::string& text) {
  std::basic_string<PuWideChar> wide;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow; -1 marks a byte that cannot start a sequence,
    // such as a stray continuation byte.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t point = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    bool good = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; good && k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      good = (next >> 6) == 2;
      point = point << 6 | (next & 0x3F);
    }
    if (!good) {
      wide += static_cast<PuWideChar>(0xFFFD);
      // Skips only the one byte, so the rest is examined afresh: E2 82 41 gives U+FFFD twice and
      // then "A".
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    // Points beyond 16 bits need a surrogate pair: U+1F5A8 leaves 0xF5A8 and becomes D83D DDA8.
    if (point >= 0x10000) {
      point -= 0x10000;
      wide += static_cast<PuWideChar>(0xD800 + (point >> 10));
      wide += static_cast<PuWideChar>(0xDC00 + (point & 0x3FF));
    } else {
      wide += static_cast<PuWideChar>(point);
    }
  }
  return wide;
}

}  // namespace

PortSession::PortSession(const CommonOptions& options, const std::string& port)
    : label_(port.empty() ? options.printer : port),
      printer_(options.printer),
      flags_(options.flags) {
  WaitNotice::SetSubject(label_);
  WaitNotice notice(options.printer.empty() ? "puOpenPort" : "puOpen");
  if (!options.printer.empty()) {
    // A name from a UTF-8 command line goes through the UTF-16 export, so
    // that the spooler sees the characters meant, not their bytes.
    if (Ascii(options.printer) || !CommandLineIsUtf8()) {
      handle_ = puOpen(options.printer.c_str(), options.flags);
      if (handle_ == nullptr)
        throw PrinterOpenFailure("puOpen(\"" + options.printer + "\")", flags_);
    } else {
      handle_ = puOpenW(Utf16(options.printer).c_str(), options.flags);
      if (handle_ == nullptr)
        throw PrinterOpenFailure("puOpenW(\"" + options.printer + "\")", flags_);
    }
    port_ = PrinterPortName(options.printer);
    return;
  }
  port_ = port;
  handle_ = puOpenPort(port.c_str(), options.flags);
  if (handle_ == nullptr)
    throw PortOpenFailure("puOpenPort(\"" + port + "\")", port, flags_);
}

Json PortSession::Identity() const {
  Json identity;
  identity["port"] = port_ ? Json(*port_) : Json(nullptr);
  if (!printer_.empty())
    identity["printer"] = printer_;
  return identity;
}

PortSession::~PortSession() {
  if (handle_ != nullptr)
    puClose(handle_);
}

ToolFailure PortSession::Failure(const std::string& call, const std::string& whenAnswering,
                                 uint32_t code) const {
  ToolFailure failure = code != 0 ? ToolFailure::Library(call + " on " + label_, code)
                                  : LastErrorFailure(call + " on " + label_);
  code = failure.code().value_or(0);
  if (code == PU_ERR_UNSUPPORTED_PORT && call == "puInputPrime") {
    // The port opened, so its kind is served: the reset of this Windows
    // generation is what refuses it.
    if (port_ && IsNetworkPort(*port_))
      return failure.WithHint(
          "where the vendor reset serves USB ports (Windows 2000), a network "
          "port is reset with " +
          FlagsHint(flags_, PU_OPEN_NO_VENDOR_RESET | PU_OPEN_ALLOW_NETWORK));
    return failure.WithHint(
        "with no-vendor-reset the reset serves network ports only; for a "
        "USB port use --flags " +
        OpenFlagsText(flags_ & ~PU_OPEN_NO_VENDOR_RESET));
  }
  if (code != PU_ERR_DEVICE_IO && code != PU_ERR_REQUEST_FAILED)
    return failure;
  // Whether the printer is there at all: its device ID.
  if (AskDeviceId(handle_).value)
    return failure.WithHint(
        whenAnswering.empty()
            ? "the printer still answers its device ID; --trace shows the exchange that failed"
            : whenAnswering);
  return failure.WithHint(
      "the printer does not answer its device ID either: is it still connected and switched "
      "on? --trace shows the transfers");
}

}  // namespace tlmpu_tool
