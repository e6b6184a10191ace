#include "tools/tlmpu/command_line_check.h"

#include <string>
#include <vector>

#include "tools/tlmpu/failure.h"
#include "tools/tlmpu/nearest_name.h"

namespace tlmpu_tool {
namespace {

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames())
      names.push_back("--" + name);
    for (const std::string& name : option->get_snames())
      names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> CommandNames(const CLI::App& tool) {
  std::vector<std::string> names;
  for (const CLI::App* command : tool.get_subcommands({}))
    names.push_back(command->get_name());
  return names;
}

const CLI::Option* FindOption(const CLI::App& tool, const CLI::App* command,
                              const std::string& name) {
  if (command != nullptr)
    if (const CLI::Option* option = command->get_option_no_throw(name))
      return option;
  return tool.get_option_no_throw(name);
}

[[noreturn]] void UnknownOption(const CLI::App& tool, const CLI::App* command,
                                const std::string& name) {
  std::vector<std::string> candidates = OptionNames(tool);
  if (command != nullptr)
    for (const std::string& option : OptionNames(*command))
      candidates.push_back(option);
  std::string nearest = NearestName(name, candidates);
  std::string where = command != nullptr ? "tlmpu " + command->get_name() : "tlmpu";
  throw ToolFailure(kExitUsage, "unknown option \"" + name + "\"",
                    nearest.empty() ? "`" + where + " --help` lists the options"
                                    : "did you mean " + nearest + "?");
}

[[noreturn]] void UnknownCommand(const CLI::App& tool, const std::string& word) {
  std::vector<std::string> candidates = CommandNames(tool);
  std::string nearest = word == "help" ? "--help" : NearestName(word, candidates);
  std::string list;
  for (const std::string& name : candidates)
    list += (list.empty() ? "" : ", ") + name;
  throw ToolFailure(
      kExitUsage, "unknown command \"" + word + "\"",
      (nearest.empty() ? "" : "did you mean " + nearest + "? ") + "The commands: " + list);
}

}  // namespace

void CheckCommandLine(const CLI::App& tool, int argc, char** argv, std::string* named) {
  const CLI::App* command = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--")
      return;
    if (word.size() > 1 && word[0] == '-') {
      const bool joined = word.find('=') != std::string::npos;
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = FindOption(tool, command, name);
      if (option == nullptr)
        UnknownOption(tool, command, name);
      if (!joined && option->get_expected_min() > 0)
        ++i;  // its value
      continue;
    }
    if (command != nullptr)
      continue;  // a positional argument of the command
    for (const CLI::App* known : tool.get_subcommands({}))
      if (known->check_name(word))
        command = known;
    if (command == nullptr)
      UnknownCommand(tool, word);
    *named = command->get_name();
  }
}

}  // namespace tlmpu_tool
