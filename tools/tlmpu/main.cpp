/*
 * Hands the arguments to RunTool; a std::exception that escapes it ends in exit code 1.
 */
#include <exception>
#include <iostream>

#include "tools/tlmpu/tool.h"

int main(int argc, char** argv) {
  try {
    return tlmpu_tool::RunTool(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "tlmpu: internal error: " << error.what() << "\n";
    return 1;
  }
}
