#pragma once
// The process entry of the standalone program: picks the console mode (usage,
// version, the export acceptance smoke test) or the window start from the
// arguments, writes one line per message and returns the exit code (0 success,
// 1 failed work, 2 wrong arguments of a console mode).

#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tamblin::shell {

inline constexpr std::string_view kUsageLine =
    "Usage: tamblin [<audio-or-project> | --acceptance-smoke --output-dir <directory> | --version "
    "| --help]";
inline constexpr std::string_view kSmokeUsageLine =
    "Usage: tamblin --acceptance-smoke --output-dir <existing-directory>";
inline constexpr std::string_view kWindowNotBuilt = "the window is not built yet";

// Runs the windowed application with the start-up path (may be empty text);
// returns normally after the user quits, or the error's display text. [ui thread]
using WindowStart =
    std::function<std::expected<void, std::string>(const std::optional<std::string>& startup_path)>;

// The window start of this build, which has no window yet: always kWindowNotBuilt.
WindowStart window_not_built();

// `args` are the process arguments without the program path (raw bytes, not
// necessarily UTF-8). [ui thread]
int run_program(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                const WindowStart& start_window);

}  // namespace tamblin::shell
