#pragma once
// One "save as" export of an editor at a time: the save dialog and the writing run on
// a picker thread (picker_threads.h), and the editor polls for the end without ever
// waiting. A cancel is silent; a failure (a throw from the writer too) hands its
// text to the editor.
//
// [ui thread] Every call, on the thread that runs the editor.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/hosting/file_dialog.h"

namespace ostrel {

// Writes the export to the chosen path; the error's text is shown to the user.
// [worker] (the picker thread, after the user chose the path)
using SaveWriter = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

// What the dialog shows. The filter's extensions must outlive the job (constants).
struct SaveRequest {
  std::string title;
  std::string filter_name;
  std::span<const std::string_view> extensions;
  std::string suggested_name;
};

// The name a save dialog proposes for an export of `title`: every space replaced by
// "-", then "." and the extension.
std::string suggested_file_name(std::string_view title, std::string_view extension);

class SaveJob {
 public:
  explicit SaveJob(std::shared_ptr<FileDialog> dialog);
  // A dialog still shown when the editor goes away is ended; its export is dropped.
  ~SaveJob();
  SaveJob(const SaveJob&) = delete;
  SaveJob& operator=(const SaveJob&) = delete;

  // Asks for a file on the thread `thread_name` and writes it there with `write`. False
  // (nothing happens) while a job is open, without a dialog, or when no picker thread
  // can start.
  bool start(std::string_view thread_name, SaveRequest request, SaveWriter write);
  // Once the open job ended: the failure's text; nothing while it runs, after a cancel
  // or a success.
  std::optional<std::string> poll();
  bool open() const noexcept { return open_ != nullptr; }

  struct Outcome;

 private:
  std::shared_ptr<FileDialog> dialog_;
  std::shared_ptr<Outcome> open_;
};

}  // namespace ostrel
