/*
 * Runs the tool under test as a child process with redirected standard streams and gathers its
 * output, exit code, run time and peak memory. The constructor sets up pipes or a pseudo terminal,
 * spawns the child and, when input is given, starts a thread that feeds it. Wait then drains both
 * outputs before it reaps the child, and RunTool is a construction followed by Wait. WaitForError
 * reads ahead on the error stream into the same result, so it has to come before Wait, which
 * closes that stream. The runs share one temporary directory, made on first use, whose path also
 * reaches the child through the environment.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tlmpu_tool_test {
namespace {

double NowSeconds() {
  using namespace std::chrono;
  // The steady clock is not moved by changes to the system time, so differences between two calls
  // are real durations; a single value means nothing by itself.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A temporary directory of this test process, removed when it exits. Never
// destroyed, so the exit handler can still read it.
const std::string& PrivateDirectory() {
  // The lambda runs once, on the first call. Later calls, the exit handler's included, read the
  // stored path.
  static const std::string* directory = new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlmpu-tool-test-XXXXXX");
    // mkdtemp replaces the trailing X characters in place, so from here on the string holds the
    // real directory name.
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    std::atexit([] { std::filesystem::remove_all(PrivateDirectory()); });
    // The named objects of every tool run live here, apart from other tests.
    setenv("TLMPU_SIM_OBJECTS", (pattern + "/objects").c_str(), 1);
    return pattern;
  }());
  return *directory;
}

// This process's environment with `changes` made.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> result;
  // Without an equals sign, find gives npos and substr keeps the whole entry, so a bare "NAME" and
  // "NAME=value" compare as the same name.
  auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool changed = false;
    for (const std::string& change : changes)
      changed = changed || name(change) == name(*entry);
    if (!changed)
      result.emplace_back(*entry);
  }
  // A bare name was dropped by the loop above and is not added back, which is how it gets removed.
  // "NAME=" has the sign and so sets an empty value.
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos)
      result.push_back(change);
  return result;
}

ToolStreams WithEnvironment(const EnvironmentChanges& changes) {
  ToolStreams streams;
  streams.environment = changes;
  return streams;
}

// A run still going after this long is stuck: it is killed, so that a fault
// fails its test instead of hanging the suite.
constexpr double kStuckSeconds = 60;

// Reads both streams to their ends; a stream of fd -1 is none. A pseudo
// terminal ends with EIO once the run has closed it.

void ReadAll(pid_t pid, double started, int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
  char buffer[4096];
  while (open > 0) {
    // The loop goes on after the kill: the child's death closes its ends of the streams, and the
    // reads below then finish normally. The one-second poll limit gets a silent run checked too.
    if (NowSeconds() - started > kStuckSeconds)
      kill(pid, SIGKILL);
    if (poll(fds, 2, 1000) <= 0)
      continue;
    // Both streams are served in one loop, because a child blocked on one full pipe would never
    // finish the other.
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      // The read is tried on any event, not just POLLIN: a hang-up is reported separately, and it
      // is the read that turns it into an end.
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished stream no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// A pseudo terminal: the master for reading, the slave's path for the run.
int OpenTerminal(std::string* slavePath) {
  // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo terminal");
  *slavePath = ptsname(master);
  return master;
}

}  // namespace

BackgroundTool::BackgroundTool(const std::vector<std::string>& args,
                               const EnvironmentChanges& changes)
    : BackgroundTool(args, WithEnvironment(changes)) {}

BackgroundTool::BackgroundTool(const std::vector<std::string>& args, const ToolStreams& streams) {
  // Called for its side effect: TLMPU_SIM_OBJECTS must be set before the environment is copied for
  // the child below.
  PrivateDirectory();
  std::signal(SIGPIPE, SIG_IGN);  // a run that stops reading its input fails the write instead
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
  std::string terminal;
  if (streams.errorTerminal)
    errPipe[0] = OpenTerminal(&terminal);
  // Close-on-exec keeps these ends out of the child, while the copies dup2 makes stay open. A
  // child that inherited the write end of its own input would never see that input end.
  if ((streams.outputFile.empty() && pipe2(outPipe, O_CLOEXEC) != 0) ||
      (!streams.errorTerminal && pipe2(errPipe, O_CLOEXEC) != 0) ||
      (streams.input && pipe2(inPipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The output file is opened without O_CREAT, so it must already exist.
  if (streams.outputFile.empty())
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, streams.outputFile.c_str(), O_WRONLY, 0);
  if (streams.errorTerminal)
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  if (streams.input)
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  std::vector<std::string> command{TLMPU_TOOL};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of command, which must stay unchanged until the spawn.
  for (std::string& arg : command)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChangedEnvironment(streams.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  started_ = NowSeconds();
  int status = posix_spawn(&pid_, TLMPU_TOOL, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends; while it held a write end, reading that pipe would never
  // reach the end.
  for (int fd : {outPipe[1], errPipe[1], inPipe[0]})
    if (fd >= 0)
      close(fd);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (status != 0)
    throw std::runtime_error("cannot start " TLMPU_TOOL);
  if (streams.input) {
    // A thread does the writing, since input larger than the pipe would block here while the child
    // waits for its output to be read. The input is captured by value, so streams may go away.
    feeder_ = std::thread([fd = inPipe[1], input = *streams.input] {
      for (size_t at = 0; at < input.size();) {
        ssize_t put = write(fd, input.data() + at, input.size() - at);
        if (put <= 0)
          break;  // the run stopped reading
        at += static_cast<size_t>(put);
      }
      // Closing the pipe is what tells the run that its input is over.
      close(fd);
    });
  }
}

void BackgroundTool::Interrupt() {
  kill(pid_, SIGINT);
}

BackgroundTool::~BackgroundTool() {
  // Joins the feeder, as destroying a joinable std::thread terminates the program, and reaps the
  // child.
  Wait();
}

ToolResult BackgroundTool::Wait() {
  // The descriptors are closed and the child is reaped after the first call, so later calls return
  // the stored result.
  if (waited_)
    return result_;
  waited_ = true;
  // Draining comes before wait4: a child stuck on a full pipe would never exit.
  ReadAll(pid_, started_, outFd_, errFd_, result_.out, result_.err);
  if (feeder_.joinable())
    feeder_.join();
  int status = 0;
  rusage usage{};
  wait4(pid_, &status, 0, &usage);
  result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result_.maxResidentKb = usage.ru_maxrss;
  result_.seconds = NowSeconds() - started_;
  return result_;
}

bool BackgroundTool::WaitForError(const std::string& text) {
  char buffer[4096];
  // The search covers the whole collected text, so a match split across two reads is found, as is
  // one read by an earlier call.
  while (result_.err.find(text) == std::string::npos) {
    ssize_t got = read(errFd_, buffer, sizeof buffer);
    if (got <= 0)
      return false;
    result_.err.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

ToolResult RunTool(const std::vector<std::string>& args, const ToolStreams& streams) {
  BackgroundTool run(args, streams);
  return run.Wait();
}

ToolResult RunTool(const std::vector<std::string>& args, const EnvironmentChanges& changes) {
  return RunTool(args, WithEnvironment(changes));
}

std::string TempDirectory() {
  return PrivateDirectory();
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

std::string SharedObjectRoot() {
  return PrivateDirectory() + "/objects";
}

std::string ExamplesDirectory() {
  return TLMPU_EXAMPLES_DIR;
}

std::string WriteTempFile(const std::string& name, const std::string& text) {
  std::string path = PrivateDirectory() + "/" + name;
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace tlmpu_tool_test
