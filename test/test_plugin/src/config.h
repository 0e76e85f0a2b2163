#pragma once
// The test plug-in's behaviour, read afresh from Contents/Resources/test_plugin.json
// of its bundle at every entry hook and factory request, so that a test sets it by
// writing that file. Without a readable file the defaults hold.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_plugin/calls.h"

namespace test_plugin {

struct ClassConfig {
  unsigned char cid[16];
  std::string name;
  std::string category = "Audio Module Class";
  std::string vendor;
  std::string version;
  std::string sub_categories;
  bool info_fails = false;  // every class-info call for this index refuses
};

struct Config {
  enum class Entry { Ok, False, Crash, Hang } entry = Entry::Ok;
  int entry_delay_ms = 0;  // sleep inside the entry hook before answering
  int exit_delay_ms = 0;   // sleep inside the exit hook before returning
  bool null_factory = false;
  // Which factory interfaces answer: PClassInfo only, up to PClassInfo2, or all three.
  enum class Interfaces { Basic, Factory2, Unicode } interfaces = Interfaces::Factory2;
  std::optional<std::string> factory_vendor = "Orvath Test";  // nothing: getFactoryInfo fails
  std::optional<std::int32_t> reported_count;                 // countClasses answers this when set
  std::vector<ClassConfig> classes;                           // the default: one audio class
  std::string noise;  // written to stdout and stderr when loading
};

// The process-wide counters of this module image.
Calls& calls();

// The configuration of the bundle this module lies in.
Config load_config();

// Writes the configured noise to standard output and standard error.
void make_noise(const Config& config);

}  // namespace test_plugin
