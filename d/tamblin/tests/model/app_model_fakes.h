#pragma once
// Scripted stand-ins for the application model's parts: a worker that records the
// jobs it is given and hands back the events a test queues, dialogs that answer
// from a script, and a settings file kept in memory.

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/model/app_model.h"
#include "tamblin/playback_engine.h"

namespace tamblin::app::testing {

struct WorkerScript {
  std::vector<WorkerJob> jobs;
  std::deque<WorkerEvent> events;
  std::optional<std::string> refuse;  // the next submission fails with this text
  bool shut_down = false;
};

class ScriptedWorker final : public WorkerPort {
 public:
  explicit ScriptedWorker(std::shared_ptr<WorkerScript> script) : script_(std::move(script)) {}
  std::expected<void, std::string> submit(WorkerJob job) override {
    // The exchange clears the refusal as it is used, so one text fails one submission and the next
    // goes through. A refused job is not recorded in `jobs`.
    if (script_->refuse) return std::unexpected(*std::exchange(script_->refuse, std::nullopt));
    script_->jobs.push_back(std::move(job));
    return {};
  }
  std::optional<WorkerEvent> next_event() override {
    // Events come out one per call in the order they were queued, and an empty queue reports
    // nothing, which lets a draining caller stop.
    if (script_->events.empty()) return std::nullopt;
    WorkerEvent e = std::move(script_->events.front());
    script_->events.pop_front();
    return e;
  }
  void shutdown() override { script_->shut_down = true; }

 private:
  std::shared_ptr<WorkerScript> script_;
};

struct DialogCall {
  std::string kind;  // "open", "folder", "save"
  std::string title;
  std::string suggested;
  std::vector<std::string> filters;  // "<name>: <ext> <ext>…" per filter
};

struct DialogScript {
  std::deque<std::optional<std::filesystem::path>> answers;  // empty: cancelled
  std::vector<DialogCall> calls;
};

class ScriptedDialogs final : public AppDialogs {
 public:
  explicit ScriptedDialogs(std::shared_ptr<DialogScript> script) : script_(std::move(script)) {}
  std::optional<std::filesystem::path> open_file(std::string_view title,
                                                 std::span<const editor::FileFilter>) override {
    // The filters are not recorded for this kind of dialog; `save_file` is the one that fills them
    // in.
    return answer({"open", std::string(title), {}, {}});
  }
  std::optional<std::filesystem::path> choose_folder(std::string_view title) override {
    return answer({"folder", std::string(title), {}, {}});
  }
  std::optional<std::filesystem::path> save_file(std::string_view title,
                                                 std::span<const editor::FileFilter> filters,
                                                 std::string_view suggested) override {
    DialogCall call{"save", std::string(title), std::string(suggested), {}};
    for (const editor::FileFilter& f : filters) {
      // A filter named "Audio" with the extensions wav and flac becomes "Audio: wav flac".
      std::string line = std::string(f.name) + ":";
      for (std::string_view ext : f.extensions) line += " " + std::string(ext);
      call.filters.push_back(std::move(line));
    }
    return answer(std::move(call));
  }

 private:
  std::optional<std::filesystem::path> answer(DialogCall call) {
    // The call is recorded before an answer is looked for, so cancelled dialogs show up as well.
    // Running out of answers counts as a cancel and does not fail the test.
    script_->calls.push_back(std::move(call));
    if (script_->answers.empty()) return std::nullopt;
    auto a = std::move(script_->answers.front());
    script_->answers.pop_front();
    return a;
  }
  std::shared_ptr<DialogScript> script_;
};

struct SettingsFile {
  SettingsLoad stored;  // nothing: no file
  int saves = 0;
  bool fail_saves = false;
};

inline SettingsStore memory_store(std::shared_ptr<SettingsFile> file) {
  SettingsStore store;
  // Both functions hold the shared pointer by value, so the file lives as long as the store does.
  store.load = [file] { return file->stored; };
  store.save = [file](const AppSettings& s) -> std::expected<void, std::string> {
    // A failed save leaves the count and the stored settings as they were.
    if (file->fail_saves) return std::unexpected(std::string("Permission denied"));
    ++file->saves;
    file->stored = std::expected<AppSettings, std::string>(s);
    return {};
  };
  return store;
}

// A model on the scripted parts, with no playback engine and no companions unless
// `adjust` adds them.
struct ModelRig {
  std::shared_ptr<WorkerScript> worker = std::make_shared<WorkerScript>();
  std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();
  std::shared_ptr<SettingsFile> settings = std::make_shared<SettingsFile>();
  std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
  std::unique_ptr<AppModel> model;

  explicit ModelRig(bool with_worker = true, std::unique_ptr<PlaybackEngine> playback = nullptr,
                    const std::function<void(AppModelParts&)>& adjust = {}) {
    AppModelParts parts;
    parts.playback = std::move(playback);
    parts.settings = memory_store(settings);
    if (with_worker) parts.worker = std::make_unique<ScriptedWorker>(worker);
    parts.dialogs = std::make_shared<ScriptedDialogs>(dialogs);
    // The clock reads this rig's own `now`, so a test moves time by changing that field, and the
    // rig must stay at its address while the model lives.
    parts.clock = [this] { return now; };
    // Runs after the defaults are set and before the parts are moved away, so it can replace or
    // remove any of them.
    if (adjust) adjust(parts);
    model = std::make_unique<AppModel>(std::move(parts));
  }

  AppModel& operator*() { return *model; }
  AppModel* operator->() { return model.get(); }

  // Needs at least one accepted job, since `back()` on an empty vector is undefined.
  JobTicket last_ticket() const { return job_ticket(worker->jobs.back()); }
  void deliver(WorkerEvent event) {
    worker->events.push_back(std::move(event));
    // The queue is drained before returning, so events queued earlier reach the model first.
    model->drain_worker_results();
  }

  // Opens `path` as audio and delivers its decoded result.
  void load_audio(const std::string& path,
                  std::shared_ptr<const pcm::AudioBuffer> decoded = nullptr) {
    // Has to come first: the ticket used below belongs to the job that this call submits.
    model->open_path(path);
    LoadedAudio audio;
    audio.decodedAudio = std::move(decoded);
    audio.path = path;
    audio.audioMetadata.path = path;
    audio.audioMetadata.durationMs = 60000;
    audio.audioMetadata.sampleRate = 44100;
    audio.audioMetadata.channels = 2;
    deliver(AudioOpenedEvent{last_ticket(), audio});
  }
};

}  // namespace tamblin::app::testing
