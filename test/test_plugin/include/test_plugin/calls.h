#pragma once
// What the test plug-in records about the calls a host makes into it, read by the
// tests through the module's one test-only export. The counters live in the module
// image: a test that keeps its own dlopen reference on the module keeps them across
// the host's unload and reload.

#include <atomic>
#include <cstddef>

namespace test_plugin {

inline constexpr const char* kCallsExport = "orvath_test_plugin_calls";
inline constexpr const char* kConfigFile = "test_plugin.json";  // in Contents/Resources

enum class Event : int {
  EntryBegin = 1,  // ModuleEntry or InitDll entered
  EntryEnd,        // ... and returned
  ExitBegin,       // ModuleExit or ExitDll entered
  ExitEnd,         // ... and returned
  FactoryCreated,
  FactoryDestroyed,
};

struct Calls {
  std::atomic<int> module_entry{0};
  std::atomic<int> module_exit{0};
  std::atomic<int> init_dll{0};
  std::atomic<int> exit_dll{0};
  std::atomic<int> get_plugin_factory{0};
  std::atomic<int> factories_alive{0};

  static constexpr std::size_t kLogSize = 256;
  std::atomic<int> log[kLogSize]{};  // Event values in call order
  std::atomic<std::size_t> log_size{0};

  void record(Event e) noexcept {
    const std::size_t i = log_size.fetch_add(1);
    if (i < kLogSize) log[i].store(static_cast<int>(e));
  }
};

using CallsFn = Calls* (*)();

}  // namespace test_plugin
