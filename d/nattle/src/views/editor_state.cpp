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

}  // namespace nattle::views
