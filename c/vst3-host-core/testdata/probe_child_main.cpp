// A probe child for the host tests: the probe entry and nothing else, as the program
// entry runs it before any of its own work.
#include <string>
#include <vector>

#include "vst3host/probe.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto code = vst3host::probe_child_main(args)) return *code;
  return 64;  // not a probe request
}
