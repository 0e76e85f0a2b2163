#include "tamblin_shell/program_entry.h"

#include "tamblin/acceptance_smoke.h"

namespace tamblin::shell {

WindowStart window_not_built() {
  return [](const std::optional<std::string>&) -> std::expected<void, std::string> {
    return std::unexpected(std::string(kWindowNotBuilt));
  };
}

int run_program(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                const WindowStart& start_window) {
  // Each message goes out as one whole line, flushed, so that a caller reading
  // the streams sees complete lines.
  if (args.size() == 1 && args[0] == "--help") {
    out << "Tamblin\n\n" << kUsageLine << '\n' << std::flush;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "tamblin " << kProgramVersion << '\n' << std::flush;
    return 0;
  }
  if (!args.empty() && args[0] == "--acceptance-smoke") {
    if (args.size() != 3 || args[1] != "--output-dir") {
      err << kSmokeUsageLine << '\n' << std::flush;
      return 2;
    }
    auto report = run_acceptance_smoke(std::filesystem::path(args[2]));
    if (!report) {
      err << "Tamblin acceptance smoke failed: " << report.error() << '\n' << std::flush;
      return 1;
    }
    out << *report << '\n' << std::flush;
    return 0;
  }

  // Window start: an option in first place is ignored, as is everything after the
  // first argument; an empty first argument still counts as a path.
  std::optional<std::string> startup_path;
  if (!args.empty() && (args[0].empty() || args[0].front() != '-')) startup_path = args[0];
  auto started =
      start_window
          ? start_window(startup_path)
          : std::expected<void, std::string>(std::unexpected(std::string(kWindowNotBuilt)));
  if (!started) {
    err << "Tamblin could not start: " << started.error() << '\n' << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace tamblin::shell
