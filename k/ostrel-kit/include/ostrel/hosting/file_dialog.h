#pragma once
// A native file dialog as an editor uses it. An editor in a plug-in lives on the
// host's user-interface thread, which must never wait for a modal dialog, so a pick
// runs on a thread of its own (picker_threads.h) and only hands over its answer;
// tests stand in with fakes of this interface.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace ostrel {

struct FileFilter {
  std::string_view name;
  std::span<const std::string_view> extensions;  // without the dot
};

// The show calls block their thread until the user chooses or cancels (nothing);
// cancel_pending ends every dialog being shown, from any thread.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual std::optional<std::filesystem::path> open_file(std::string_view title,
                                                         std::span<const FileFilter> filters) = 0;
  virtual std::optional<std::filesystem::path> save_file(std::string_view title,
                                                         std::span<const FileFilter> filters,
                                                         std::string_view suggested_name) = 0;
  virtual void cancel_pending() = 0;
};

}  // namespace ostrel
