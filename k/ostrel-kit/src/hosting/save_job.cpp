#include "ostrel/hosting/save_job.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "ostrel/hosting/picker_threads.h"

namespace ostrel {

// Written by the picker thread, read by the editor; shared so that either may end first.
struct SaveJob::Outcome {
  std::mutex mutex;
  bool done = false;                   // under mutex
  std::optional<std::string> failure;  // under mutex
};

std::string suggested_file_name(std::string_view title, std::string_view extension) {
  std::string name(title);
  std::replace(name.begin(), name.end(), ' ', '-');
  name += '.';
  name += extension;
  return name;
}

SaveJob::SaveJob(std::shared_ptr<FileDialog> dialog) : dialog_(std::move(dialog)) {}

SaveJob::~SaveJob() {
  if (open_ && dialog_) dialog_->cancel_pending();
}

bool SaveJob::start(std::string_view thread_name, SaveRequest request, SaveWriter write) {
  if (open_ || !dialog_ || !write) return false;
  auto outcome = std::make_shared<Outcome>();
  FileDialog* shown = dialog_.get();
  const bool started = start_picker_thread(
      thread_name, dialog_,
      [shown, request = std::move(request), write = std::move(write), outcome] {
        const std::array<FileFilter, 1> filters = {
            FileFilter{request.filter_name, request.extensions}};
        const auto path = shown->save_file(request.title, filters, request.suggested_name);
        std::optional<std::string> failure;
        // The picker thread has no one above it to catch: an escaping throw would
        // end the host, so it becomes the export's failure text.
        if (path) {
          try {
            if (auto written = write(*path); !written) failure = std::move(written.error());
          } catch (const std::bad_alloc&) {
            failure = "Not enough memory to write the export.";
          } catch (const std::exception& e) {
            failure = e.what();
          }
        }
        const std::lock_guard lock(outcome->mutex);
        outcome->failure = std::move(failure);
        outcome->done = true;
      });
  if (started) open_ = std::move(outcome);
  return started;
}

std::optional<std::string> SaveJob::poll() {
  if (!open_) return std::nullopt;
  std::optional<std::string> failure;
  {
    const std::lock_guard lock(open_->mutex);
    if (!open_->done) return std::nullopt;
    failure = std::move(open_->failure);
  }
  open_.reset();
  return failure;
}

}  // namespace ostrel
