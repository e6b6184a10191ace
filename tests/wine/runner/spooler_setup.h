// Wine's own print spooler, set up for a case: ports in its local port list
// (Wine reads them from the registry) and printers on them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wine_test {

// The full path of a file in the system directory.
std::string SystemDirectoryOf(const char* file);

// Adds the ports to the spooler's port list, in order; removes them again.
class SpoolerPorts {
 public:
  explicit SpoolerPorts(std::vector<std::string> names);
  ~SpoolerPorts();
  SpoolerPorts(const SpoolerPorts&) = delete;
  SpoolerPorts& operator=(const SpoolerPorts&) = delete;
  bool Added() const { return added_; }

 private:
  std::vector<std::string> names_;
  bool added_ = false;
};

// A printer of that name on the port, with those attribute bits, on Wine's
// PostScript driver; deleted again.
class SpoolerPrinter {
 public:
  SpoolerPrinter(const std::string& name, const std::string& port, DWORD attributes);
  ~SpoolerPrinter();
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;
  bool Added() const { return added_; }
  // Why adding it failed, for the case's notes.
  const std::string& Failure() const { return failure_; }

 private:
  std::string name_;
  bool added_ = false;
  std::string failure_;
};

}  // namespace wine_test
