// The tamblin executable. Every probe child of the plug-in scanner is this program
// started again, so the probe entry comes first, before any of the program's own
// work, and the executable links nothing but the probe's needs: a probe child starts
// about as fast as a program that only loads the module. Everything else is the
// program's body (tamblin_program.so beside the executable), loaded only then; its
// result is the exit code.
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vst3host/probe.h"

namespace {

// The body's path: beside the executable as the system reports it, whatever the
// working folder or the name the program was started by.
std::filesystem::path program_body() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path() : self.parent_path()) / "tamblin_program.so";
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit a write then fails with "File too large" and the
  // writer removes its temporary, instead of the signal ending the process
  // mid-write with the temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto probe_exit = vst3host::probe_child_main(args)) return *probe_exit;
  }
  const std::filesystem::path body = program_body();
  void* module = dlopen(body.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "tamblin: could not load %s: %s\n", body.c_str(), why ? why : "");
    return 1;
  }
  using Entry = int (*)(int, char**);
  const auto entry = reinterpret_cast<Entry>(dlsym(module, "tamblin_program_main"));
  if (entry == nullptr) {
    std::fprintf(stderr, "tamblin: %s has no program entry\n", body.c_str());
    return 1;
  }
  // The body stays loaded until the process ends: its threads and static objects
  // outlive this call.
  return entry(argc, argv);
}
