// Entry points handed out by a module of the simulated system directory.
//
// On Windows a pointer into a DLL's code is good only while the DLL is
// loaded: after the last FreeLibrary the code is gone and a call through the
// pointer crashes. Here a module's functions live on in the process, so each
// entry point the machine hands out (GetProcAddress, and the tables a peer's
// entry fills) is a small forwarder of exactly the entry's own type that
// first checks its module is loaded and otherwise stops the process with a
// message naming the module and the entry.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/win32.h"

namespace winsim {

namespace module_entries {

// The forwarder slot of `entry` in module `fileName` among the forwarders of
// one function type (`type`); the same entry of the same module always gets
// the same slot. `label` names the entry in the message. Stops the process
// when the type's `capacity` slots are taken.
size_t Bind(const void* type, const void* entry, const std::string& fileName,
            const std::string& label, size_t capacity);
// Stops the process, naming the module and the entry, unless the module the
// slot's entry belongs to is loaded.
void CheckLoaded(const void* type, size_t slot);

template <class F>
struct Forwarders;

template <class R, class... A>
struct Forwarders<R(A...)> {
  using Function = R (*)(A...);
  static constexpr size_t kCapacity = 32;
  static inline const char type = 0;
  static inline std::atomic<Function> targets[kCapacity] = {};

  template <size_t N>
  static R Forward(A... arguments) {
    CheckLoaded(&type, N);
    return targets[N].load(std::memory_order_relaxed)(std::forward<A>(arguments)...);
  }
  template <size_t... N>
  static Function At(size_t slot, std::index_sequence<N...>) {
    static constexpr Function kForwarders[] = {&Forward<N>...};
    return kForwarders[slot];
  }
  static Function For(Function entry, const std::string& fileName, const std::string& label) {
    size_t slot = Bind(&type, reinterpret_cast<const void*>(entry), fileName, label, kCapacity);
    targets[slot].store(entry, std::memory_order_relaxed);
    return At(slot, std::make_index_sequence<kCapacity>());
  }
};

}  // namespace module_entries

// `function` as the module `fileName` hands it out: a pointer of the same
// type that is usable only while the module is loaded. A peer fills the
// tables its entries return with these.
template <class F>
F* ModuleEntry(const std::string& fileName, const std::string& label, F* function) {
  return module_entries::Forwarders<F>::For(function, fileName, label);
}

}  // namespace winsim
