// The program's body, a module beside the executable: the window, the command-line
// modes and everything they link. The executable loads it only after the probe entry
// has declined the arguments, so a probe child never pays for the libraries this
// module needs (the window system, audio, codecs, the GUI toolkit).
#include <iostream>
#include <string>
#include <vector>

#include "main/app_icon.h"
#include "main/run_window.h"
#include "tamblin_shell/program_entry.h"

extern "C" __attribute__((visibility("default"))) int tamblin_program_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tamblin::shell::run_program(
      args, std::cout, std::cerr,
      [](const std::optional<std::string>& startup_path) -> std::expected<void, std::string> {
        // A broken icon is no error: the window then has none.
        auto icon = tamblin::app::decode_icon(tamblin::app::embedded_icon_png());
        return tamblin::app::run_window(std::move(icon), startup_path);
      });
}
