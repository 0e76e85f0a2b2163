#pragma once
// The editor's native file dialogs on Linux: `zenity --file-selection`, started from
// PATH with its arguments as an argument vector (no shell), so no title, filter or
// file name can become a command. The chosen path is read from its output; exit
// status 1 (cancelled) and every failure mean nothing was chosen.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/hosting/file_dialog.h"

namespace ostrel {

// The arguments after the program's name, in order: the selection mode, the title, the
// save flags with the suggested name (save only), then one filter per entry.
std::vector<std::string> zenity_arguments(std::string_view title,
                                          std::span<const FileFilter> filters, bool save,
                                          std::string_view suggested_name);

// A folder selection: the mode, "--directory" and the title.
std::vector<std::string> zenity_folder_arguments(std::string_view title);

// The environment zenity runs in: the caller's, but under the C.UTF-8 locale when the
// caller's character locale (LC_ALL, else LC_CTYPE, else LANG) is not UTF-8, since
// zenity refuses arguments it cannot read in its locale (a "·" under LANG=C).
std::vector<std::string> zenity_environment(char** environment);

// What one zenity run gave: the chosen path, nothing (cancelled), or why it could not
// be shown.
struct ZenityAnswer {
  enum class Failure : std::uint8_t { None, Missing, Failed };
  std::optional<std::filesystem::path> path;
  Failure failure = Failure::None;
  std::string detail;  // for Failed: how zenity ended
};

class ZenityFileDialog final : public FileDialog {
 public:
  // The argument vector run as a dialog, with the failure told apart from a cancel.
  ZenityAnswer ask(std::vector<std::string> arguments);
  std::optional<std::filesystem::path> choose_folder(std::string_view title);
  std::optional<std::filesystem::path> open_file(std::string_view title,
                                                 std::span<const FileFilter> filters) override;
  std::optional<std::filesystem::path> save_file(std::string_view title,
                                                 std::span<const FileFilter> filters,
                                                 std::string_view suggested_name) override;
  // Ends every dialog still shown (the pickers then see a cancel). [any thread]
  void cancel_pending() override;

 private:
  std::optional<std::filesystem::path> run(std::vector<std::string> arguments);

  std::mutex mutex_;
  std::set<pid_t> running_;  // under mutex_
};

}  // namespace ostrel
