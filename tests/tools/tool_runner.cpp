#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tlmpu_tool_test {
namespace {

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A temporary directory of this test process, removed when it exits. Never
// destroyed, so the exit handler can still read it.
const std::string& PrivateDirectory() {
  static const std::string* directory = new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlmpu-tool-test-XXXXXX");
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
  auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool changed = false;
    for (const std::string& change : changes)
      changed = changed || name(change) == name(*entry);
    if (!changed)
      result.emplace_back(*entry);
  }
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos)
      result.push_back(change);
  return result;
}

void ReadAll(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0)
      continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

BackgroundTool::BackgroundTool(const std::vector<std::string>& args,
                               const EnvironmentChanges& changes) {
  PrivateDirectory();
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<std::string> command{TLMPU_TOOL};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : command)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChangedEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  started_ = NowSeconds();
  int status = posix_spawn(&pid_, TLMPU_TOOL, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (status != 0)
    throw std::runtime_error("cannot start " TLMPU_TOOL);
}

BackgroundTool::~BackgroundTool() {
  Wait();
}

ToolResult BackgroundTool::Wait() {
  if (waited_)
    return result_;
  waited_ = true;
  ReadAll(outFd_, errFd_, result_.out, result_.err);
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
  while (result_.err.find(text) == std::string::npos) {
    ssize_t got = read(errFd_, buffer, sizeof buffer);
    if (got <= 0)
      return false;
    result_.err.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

ToolResult RunTool(const std::vector<std::string>& args, const EnvironmentChanges& changes) {
  BackgroundTool run(args, changes);
  return run.Wait();
}

std::string TempDirectory() {
  return PrivateDirectory();
}

std::string ExamplesDirectory() {
  return TLMPU_EXAMPLES_DIR;
}

std::string WriteTempFile(const std::string& name, const std::string& text) {
  std::string path = PrivateDirectory() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace tlmpu_tool_test
