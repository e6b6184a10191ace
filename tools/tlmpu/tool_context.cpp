/*
 * Prints a command's result on standard output, as JSON indented by two spaces or through the
 * caller's renderer, flushing either way.
 */
#include "tool_context.h"

#include <iostream>

namespace tlmpu_tool {

void ToolContext::Emit(Json document, const std::function<void(std::ostream&)>& render) const {
  if (options.json) {
    Json framed;
    framed["command"] = command;
    // A "command" key in the document would replace the name set above.
    for (auto& [key, value] : document.items())
      framed[key] = value;
    std::cout << framed.dump(2) << std::endl;
  } else {
    render(std::cout);
    std::cout.flush();
  }
}

}  // namespace tlmpu_tool
