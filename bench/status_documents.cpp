/*
 * Builds the XML answers the benchmarks parse by plain string concatenation. Build composes a
 * document from a generated status text and optional extra elements, and keeps that text beside it
 * so a parser's result can be compared with what went in. GetStatusDocument owns the finished
 * documents until the process ends.
 */
#include "status_documents.h"

#include "xml/xml_namespaces.h"

namespace tlmpu_bench {
namespace {

// A ZUZA status text of about `length` bytes: key:value; fields as the
// printers report them.
std::string StatusText(size_t length) {
  static const char* const kFields[] = {"STA:10;",
                                        "ERR:000;",
                                        "DOC:0;",
                                        "INK:C080,M075,Y090,K060;",
                                        "PAP:A4,PLAIN;",
                                        "TRY:1;",
                                        "DUP:0;",
                                        "LVL:3;",
                                        "SRV:0000,0000,0000,0000;",
                                        "CNT:004512;",
                                        "HED:OK;",
                                        "CVR:0;",
                                        "MNT:000;",
                                        "TMP:031;",
                                        "PWR:ON;"};
  std::string text;
  // Whole fields are appended until the length is reached, so the text can run over but never ends
  // inside a field. A length of 24 gives 45 bytes: three fields make 21, then the fourth adds 24.
  // 1000 is hit exactly, and 15400 becomes 15406.
  for (size_t i = 0; text.size() < length; ++i)
    text += kFields[i % (sizeof kFields / sizeof kFields[0])];
  return text;
}

// Nothing is escaped, so the text must hold no markup characters. The name goes into both tags and
// so cannot carry attributes; elements that have them are written out by hand.
std::string Element(const std::string& indent, const std::string& name, const std::string& text) {
  return indent + "<" + name + ">" + text + "</" + name + ">\r\n";
}

// Elements a printer puts beside the status in a larger answer; none of them
// is asked for.
std::string JobAndSupplies() {
  std::string s;
  s += Element("      ", "ivec:jobID", "00000017");
  s += Element("      ", "vtl:ijmode", "1");
  s += Element("      ", "vtl:ijoperation", "GetStatusResponse");
  s += "      <tijn:InkLevels>\r\n";
  const char* const kInks[] = {"PhotoBlack", "Black", "Cyan", "Magenta", "Yellow", "Gray"};
  for (const char* ink : kInks) {
    s += "        <tijn:Ink color=\"" + std::string(ink) + "\">\r\n";
    s += Element("          ", "tijn:Level", "72");
    s += Element("          ", "tijn:State", "Normal");
    s += "        </tijn:Ink>\r\n";
  }
  s += "      </tijn:InkLevels>\r\n";
  s += "      <tijn:Media>\r\n";
  s += Element("        ", "tijn:Size", "A4");
  s += Element("        ", "tijn:Type", "Plain");
  s += Element("        ", "tijn:Source", "RearTray");
  s += "      </tijn:Media>\r\n";
  return s;
}

std::string EventLog(int entries) {
  std::string s = "      <tijn:EventLog>\r\n";
  for (int i = 0; i < entries; ++i) {
    // Starting at 1000 keeps the numbers at four digits, so each entry takes 172 bytes and 80 of
    // them 13760.
    std::string n = std::to_string(1000 + i);
    s += "        <tijn:Event number=\"" + n + "\">\r\n";
    s += Element("          ", "tijn:Code", "E" + n);
    s += Element("          ", "tijn:Text", "Page printed; media A4 plain; no error");
    s += "        </tijn:Event>\r\n";
  }
  s += "      </tijn:EventLog>\r\n";
  return s;
}

StatusDocument Build(const std::string& extra, size_t statusLength) {
  StatusDocument d;
  // Set before the document is composed, because NumberOfBytes is the real size of this text, not
  // statusLength: 45 for a request of 24. The extra elements go ahead of the status, so a
  // front-to-back scan passes them before it reaches the last two fields.
  d.readData = StatusText(statusLength);
  d.text = std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n") + "<cmd xmlns:ivec=\"" +
           tlmpu::kXmlNamespaceCommonUri + "\" xmlns:vtl=\"" + tlmpu::kXmlNamespaceMakerUri +
           "\" xmlns:tijn=\"" + tlmpu::kXmlNamespacePrintUri +
           "\">\r\n"
           "  <ivec:contents>\r\n" +
           Element("    ", "ivec:operation", "GetStatusResponse") +
           "    <ivec:param_set servicetype=\"print\">\r\n" +
           Element("      ", "ivec:response", "OK") + extra + "      <tijn:IJPrinterStatus>\r\n" +
           Element("        ", "tijn:NumberOfBytes", std::to_string(d.readData.size())) +
           Element("        ", "tijn:ReadData", d.readData) +
           "      </tijn:IJPrinterStatus>\r\n"
           "    </ivec:param_set>\r\n"
           "  </ivec:contents>\r\n"
           "</cmd>\r\n";
  return d;
}

}  // namespace

const StatusDocument& GetStatusDocument(StatusDocumentSize size) {
  // The first call builds all four, whichever size it asks for. The benchmarks fetch their
  // document before the timed loop, which keeps this work out of the figures.
  static const StatusDocument kSmall = Build("", 24);
  static const StatusDocument kMedium = Build("", 1000);
  static const StatusDocument kLarge = Build("", 15400);
  static const StatusDocument kElements = Build(JobAndSupplies() + EventLog(80), 24);
  switch (size) {
    case StatusDocumentSize::kSmall:
      return kSmall;
    case StatusDocumentSize::kMedium:
      return kMedium;
    case StatusDocumentSize::kLarge:
      return kLarge;
    case StatusDocumentSize::kElements:
      break;
  }
  return kElements;
}

// The label becomes part of the benchmark and callgrind workload names, so changing one renames
// those results too.
const char* StatusDocumentLabel(StatusDocumentSize size) {
  switch (size) {
    case StatusDocumentSize::kSmall:
      return "600B";
    case StatusDocumentSize::kMedium:
      return "1.6KB";
    case StatusDocumentSize::kLarge:
      return "16KB";
    case StatusDocumentSize::kElements:
      break;
  }
  return "16KB-elements";
}

}  // namespace tlmpu_bench
