#include "tools/tlmpu/tool_context.h"

#include <cerrno>
#include <iostream>

#include "tools/tlmpu/json_text.h"
#include "tools/tlmpu/output_check.h"

namespace tlmpu_tool {

void ToolContext::Emit(Json document, const std::function<void(std::ostream&)>& render) const {
  errno = 0;  // so that a failed write's reason is the one reported
  if (options.json) {
    Json framed;
    framed["command"] = command;
    for (auto& [key, value] : document.items())
      framed[key] = value;
    std::cout << TextAsUtf8(framed).dump(2) << std::endl;
  } else {
    render(std::cout);
  }
  StandardOutputError();
}

}  // namespace tlmpu_tool
