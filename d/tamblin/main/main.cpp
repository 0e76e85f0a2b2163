// The tamblin executable. Every probe child of the plug-in scanner is this program
// started again, so the probe entry comes first, before any of the program's own
// work; everything else goes to the program entry, whose result is the exit code.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "main/app_icon.h"
#include "main/run_window.h"
#include "tamblin_shell/program_entry.h"
#include "vst3host/probe.h"

int main(int argc, char** argv) {
  // Under a file-size limit a write then fails with "File too large" and the
  // writer removes its temporary, instead of the signal ending the process
  // mid-write with the temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto probe_exit = vst3host::probe_child_main(args)) return *probe_exit;
  return tamblin::shell::run_program(
      args, std::cout, std::cerr,
      [](const std::optional<std::string>& startup_path) -> std::expected<void, std::string> {
        // A broken icon is no error: the window then has none.
        auto icon = tamblin::app::decode_icon(tamblin::app::embedded_icon_png());
        return tamblin::app::run_window(std::move(icon), startup_path);
      });
}
