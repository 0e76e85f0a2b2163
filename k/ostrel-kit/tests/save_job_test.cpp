/*
 * Runs SaveJob against a file dialog that answers at once and checks that each way a writer can
 * fail comes back as text. A case starts the job with its writer, finished polls until a failure
 * text turns up or the job closes, and the text is then compared with the wanted one.
 */
#include "ostrel/hosting/save_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace ostrel {
namespace {

// Answers every save dialog with one path at once.
class AnsweringDialog final : public FileDialog {
 public:
  std::optional<std::filesystem::path> open_file(std::string_view,
                                                 std::span<const FileFilter>) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file(std::string_view, std::span<const FileFilter>,
                                                 std::string_view) override {
    return std::filesystem::path("/tmp/out.mid");
  }
  void cancel_pending() override {}
};

// Polls every 5 ms for at most 2000 turns, so a job that never ends costs about 10 seconds instead
// of hanging the run. The nullopt at the end covers both a job that closed without a failure and
// one still open, which is why the caller also checks open().
std::optional<std::string> finished(SaveJob& job) {
  for (int i = 0; i < 2000 && job.open(); ++i) {
    if (auto failure = job.poll()) return failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// The writer runs on the picker thread, where an escaping throw would end the host
// through std::terminate: it becomes the failure the editor shows.
TEST(SaveJob, AThrowingWriterIsAFailureText) {
  struct Case {
    SaveWriter write;
    std::string want;
  };
  const Case cases[] = {
      {[](const std::filesystem::path&) -> std::expected<void, std::string> {
         // The wanted text is a sentence of its own, not the exception's what(); the length_error
         // below must come through with its what() unchanged.
         throw std::bad_alloc();
       },
       "Not enough memory to write the export."},
      {[](const std::filesystem::path&) -> std::expected<void, std::string> {
         throw std::length_error("vector too long");
       },
       "vector too long"},
      {[](const std::filesystem::path&) -> std::expected<void, std::string> {
         return std::unexpected(std::string("disk full"));
       },
       "disk full"},
  };
  for (const Case& c : cases) {
    SaveJob job(std::make_shared<AnsweringDialog>());
    ASSERT_TRUE(job.start("kit-save-test", {"Export", "MIDI File", {}, "a.mid"}, c.write));
    EXPECT_EQ(finished(job), c.want);
    EXPECT_FALSE(job.open());
  }
}

}  // namespace
}  // namespace ostrel
