#pragma once
// Stand-ins for the editor's dialog layer, file worker and comparison, scripted by the
// tests.

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nattle/components/copy.h"
#include "views/editor_state.h"
#include "views/frame/comparison_port.h"

namespace nattle::views::testing {

// The English text of a status or notice key; "<not a key: …>" for anything the
// plug-in's catalog has no entry for (an English text set where a key belongs).
inline std::string english(std::string_view key) {
  const auto table = components::nattle_texts_english();
  const auto entry =
      std::ranges::find_if(table, [&](const ostrel::CatalogEntry& e) { return e.key == key; });
  if (entry == table.end()) return "<not a key: " + std::string(key) + ">";
  return std::string(entry->text);
}
// The same for a notice; none stays none.
inline std::optional<std::string> english(std::optional<std::string_view> key) {
  if (!key) return std::nullopt;
  return english(*key);
}

// A dialog layer whose dialogs the test finishes by hand.
class ScriptedDialogs final : public DialogProvider {
 public:
  bool start(const picker::FileDialogRequest& request,
             std::function<void(DialogOutcome)> finish) override {
    if (refuse) return false;
    requests.push_back(request);
    open.push_back(std::move(finish));
    return true;
  }
  // Answers the oldest open dialog, as its thread would.
  void finish(DialogOutcome outcome) {
    auto done = std::move(open.front());
    open.pop_front();
    done(std::move(outcome));
  }

  bool refuse = false;
  std::vector<picker::FileDialogRequest> requests;
  std::deque<std::function<void(DialogOutcome)>> open;
};

// A file worker that keeps the jobs it is sent and hands out the replies queued by
// the test; busy from an accepted job to its reply, like the engine's.
class ScriptedFiles final : public FileJobPort {
 public:
  using Poll = std::expected<std::optional<FilesResult>, FailureKind>;

  std::expected<void, FailureKind> send(FilesJob job, const ProgramEditor&) override {
    if (busy_ || refuse) return std::unexpected(FailureKind::Busy);
    jobs.push_back(std::move(job));
    busy_ = true;
    return {};
  }
  Poll poll() override {
    if (replies.empty()) return std::nullopt;
    Poll reply = std::move(replies.front());
    replies.pop_front();
    busy_ = false;
    return reply;
  }
  void cancel() noexcept override { cancelled = true; }
  std::optional<float> progress() const noexcept override {
    return busy_ ? std::optional(fraction) : std::nullopt;
  }
  bool busy() const noexcept override { return busy_; }

  void reply(std::size_t job, std::expected<FilesOutcome, FailureKind> outcome) {
    replies.push_back(FilesResult{job, std::move(outcome)});
  }

  bool refuse = false;
  bool cancelled = false;
  float fraction = 0.0f;
  std::vector<FilesJob> jobs;
  std::deque<Poll> replies;

 private:
  bool busy_ = false;
};

// An editor state over scripted dialogs and a scripted file worker.
struct EditorFixture {
  EditorFixture() : state(initial_program(), dialogs) {
    auto port = std::make_unique<ScriptedFiles>();
    files = port.get();
    state.file_worker = std::move(port);
    studio::set_notifier(*state.repaint, [this] { ++repaints; });
  }

  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  EditorState state;
  ScriptedFiles* files = nullptr;
  int repaints = 0;
};

// A comparison that only reports what the bar draws.
class StandInComparison final : public ComparisonPort {
 public:
  explicit StandInComparison(ComparisonModel model = {}, ComparisonReport report = {})
      : model_(model), report_(std::move(report)) {}
  EditorView view() const override { return {}; }
  ComparisonModel model() const override { return model_; }
  ComparisonReport report() const override { return report_; }
  void preview(std::uint8_t) override {}
  void listen_own(std::uint8_t) override {}
  std::expected<void, EngineError> edit(const ProgramCommand&) override { return {}; }
  std::expected<void, EngineError> apply_patch(const fx::mixbus::Patch&) override { return {}; }
  void set_passage(const std::optional<Passage>&) override {}
  void advance() override {}
  std::optional<fx::mixbus::Patch> audible() const override { return std::nullopt; }
  std::expected<void, EngineError> keep(ProgramEditor&) override { return {}; }

 private:
  ComparisonModel model_;
  ComparisonReport report_;
};

}  // namespace nattle::views::testing
