// Reads a machine file (JSON, docs/MACHINE_FILES.md) into a description.
// Every problem is reported with the file, the field and what was expected.
#pragma once

#include <stdexcept>
#include <string>

#include "machine_description.h"

namespace simmachine {

class MachineFileError : public std::runtime_error {
 public:
  // `field` is a path into the document ("printers[1].port"), empty for the
  // document as a whole.
  MachineFileError(std::string file, std::string field, std::string problem);
  const std::string& file() const { return file_; }
  const std::string& field() const { return field_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_, field_, problem_;
};

// The first line of every machine file's "machine" field.
inline constexpr const char* kMachineFormat = "tlmpu-machine 1";

MachineDescription ReadMachineFile(const std::string& path);
// `source` names the text in messages.
MachineDescription ParseMachineText(const std::string& text, const std::string& source);

}  // namespace simmachine
