// A probe child for the host tests: the probe entry and nothing else, as the program
// entry runs it before any of its own work.
#include <string>
#include <vector>

#include "vst3host/probe.h"

// Under the address sanitizer the child would end with the leak checker's exit code
// for memory that third-party plug-ins (zam-plugins) never free. Our own code on this
// road is leak-checked in process by the registry tests.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto code = vst3host::probe_child_main(args)) return *code;
  return 64;  // not a probe request
}
