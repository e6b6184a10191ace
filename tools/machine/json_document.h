// Reads the JSON text of a machine file in time linear in its size, however
// many members an object has, keeping the members' order.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "machine_values.h"

namespace simmachine {

// A number too large for any field: where it is and how it was written.
struct NumberOverflow : std::runtime_error {
  NumberOverflow(std::string field, std::string text, size_t end)
      : std::runtime_error("number overflow"),
        field(std::move(field)),
        text(std::move(text)),
        end(end) {}
  std::string field;  // its path in the document ("printers[0].portStatus")
  std::string text;   // "1e400"
  size_t end;         // the offset in the text just past it, or a little beyond
};

// The document of `text`. A member given twice keeps its first place and its
// last value. Throws MachineFileError (`source`, no field) when the text is
// not JSON, and NumberOverflow for a number no double can hold.
Json ParseJsonDocument(const std::string& text, const std::string& source);

}  // namespace simmachine
