/*
 * Opens a port or a spooler printer for one command, closes it when the session object goes, and
 * turns failed library calls into ToolFailure. The failure helpers read the thread's last error,
 * so they have to come straight after the failed call, before another call can replace the code.
 * When options name a printer, that is what gets opened, and the port argument is not passed to
 * the library.
 */
#include "port_session.h"

#include "host.h"
#include "port_lock_report.h"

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

namespace {

// Passes no port, so an in-use code gets no lock hint here. Only PU_ERR_FAILED is given the
// spooler hint; other codes go through unchanged.
ToolFailure PrinterOpenFailure(const std::string& call) {
  ToolFailure failure = LastErrorFailure(call);
  if (failure.code() == PU_ERR_FAILED)
    return ToolFailure::Library(call, PU_ERR_FAILED,
                                "is there a printer of that name in the spooler? The name is "
                                "the one of the Printers folder, letter case aside");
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
    : label_(port.empty() ? options.printer : port) {
  if (!options.printer.empty()) {
    // A name from a UTF-8 command line goes through the UTF-16 export, so
    // that the spooler sees the characters meant, not their bytes.
    if (Ascii(options.printer) || !CommandLineIsUtf8()) {
      handle_ = puOpen(options.printer.c_str(), options.flags);
      if (handle_ == nullptr)
        throw PrinterOpenFailure("puOpen(\"" + options.printer + "\")");
    } else {
      handle_ = puOpenW(Utf16(options.printer).c_str(), options.flags);
      if (handle_ == nullptr)
        throw PrinterOpenFailure("puOpenW(\"" + options.printer + "\")");
    }
    return;
  }
  // A throw from this constructor leaves nothing to close: it happens only with a null handle, and
  // the destructor does not run for an object that was never completed.
  handle_ = puOpenPort(port.c_str(), options.flags);
  if (handle_ == nullptr)
    throw LastErrorFailure("puOpenPort(\"" + port + "\")", port);
}

PortSession::~PortSession() {
  if (handle_ != nullptr)
    puClose(handle_);
}

ToolFailure PortSession::Failure(const std::string& call) const {
  return LastErrorFailure(call + " on " + label_);
}

}  // namespace tlmpu_tool
