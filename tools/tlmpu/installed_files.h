// Where `cmake --install` puts the tool's documents and example machines,
// so that the help and the messages point to files the user has.
#pragma once

#include <string>

namespace tlmpu_tool {

// The installed document `name` ("TOOL.md"): beside the running program's
// installation (<prefix>/bin/tlmpu -> <prefix>/share/doc/tlmpu/TOOL.md),
// however the installed tree was moved; for a program not installed (one in
// the build tree), where the build's configured prefix puts it.
std::string InstalledDocument(const std::string& name);

// The installed example machine files, found the same way
// ("<prefix>/share/tlmpu/machines/").
std::string InstalledMachinesDirectory();

}  // namespace tlmpu_tool
