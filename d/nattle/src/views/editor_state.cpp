/*
 * Creates the editor state on demand, carries repaint requests from it to the app's flag, and
 * adapts the files worker to the port the editor talks to.
 */
#include "views/editor_state.h"

#include <utility>

namespace nattle::views {
namespace {

class FilesWorkerPort final : public FileJobPort {
 public:
  explicit FilesWorkerPort(FilesWorker worker) : worker_(std::move(worker)) {}
  std::expected<void, FailureKind> send(FilesJob job, const ProgramEditor& editor) override {
    return worker_.send(std::move(job), editor);
  }
  std::expected<std::optional<FilesResult>, FailureKind> poll() override { return worker_.poll(); }
  void cancel() noexcept override { worker_.cancel(); }
  std::optional<float> progress() const noexcept override { return worker_.progress(); }
  bool busy() const noexcept override { return worker_.busy(); }

 private:
  FilesWorker worker_;
};

}  // namespace

std::unique_ptr<FileJobPort> files_worker_port(FilesWorker worker) {
  return std::make_unique<FilesWorkerPort>(std::move(worker));
}

EditorState& ensure_editor_state(EditorApp& app, const Program& program,
                                 std::shared_ptr<DialogProvider> dialogs) {
  // Later calls return the existing state and leave their program and dialogs arguments unused.
  if (app.state) return *app.state;
  EditorState& state = app.state.emplace(program, std::move(dialogs));
  studio::set_flag_notifier(*state.repaint, app.repaint);
  return state;
}

bool take_repaint_request(EditorApp& app) noexcept {
  // Reads and clears in one atomic step, so a request arriving from another thread is either
  // reported now or kept for the next call. Several requests before one call give a single true.
  return app.repaint->exchange(false, std::memory_order_acq_rel);
}

}  // namespace nattle::views
