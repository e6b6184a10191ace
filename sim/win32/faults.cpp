/*
 * Keeps the table of entry points that can be made to fail, the faults armed on them, and counts
 * of calls and of faults fired. FaultableEntry constructors fill the table during static
 * initialisation; arming goes through FailCall, which accepts only names found there. Each
 * simulated call then runs FaultableEntry::Fault, which counts it, steps the matching faults and
 * returns the error to fail with, if one is due. The functions here take the recursive machine
 * lock before touching this state, so callers may already hold it.
 */
#include "faults.h"

#include <map>

#include "sim_internal.h"

namespace winsim {
namespace {

struct ArmedFault {
  std::string entry;
  FaultPlan plan;
  uint64_t countdown;  // matching calls until it fires; it fires when this is 1
};

struct FaultState {
  std::vector<ArmedFault> armed;  // in arming order
  std::map<std::string, uint64_t, std::less<>> calls;
  std::map<std::string, uint64_t, std::less<>> fired;
};
FaultState& State() {
  static FaultState state;
  return state;
}
// The entry table stays out of the reset: its constructors run only once, so a cleared table would
// make FailCall refuse every name.
ResetHook resetFaults([] { State() = FaultState(); });

// Filled during static initialisation, before any call; never destroyed, so
// that entry points may still run while the process exits.
std::map<std::string, DWORD, std::less<>>& Entries() {
  static auto* entries = new std::map<std::string, DWORD, std::less<>>;
  return *entries;
}

// An unset argument equals only another unset one here, so a fault on all calls and one on a
// single argument can be armed side by side.
bool SameTarget(const ArmedFault& fault, const std::string& entry,
                const std::optional<std::string>& argument) {
  return fault.entry == entry && fault.plan.argument == argument;
}

}  // namespace

bool FailCall(const std::string& entry, const FaultPlan& plan) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  // A count of 0 is refused because Fault fires at any countdown not above 1, so it would act like
  // 1.
  if (Entries().count(entry) == 0 || plan.nth == 0)
    return false;
  auto& armed = State().armed;
  std::erase_if(armed, [&](const ArmedFault& f) { return SameTarget(f, entry, plan.argument); });
  armed.push_back(ArmedFault{entry, plan, plan.nth});
  return true;
}

bool FailNthCall(const std::string& entry, uint64_t nth, DWORD error) {
  FaultPlan plan;
  plan.nth = nth;
  plan.error = error;
  return FailCall(entry, plan);
}

bool FailEveryCall(const std::string& entry, DWORD error) {
  FaultPlan plan;
  plan.error = error;
  plan.persist = true;
  return FailCall(entry, plan);
}

void ClearFault(const std::string& entry) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  std::erase_if(State().armed, [&](const ArmedFault& f) { return f.entry == entry; });
}

void ClearFaults() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().armed.clear();
}

std::vector<std::string> ArmedFaults() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  std::vector<std::string> described;
  for (const auto& fault : State().armed) {
    std::string text = fault.entry + " call " + std::to_string(fault.countdown);
    if (fault.plan.argument)
      text += " on \"" + *fault.plan.argument + "\"";
    // The lookup cannot throw: FailCall arms only names in the table, and nothing removes them.
    DWORD error =
        fault.plan.error == kDocumentedError ? Entries().at(fault.entry) : fault.plan.error;
    text += " error " + std::to_string(error);
    if (fault.plan.persist)
      text += " and after";
    described.push_back(text);
  }
  return described;
}

uint64_t CallsOf(const std::string& entry) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().calls.find(entry);
  return it == State().calls.end() ? 0 : it->second;
}

uint64_t FaultsFired(const std::string& entry) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().fired.find(entry);
  return it == State().fired.end() ? 0 : it->second;
}

std::vector<std::string> FaultableEntryPoints() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  std::vector<std::string> names;
  for (const auto& [name, error] : Entries())
    names.push_back(name);
  return names;
}

std::optional<DWORD> DocumentedError(const std::string& entry) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = Entries().find(entry);
  if (it == Entries().end())
    return std::nullopt;
  return it->second;
}

FaultableEntry::FaultableEntry(const char* name, DWORD documentedError) : name_(name) {
  Entries()[name] = documentedError;
}

std::optional<DWORD> FaultableEntry::Fault(std::string_view argument) const {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto& state = State();
  auto calls = state.calls.find(name_);
  if (calls == state.calls.end())
    calls = state.calls.emplace(name_, 0).first;
  ++calls->second;
  std::optional<DWORD> error;
  for (auto it = state.armed.begin(); it != state.armed.end();) {
    ArmedFault& fault = *it;
    if (fault.entry != name_ || (fault.plan.argument && *fault.plan.argument != argument)) {
      ++it;
      continue;
    }
    // With nth 3, the first two matching calls lower the countdown to 2 and then 1, and the third
    // fires.
    if (fault.countdown > 1) {
      --fault.countdown;
      ++it;
      continue;
    }
    // When several faults fire on one call, the one armed first gives the error; the others are
    // still counted as fired and used up.
    if (!error)
      error = fault.plan.error == kDocumentedError ? Entries().at(name_) : fault.plan.error;
    ++state.fired[name_];
    // A persistent fault stays with its countdown at 1, so the next matching call fires it again.
    it = fault.plan.persist ? it + 1 : state.armed.erase(it);
  }
  if (error && CallLogEnabled())
    LogCall("fault", std::string(name_) + " " + std::to_string(*error));
  return error;
}

}  // namespace winsim
