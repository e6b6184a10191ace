// A failure that ends the command: what failed, the PU_ERR_ code when an
// export failed, a hint, and the exit code it ends the tool with.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/tlmpu/exit_codes.h"

namespace tlmpu_tool {

using Json = nlohmann::ordered_json;

class ToolFailure : public std::runtime_error {
 public:
  ToolFailure(ExitCode exit, const std::string& message, std::string hint = {});

  // `call` failed with `code`; the hint defaults to the code's own.
  static ToolFailure Library(const std::string& call, uint32_t code, std::string hint = {});

  ExitCode exit() const { return exit_; }
  const std::optional<uint32_t>& code() const { return code_; }
  const std::string& call() const { return call_; }
  const std::string& hint() const { return hint_; }
  // The same failure, already in the command's own JSON document (its
  // "error"): with --json no failure document follows it.
  ToolFailure ShownInDocument() const {
    ToolFailure failure = *this;
    failure.shownInDocument_ = true;
    return failure;
  }
  bool shownInDocument() const { return shownInDocument_; }
  // The same failure with another hint.
  ToolFailure WithHint(std::string hint) const {
    ToolFailure failure = *this;
    failure.hint_ = std::move(hint);
    return failure;
  }

 private:
  ExitCode exit_;
  std::optional<uint32_t> code_;
  std::string call_;
  std::string hint_;
  bool shownInDocument_ = false;
};

// {"name", "code", "meaning"} of a PU_ERR_ code, for JSON documents.
Json ErrorJson(uint32_t code);

// The failure as the "error" member of a command's JSON document.
Json FailureJson(const ToolFailure& failure);

// "tlmpu: <message>" and, when there is one, "hint: <hint>", on stderr.
void PrintFailure(const ToolFailure& failure);

}  // namespace tlmpu_tool
