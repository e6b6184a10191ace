// The options every command shares, and how a command prints its result.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "tools/tlmpu/failure.h"

namespace tlmpu_tool {

struct CommonOptions {
  std::string printer;    // --printer: open by spooler name
  std::string flagsText;  // --flags as given
  uint32_t flags = 0;     // the open flags in effect
  bool json = false;
  bool trace = false;
  std::string machineFile;
  bool fast = false;
};

struct ToolContext {
  CommonOptions options;
  std::string command;  // the subcommand's name

  // A command's one result: the JSON document with --json, else the text
  // `render` writes. The document gets "command" first.
  void Emit(Json document, const std::function<void(std::ostream&)>& render) const;
};

}  // namespace tlmpu_tool
