// A helper process on the same simulated machine as the test (the program of
// tests/sim/child, which lists its commands). It sees the test's named
// objects; killing it shows what the system does for a process that ends
// without cleaning up. Waiting for its replies is the one real wait a test
// may do.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "win32/machine.h"

extern char** environ;

namespace tlmpu_test {

class SimChild {
 public:
  // Starts the helper with `arguments`; it shares this process's named-object root.
  explicit SimChild(const std::vector<std::string>& arguments = {}) {
    signal(SIGPIPE, SIG_IGN);  // a dead child's pipe must fail a write, not end the test
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
      return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> argv{TLMPU_SIM_CHILD};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (auto& argument : argv)
      argp.push_back(argument.data());
    argp.push_back(nullptr);
    std::vector<std::string> env{"TLMPU_SIM_OBJECTS=" + winsim::NamedObjectRoot()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string(*entry).rfind("TLMPU_SIM_OBJECTS=", 0) != 0)
        env.push_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
  }

  ~SimChild() {
    Kill();
    if (input_ >= 0)
      close(input_);
    if (output_ >= 0)
      close(output_);
  }

  SimChild(const SimChild&) = delete;
  SimChild& operator=(const SimChild&) = delete;

  bool running() const { return pid_ > 0; }

  // Sends one command and returns its reply, or "(no reply)" when the child
  // is gone or silent for `timeoutMs` of real time.
  std::string Send(const std::string& command, int timeoutMs = kReplyTimeoutMs) {
    Post(command);
    return Reply(timeoutMs).value_or("(no reply)");
  }

  // Sends one command without waiting for its reply.
  void Post(const std::string& command) {
    std::string line = command + "\n";
    size_t done = 0;
    while (done < line.size()) {
      ssize_t wrote = write(input_, line.data() + done, line.size() - done);
      if (wrote < 0 && errno == EINTR)
        continue;
      if (wrote <= 0)
        return;
      done += static_cast<size_t>(wrote);
    }
  }

  // The next reply line, or nullopt when none comes within `timeoutMs`.
  std::optional<std::string> Reply(int timeoutMs = kReplyTimeoutMs) {
    for (;;) {
      size_t end = buffered_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      pollfd ready{output_, POLLIN, 0};
      int polled = poll(&ready, 1, timeoutMs);
      if (polled < 0 && errno == EINTR)
        continue;
      if (polled <= 0)
        return std::nullopt;
      char chunk[256];
      ssize_t got = read(output_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return std::nullopt;
      buffered_.append(chunk, static_cast<size_t>(got));
    }
  }

  // Ends the child at once, as a crash would. When this returns the child's
  // handles are closed: the kernel drops its locks before it can be reaped.
  void Kill() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  static constexpr int kReplyTimeoutMs = 10000;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace tlmpu_test
