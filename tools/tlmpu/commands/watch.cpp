// tlmpu watch PORT: what a status monitor does. It holds the port, polls the
// printer's state every few seconds (the device ID's STA field, the port
// status byte and the ZUZA fields asked for) and prints only what changed.
// Ctrl-C ends it, with the port closed, as soon as the call under way
// returns; a second Ctrl-C ends it at once.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/device_id_fields.h"
#include "tools/tlmpu/error_names.h"
#include "tools/tlmpu/host.h"
#include "tools/tlmpu/json_text.h"
#include "tools/tlmpu/output_check.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/printer_queries.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kPauseStepMs = 100;  // how soon Ctrl-C is noticed in a pause
constexpr uint32_t kMinEveryMs = 100;
constexpr uint32_t kMaxEveryMs = 3600000;
constexpr const char* kPortStatusKey = "portStatus";

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) {
  stopRequested = 1;
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the tool at once
  WriteErrorFromSignal(
      "tlmpu: stopping once the call under way returns (Ctrl-C again ends at "
      "once)\n");
}

struct WatchArguments {
  std::string port;
  uint32_t everyMs = 2000;
  uint32_t count = 0;
  std::vector<std::string> fields = {"ZST"};
};

// One answer of a poll: its text (the status byte as a number in JSON), or
// the error code of the export.
struct Reading {
  std::string key;
  std::string text;
  Json value;
  uint32_t error = 0;
  bool operator==(const Reading& other) const { return text == other.text && error == other.error; }
};

using State = std::vector<Reading>;  // in polling order

Reading Answer(const std::string& key, const std::optional<std::string>& value, uint32_t error) {
  if (value)
    return {key, *value, Json(*value), 0};
  return {key, "error " + DescribeError(error), Json(nullptr), error};
}

// The readings of one poll; fewer when Ctrl-C came between two calls.
State Poll(PortHandle* handle, const std::vector<std::string>& fields) {
  State state;
  TextAnswer deviceId = AskDeviceId(handle);
  state.push_back(Answer(
      "STA",
      deviceId.value ? std::optional<std::string>(FieldValue(SplitDeviceId(*deviceId.value), "STA"))
                     : std::nullopt,
      deviceId.error));
  if (stopRequested)
    return state;
  PortStatusAnswer status = AskPortStatus(handle);
  if (status.status) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", *status.status);
    state.push_back({kPortStatusKey, byte, Json(*status.status), 0});
  } else {
    state.push_back(Answer(kPortStatusKey, std::nullopt, status.error));
  }
  for (const std::string& field : fields) {
    if (stopRequested)
      return state;
    ZuzaAnswer answer = AskZuza(handle, field);
    state.push_back(Answer(field, answer.value, answer.error));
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

void PrintLine(const ToolContext& context, const PortSession& session, uint64_t elapsedMs,
               const State* before, const State& now) {
  Json line;
  line["command"] = "watch";
  line.update(session.Identity());
  line["elapsedMs"] = elapsedMs;
  std::string text = Seconds(elapsedMs) + " " + session.label();
  Json errors = Json::object();
  if (before == nullptr) {
    Json state = Json::object();
    for (const Reading& reading : now) {
      state[reading.key] = reading.value;
      if (reading.error != 0)
        errors[reading.key] = ErrorJson(reading.error);
      text += " " + reading.key + "=" + ShownText(reading.text);
    }
    line["state"] = state;
  } else {
    Json changes = Json::object();
    for (size_t i = 0; i < now.size() && i < before->size(); ++i) {
      const Reading& reading = now[i];
      const Reading& old = (*before)[i];
      if (old == reading)
        continue;
      changes[reading.key] = {{"from", old.value}, {"to", reading.value}};
      if (reading.error != 0)
        errors[reading.key] = ErrorJson(reading.error);
      text += " " + reading.key + ": " + ShownText(old.text) + " -> " + ShownText(reading.text);
    }
    if (changes.empty())
      return;
    line["changes"] = changes;
  }
  if (!errors.empty())
    line["errors"] = errors;
  errno = 0;  // so that a failed write's reason is the one reported
  if (context.options.json)
    std::cout << TextAsUtf8(line).dump() << std::endl;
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

// A port kind that does not serve the status byte (a network port) has no
// such answer to give: its refusal is no failed poll.
bool NotServed(const Reading& reading) {
  return reading.key == kPortStatusKey && reading.error == PU_ERR_UNSUPPORTED_PORT;
}

// The watch's end: exit 0 when the last full poll answered everything the
// port serves.
void Finish(const PortSession& session, const State& last) {
  for (const Reading& reading : last)
    if (reading.error != 0 && !NotServed(reading))
      throw ToolFailure::Library("the last poll's " + reading.key + " on " + session.label(),
                                 reading.error);
}

void RunWatch(const ToolContext& context, const WatchArguments& arguments) {
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  stopRequested = 0;
  std::signal(SIGINT, RequestStop);
  const uint64_t start = ClockMs();
  State last;
  for (uint32_t poll = 0; arguments.count == 0 || poll < arguments.count; ++poll) {
    if (poll != 0 && !PauseUnlessStopped(arguments.everyMs))
      break;
    State now = Poll(session.handle(), arguments.fields);
    if (stopRequested && !last.empty())
      break;  // an interrupted poll tells nothing new
    PrintLine(context, session, ClockMs() - start, poll == 0 ? nullptr : &last, now);
    last = std::move(now);
    if (StandardOutputError() || stopRequested)
      break;
  }
  std::signal(SIGINT, SIG_DFL);
  if (stopRequested)
    std::cerr << "tlmpu: watch interrupted; " << session.label() << " closed\n";
  Finish(session, last);
}

}  // namespace

Command AddWatchCommand(CLI::App& tool) {
  auto arguments = std::make_shared<WatchArguments>();
  CLI::App* app = tool.add_subcommand(
      "watch", "Poll the printer's status like a status monitor and print only the changes");
  AddPortArgument(*app, arguments->port);
  app->add_option("--every", arguments->everyMs, "Milliseconds between polls, 100 to 3600000")
      ->check(CLI::Range(kMinEveryMs, kMaxEveryMs))
      ->capture_default_str();
  app->add_option("--count", arguments->count, "Polls to make; 0: until Ctrl-C")
      ->capture_default_str();
  app->add_option("--field", arguments->fields, "ZUZA fields to poll (repeat for more)")
      ->capture_default_str();
  return {app, [arguments](const ToolContext& context) { RunWatch(context, *arguments); }};
}

}  // namespace tlmpu_tool
