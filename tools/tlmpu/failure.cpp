#include "tools/tlmpu/failure.h"

#include <cstdio>
#include <iostream>

#include "tools/tlmpu/error_names.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu_tool {

ToolFailure::ToolFailure(ExitCode exit, const std::string& message, std::string hint)
    : std::runtime_error(message), exit_(exit), hint_(std::move(hint)) {}

ToolFailure ToolFailure::Library(const std::string& call, uint32_t code, std::string hint) {
  const ErrorInfo* info = FindError(code);
  std::string message = call + " failed: " + DescribeError(code);
  if (info != nullptr)
    message += ": " + std::string(info->meaning);
  if (hint.empty() && info != nullptr)
    hint = info->hint;
  ToolFailure failure(code == PU_ERR_PORT_IN_USE ? kExitPortInUse : kExitLibraryFailure, message,
                      std::move(hint));
  failure.code_ = code;
  failure.call_ = call;
  return failure;
}

Json ErrorJson(uint32_t code) {
  const ErrorInfo* info = FindError(code);
  Json error;
  error["name"] = info != nullptr ? info->name : nullptr;
  error["code"] = code;
  error["meaning"] = info != nullptr ? info->meaning : "not a code of the library";
  return error;
}

Json FailureJson(const ToolFailure& failure) {
  Json error;
  error["message"] = failure.what();
  error["call"] = failure.call().empty() ? Json(nullptr) : Json(failure.call());
  if (failure.code()) {
    Json named = ErrorJson(*failure.code());
    error["name"] = named["name"];
    error["code"] = named["code"];
  } else {
    error["name"] = nullptr;
    error["code"] = nullptr;
  }
  error["hint"] = failure.hint().empty() ? Json(nullptr) : Json(failure.hint());
  error["exitCode"] = static_cast<int>(failure.exit());
  return error;
}

void PrintFailure(const ToolFailure& failure) {
  // Flushed first so that output already written appears before the error when both streams share
  // a terminal.
  std::cout.flush();
  std::cerr << "tlmpu: " << failure.what() << "\n";
  if (!failure.hint().empty())
    std::cerr << "hint: " << failure.hint() << "\n";
  std::cerr.flush();
}

}  // namespace tlmpu_tool
