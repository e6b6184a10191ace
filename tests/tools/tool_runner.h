// Runs the built tlmpu binary as a user would and collects what it says.
//
// Every run shares this test process's private named-object directory
// (TLMPU_SIM_OBJECTS), so runs of one test see each other's port locks and
// never those of another test process.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tlmpu_tool_test {

struct ToolResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
  double seconds = 0;      // real time the run took
  long maxResidentKb = 0;  // the run's peak resident memory
};

// Changes to the run's environment: "NAME=value" sets NAME, a bare "NAME"
// removes it.
using EnvironmentChanges = std::vector<std::string>;

// Where a run's standard streams go, when not to the usual pipes, and what
// its environment changes.
struct ToolStreams {
  std::optional<std::string> input;  // stdin's bytes; nullopt: the test's own stdin
  std::string outputFile;            // stdout into this file (say /dev/full)
  bool errorTerminal = false;        // stderr a pseudo terminal, as for a person
  EnvironmentChanges environment;    // this process's environment with these changes
};

// Runs `tlmpu args...` to its end.
ToolResult RunTool(const std::vector<std::string>& args, const ToolStreams& streams = {});
ToolResult RunTool(const std::vector<std::string>& args, const EnvironmentChanges& changes);

// A run in the background, for two processes at once.
class BackgroundTool {
 public:
  explicit BackgroundTool(const std::vector<std::string>& args, const ToolStreams& streams = {});
  BackgroundTool(const std::vector<std::string>& args, const EnvironmentChanges& changes);
  ~BackgroundTool();  // waits for the end
  BackgroundTool(const BackgroundTool&) = delete;
  BackgroundTool& operator=(const BackgroundTool&) = delete;
  ToolResult Wait();
  // Blocks until the run's error output (where --trace goes) holds `text`:
  // true, or false if the run ended without it. What was read stays part
  // of the result.
  bool WaitForError(const std::string& text);
  // Ctrl-C: SIGINT to the run.
  void Interrupt();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::thread feeder_;  // writes the input
  double started_ = 0;
  bool waited_ = false;
  ToolResult result_;
};

// This test process's temporary directory, removed at exit.
std::string TempDirectory();

// The named-object root every run of this test process shares
// (TLMPU_SIM_OBJECTS), for a test that holds objects itself.
std::string SharedObjectRoot();

// How often `what` occurs in `text`.
size_t CountOf(const std::string& text, const std::string& what);

// The directory of the example machine files.
std::string ExamplesDirectory();

// A scripted printer's reply rule that answers the ZUZA request for MID
// (what `info` asks), so that `info` on it succeeds.
inline constexpr const char* kMidReplyRule =
    R"({"when": "MID;", "reply": {"hex": "00 0b 4d 49 44 3a 53 4c 4f 57 3b"}})";  // "MID:SLOW;"

// Writes `text` to a new file in a temporary directory removed at exit.
std::string WriteTempFile(const std::string& name, const std::string& text);

}  // namespace tlmpu_tool_test
