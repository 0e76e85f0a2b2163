/*
 * Supplies the application with its background worker, its file dialogs and the stored window
 * geometry. start_worker starts a JobWorker with the standalone services and wraps it as a
 * WorkerPort. A dialog call returns just a path or nothing, so the reason for a failure is held
 * back until take_failure collects it. The geometry is kept as one line of five integers, which
 * format_geometry writes and parse_geometry checks in full before it is used.
 */
#include "state/host/engine_parts.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/read_file.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "tamblin/config_files.h"
#include "tamblin/export_job.h"
#include "tamblin/harmony_job.h"
#include "tamblin/master_insert_render.h"

namespace tamblin::app {
namespace {

// Owns the worker by value and forwards each call to it, so the worker lives exactly as long as
// the port.
class JobWorkerPort final : public WorkerPort {
 public:
  explicit JobWorkerPort(JobWorker worker) : worker_(std::move(worker)) {}
  std::expected<void, std::string> submit(WorkerJob job) override {
    return worker_.submit(std::move(job));
  }
  std::optional<WorkerEvent> next_event() override { return worker_.next_event(); }
  void shutdown() override { worker_.shutdown(); }

 private:
  JobWorker worker_;
};

class ZenityDialogs final : public AppDialogs {
 public:
  std::optional<std::filesystem::path> open_file(
      std::string_view title, std::span<const editor::FileFilter> filters) override {
    return ask(ostrel::zenity_arguments(title, filters, false, {}));
  }
  std::optional<std::filesystem::path> choose_folder(std::string_view title) override {
    return ask(ostrel::zenity_folder_arguments(title));
  }
  std::optional<std::filesystem::path> save_file(std::string_view title,
                                                 std::span<const editor::FileFilter> filters,
                                                 std::string_view suggested_name) override {
    return ask(ostrel::zenity_arguments(title, filters, true, suggested_name));
  }
  // Hands a failure over once: a second call gives nothing until another dialog fails.
  std::optional<DialogFailure> take_failure() override {
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
  }
  void cancel_pending() override { zenity_.cancel_pending(); }

 private:
  std::optional<std::filesystem::path> ask(std::vector<std::string> arguments) {
    ostrel::ZenityAnswer answer = zenity_.ask(std::move(arguments));
    // Locked only after the dialog has answered, so take_failure does not wait for as long as a
    // dialog is open.
    std::lock_guard lock(mutex_);
    // Clears the failure of an earlier dialog first, so an answer without a failure leaves none to
    // collect.
    failure_.reset();
    if (answer.failure == ostrel::ZenityAnswer::Failure::Missing)
      failure_ = DialogFailure{true, {}};
    else if (answer.failure == ostrel::ZenityAnswer::Failure::Failed)
      failure_ = DialogFailure{false, std::move(answer.detail)};
    return std::move(answer.path);
  }

  ostrel::ZenityFileDialog zenity_;
  std::mutex mutex_;
  std::optional<DialogFailure> failure_;  // of the last dialog, under mutex_
};

// Both limits are inclusive: sides run from 1 to 16384, offsets from -65536 to 65536.
constexpr int kMaxSide = 16384;
constexpr int kMaxOffset = 65536;

}  // namespace

WorkerServices standalone_worker_services() {
  WorkerServices services;
  services.analyze_harmony = harmony_job_handler();
  services.run_export = make_export_job_handler(vst3_master_insert_opener());
  return services;
}

std::expected<std::unique_ptr<WorkerPort>, std::string> start_worker(UiWaker waker) {
  auto worker = JobWorker::start(std::move(waker), standalone_worker_services());
  if (!worker) return std::unexpected(worker.error());
  return std::make_unique<JobWorkerPort>(std::move(*worker));
}

std::shared_ptr<AppDialogs> zenity_dialogs() { return std::make_shared<ZenityDialogs>(); }

// Reads x, y, width, height and the maximized flag, for example "100 50 1280 720 0". Any deviation
// rejects the whole text; no partial geometry is returned.
std::optional<SavedGeometry> parse_geometry(std::string_view text) {
  int values[5] = {};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 5; ++i) {
    while (p < end && *p == ' ') ++p;
    // from_chars does not skip spaces itself, hence the loop before it. It also reports a number
    // too large for int as an error, which ends in nothing here.
    const auto [next, ec] = std::from_chars(p, end, values[i]);
    if (ec != std::errc{} || next == p) return std::nullopt;
    p = next;
  }
  while (p < end && (*p == ' ' || *p == '\n')) ++p;
  // Only spaces and newlines may follow the fifth number; a sixth number or other text is refused.
  if (p != end) return std::nullopt;
  SavedGeometry g{values[0], values[1], values[2], values[3], values[4] != 0};
  if (g.width < 1 || g.width > kMaxSide || g.height < 1 || g.height > kMaxSide) return std::nullopt;
  if (g.x < -kMaxOffset || g.x > kMaxOffset || g.y < -kMaxOffset || g.y > kMaxOffset)
    return std::nullopt;
  // Tests the raw number, because the bool in the struct has already turned a 7 into true.
  if (values[4] != 0 && values[4] != 1) return std::nullopt;
  return g;
}

// The order must match parse_geometry, which accepts the final newline. A maximized 1280 by 720
// window at -8, 0 gives "-8 0 1280 720 1".
std::string format_geometry(const SavedGeometry& g) {
  std::ostringstream out;
  out << g.x << ' ' << g.y << ' ' << g.width << ' ' << g.height << ' ' << (g.maximized ? 1 : 0)
      << '\n';
  return out.str();
}

std::optional<std::filesystem::path> geometry_path() {
  auto dir = user_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "window-geometry";
}

std::optional<SavedGeometry> load_geometry(const std::filesystem::path& path) {
  // The file is swapped between the check and the open no more: one open that
  // never waits, and a few lines at most.
  auto text = base::read_regular_file(path, {.max_bytes = 4096});
  if (!text) return std::nullopt;
  // The min keeps a short text at its own length. Growing it to 256 would append zero bytes, which
  // parse_geometry refuses as trailing text.
  text->resize(std::min<std::size_t>(text->size(), 256));
  return parse_geometry(*text);
}

// Writes the geometry as given; the limits are applied when it is loaded.
std::expected<void, std::string> save_geometry(const std::filesystem::path& path,
                                               const SavedGeometry& geometry) {
  return write_file_atomically(path, ".window-geometry-", format_geometry(geometry));
}

}  // namespace tamblin::app
