#include "tools/tlmpu/installed_files.h"

#include <filesystem>
#include <system_error>

#include "tools/tlmpu/host.h"

namespace tlmpu_tool {
namespace {

namespace fs = std::filesystem;

// A directory of the installation: absolute as configured, or under the
// prefix the program runs from, or else under the configured prefix.
fs::path InstalledDirectory(const fs::path& configured) {
  if (configured.is_absolute())
    return configured;
  std::error_code error;
  const fs::path program = ProgramFile();
  if (!program.empty()) {
    // <prefix>/<bin>/tlmpu: the prefix is as many levels up as <bin> is deep.
    fs::path prefix = program.parent_path();
    for (const auto& part : fs::path(TLMPU_INSTALL_BINDIR))
      if (!part.empty() && part != ".")
        prefix = prefix.parent_path();
    if (fs::is_directory(prefix / configured, error))
      return (prefix / configured).lexically_normal();
  }
  return fs::path(TLMPU_INSTALL_PREFIX) / configured;
}

}  // namespace

std::string InstalledDocument(const std::string& name) {
  return (InstalledDirectory(TLMPU_INSTALL_DOCDIR) / name).string();
}

std::string InstalledMachinesDirectory() {
  return (InstalledDirectory(TLMPU_INSTALL_MACHINESDIR) / "").string();
}

}  // namespace tlmpu_tool
