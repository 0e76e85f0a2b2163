// A plug-in-like module over the base library: it answers where it finds its own
// bundle's resources, so the test can copy it into a bundle and ask.
#include <cstddef>
#include <cstring>
#include <string>

#include "base/program_path.h"

// 1 with the folder written into `out`, 0 when the module is not in a bundle, -1 when
// `out` is too small.
extern "C" __attribute__((visibility("default"))) int probe_own_bundle_resources(char* out,
                                                                                 std::size_t size) {
  const auto resources = base::own_bundle_resources();
  if (!resources) return 0;
  const std::string text = resources->string();
  if (text.size() + 1 > size) return -1;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}
