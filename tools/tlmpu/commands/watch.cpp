// tlmpu watch PORT: what a status monitor does. It holds the port, polls the
// printer's state every few seconds (the device ID's STA field, the port
// status byte and the ZUZA fields asked for) and prints only what changed.
// Ctrl-C ends it with the port closed.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

#include "commands/command.h"
#include "device_id_fields.h"
#include "error_names.h"
#include "host.h"
#include "port_session.h"
#include "printer_queries.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kPauseStepMs = 100;  // how soon Ctrl-C is noticed

// Shared by the signal handler, which sets it, and the polling loop, which tests it between pause
// steps.
std::atomic<bool> stopRequested{false};

// Does nothing but set the flag. The loop then ends normally, and the session's destructor runs as
// RunWatch returns.
extern "C" void RequestStop(int) {
  stopRequested = true;
}

// A count of 0 means no limit.
struct WatchArguments {
  std::string port;
  double every = 2.0;
  uint32_t count = 0;
  std::vector<std::string> fields = {"ZST"};
};

using State = std::vector<std::pair<std::string, std::string>>;  // in polling order

std::string ErrorText(uint32_t code) {
  return "error " + DescribeError(code);
}

// Asks the queries one after another and turns a failed one into an error text, so a printer that
// goes away shows up as a change and does not end the watch. The result has the same entries in
// the same order on each call with the same fields, which PrintLine depends on.
State Poll(PortHandle* handle, const std::vector<std::string>& fields) {
  State state;
  TextAnswer deviceId = AskDeviceId(handle);
  // A device ID without an STA field gives an empty value, which stays distinct from a failed
  // query.
  state.emplace_back("STA", deviceId.value ? FieldValue(SplitDeviceId(*deviceId.value), "STA")
                                           : ErrorText(deviceId.error));
  PortStatusAnswer status = AskPortStatus(handle);
  char byte[8] = "";
  if (status.status)
    std::snprintf(byte, sizeof byte, "0x%02X", *status.status);
  state.emplace_back("port", status.status ? std::string(byte) : ErrorText(status.error));
  for (const std::string& field : fields) {
    ZuzaAnswer answer = AskZuza(handle, field);
    state.emplace_back(field, answer.value ? *answer.value : ErrorText(answer.error));
  }
  return state;
}

// Pads the seconds to four places so that lines align: 12345 ms gives "[  12.345]".
std::string Seconds(uint64_t elapsedMs) {
  char text[32];
  std::snprintf(text, sizeof text, "[%4llu.%03llu]",
                static_cast<unsigned long long>(elapsedMs / 1000),
                static_cast<unsigned long long>(elapsedMs % 1000));
  return text;
}

// A null before asks for the full state, as on the first poll. Otherwise only the differences from
// before are printed.
void PrintLine(const ToolContext& context, const std::string& label, uint64_t elapsedMs,
               const State* before, const State& now) {
  Json line;
  line["command"] = "watch";
  line["port"] = label;
  line["t"] = static_cast<double>(elapsedMs) / 1000.0;
  std::string text = Seconds(elapsedMs) + " " + label;
  if (before == nullptr) {
    Json state = Json::object();
    for (const auto& [key, value] : now) {
      state[key] = value;
      text += " " + key + "=" + value;
    }
    line["state"] = state;
  } else {
    Json changes = Json::object();
    // Entries are compared by position, not by key, so before must come from a Poll with the same
    // list of fields.
    for (size_t i = 0; i < now.size(); ++i) {
      const auto& [key, value] = now[i];
      const std::string& old = (*before)[i].second;
      if (old == value)
        continue;
      changes[key] = {{"from", old}, {"to", value}};
      text += " " + key + ": " + old + " -> " + value;
    }
    // Nothing is printed for a poll without changes, not even a time stamp.
    if (changes.empty())
      return;
    line["changes"] = changes;
  }
  // In JSON mode each printed line is a complete document. std::endl flushes it, so a program
  // reading through a pipe sees a change at once.
  if (context.options.json)
    std::cout << line.dump() << std::endl;
  else
    std::cout << text << std::endl;
}

// Waits `milliseconds` in steps; false when Ctrl-C came meanwhile.
bool PauseUnlessStopped(uint64_t milliseconds) {
  // A pause of 250 ms runs as steps of 100, 100 and 50, with the flag tested before each.
  while (milliseconds > 0 && !stopRequested) {
    uint64_t step = milliseconds < kPauseStepMs ? milliseconds : kPauseStepMs;
    Pause(static_cast<uint32_t>(step));
    milliseconds -= step;
  }
  return !stopRequested;
}

void RunWatch(const ToolContext& context, const WatchArguments& arguments) {
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  // Cleared before the handler is installed, so that a Ctrl-C arriving from then on is not lost.
  stopRequested = false;
  std::signal(SIGINT, RequestStop);
  const uint64_t start = ClockMs();
  const uint64_t everyMs = static_cast<uint64_t>(arguments.every * 1000.0);
  State last;
  for (uint32_t poll = 0; arguments.count == 0 || poll < arguments.count; ++poll) {
    // The pause comes before each poll except the first, so --count 3 makes three polls with two
    // pauses and ends without a last wait. The time a poll takes adds to the interval.
    if (poll != 0 && !PauseUnlessStopped(everyMs))
      break;
    State now = Poll(session.handle(), arguments.fields);
    // last is still empty on the first poll, hence the null pointer.
    PrintLine(context, session.label(), ClockMs() - start, poll == 0 ? nullptr : &last, now);
    last = std::move(now);
  }
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

Command AddWatchCommand(CLI::App& tool) {
  auto arguments = std::make_shared<WatchArguments>();
  CLI::App* app = tool.add_subcommand(
      "watch", "Poll the printer's status like a status monitor and print only the changes");
  AddPortArgument(*app, arguments->port);
  app->add_option("--every", arguments->every, "Seconds between polls")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app->add_option("--count", arguments->count, "Polls to make; 0: until Ctrl-C")
      ->capture_default_str();
  app->add_option("--field", arguments->fields, "ZUZA fields to poll (repeat for more)")
      ->capture_default_str();
  return {app, [arguments](const ToolContext& context) { RunWatch(context, *arguments); }};
}

}  // namespace tlmpu_tool
