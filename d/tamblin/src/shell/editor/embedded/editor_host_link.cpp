#include "shell/editor/embedded/editor_host_link.h"

#include <type_traits>
#include <utility>

#include "ostrel/hosting/picker_threads.h"

namespace tamblin::editor {
namespace {

// Stands in while no native dialog is installed: every pick is a cancel.
class NoFileDialog final : public FileDialog {
 public:
  std::optional<std::filesystem::path> open_file(std::string_view,
                                                 std::span<const FileFilter>) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file(std::string_view, std::span<const FileFilter>,
                                                 std::string_view) override {
    return std::nullopt;
  }
  void cancel_pending() override {}
};

// Passes the picks through and notes whether the user chose a file: only a chosen
// file changes the session. [worker]
class ChoiceNotingDialog final : public FileDialog {
 public:
  explicit ChoiceNotingDialog(FileDialog& inner) : inner_(inner) {}
  std::optional<std::filesystem::path> open_file(std::string_view title,
                                                 std::span<const FileFilter> filters) override {
    return note(inner_.open_file(title, filters));
  }
  std::optional<std::filesystem::path> save_file(std::string_view title,
                                                 std::span<const FileFilter> filters,
                                                 std::string_view suggested) override {
    return note(inner_.save_file(title, filters, suggested));
  }
  void cancel_pending() override { inner_.cancel_pending(); }
  bool chose() const noexcept { return chose_; }

 private:
  std::optional<std::filesystem::path> note(std::optional<std::filesystem::path> path) {
    chose_ = chose_ || path.has_value();
    return path;
  }
  FileDialog& inner_;
  bool chose_ = false;
};

// Whether a request changes the saved session, now or when the job it starts ends.
// Seeking and stopping move only the playhead, which a host does not count as an
// edit.
bool changes_saved_session(const EditorRequest& request) {
  return std::holds_alternative<request::OpenAudio>(request) ||
         std::holds_alternative<request::OpenProject>(request) ||
         std::holds_alternative<request::Separate>(request) ||
         std::holds_alternative<request::AnalyzeHarmony>(request) ||
         std::holds_alternative<request::SetLoop>(request) ||
         std::holds_alternative<request::ClearLoop>(request) ||
         std::holds_alternative<request::ApplyMixPreset>(request);
}

StateRevision counter_of(LockedPluginEngine& engine) {
  StateRevision counter;
  try {
    (void)engine.lock.with_lock([&] { counter = engine.state.state_revision(); });
  } catch (...) {
  }
  return counter ? counter : std::make_shared<std::atomic<std::uint64_t>>(0);
}

// The engine's request for every editor request that needs no dialog.
std::optional<EditorCommand> engine_command(const EditorRequest& request) {
  return std::visit(
      [](const auto& r) -> std::optional<EditorCommand> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, request::OpenAudio>) {
          return OpenAudioCommand{r.path};
        } else if constexpr (std::is_same_v<R, request::OpenProject>) {
          return OpenProjectCommand{r.path};
        } else if constexpr (std::is_same_v<R, request::Separate>) {
          return SeparateStemsCommand{};
        } else if constexpr (std::is_same_v<R, request::AnalyzeHarmony>) {
          return AnalyzeHarmonyCommand{};
        } else if constexpr (std::is_same_v<R, request::Seek>) {
          return SeekCommand{r.positionMs};
        } else if constexpr (std::is_same_v<R, request::Stop>) {
          return StopCommand{};
        } else if constexpr (std::is_same_v<R, request::SetLoop>) {
          return SetLoopCommand{r.region.startMs, r.region.endMs, r.region.enabled};
        } else if constexpr (std::is_same_v<R, request::ClearLoop>) {
          return ClearLoopCommand{};
        } else if constexpr (std::is_same_v<R, request::ApplyMixPreset>) {
          return MixPresetCommand{r.preset};
        } else if constexpr (std::is_same_v<R, request::DismissNotice>) {
          return DismissNoticeCommand{};
        } else {
          return std::nullopt;  // the three pickers
        }
      },
      request);
}

}  // namespace

EditorSnapshot copy_engine_snapshot(const PluginEngineState& state) {
  EditorSnapshot snapshot;
  snapshot.session = state.session();
  snapshot.notice = state.notice();
  snapshot.job = state.status();
  if (!state.idle()) snapshot.progress = state.progress().fraction;
  const auto stems = state.engine().stem_peaks();
  std::copy(stems.begin(), stems.end(), snapshot.meters.begin());
  const std::array<float, 2> peaks = state.engine().output_peaks();
  snapshot.meters[kOutputPeakLeft] = peaks[0];
  snapshot.meters[kOutputPeakRight] = peaks[1];
  snapshot.sample_rate = state.host_sample_rate();
  snapshot.phase = state.phase();
  snapshot.tempo_pending = state.tempo_pending();
  return snapshot;
}

EditorHostLink::EditorHostLink(SharedPluginEngine engine,
                               std::shared_ptr<plugin::HandlerSlot> handler_slot,
                               std::shared_ptr<FileDialog> dialog)
    : engine_(std::move(engine)),
      change_counter_(counter_of(*engine_)),
      handler_slot_(std::move(handler_slot)),
      dialog_(dialog ? std::move(dialog) : std::make_shared<NoFileDialog>()) {}

EditorHostLink::~EditorHostLink() = default;

EditorSnapshot EditorHostLink::snapshot() {
  std::vector<std::unique_ptr<PluginPlayback>> retired;
  EditorSnapshot snapshot;
  bool ran = false;
  try {
    ran = engine_->lock.with_lock([&] {
      PluginEngineState& state = engine_->state;
      // Taken first: the results below would otherwise free them under the lock,
      // while the audio thread waits in silence.
      retired = state.take_retired_engines();
      state.drain_worker_events();
      snapshot = copy_engine_snapshot(state);
      // Read under the lock, after the drain: a later change moves it past this.
      snapshot.revision = revision();
    });
  } catch (...) {
    ran = false;
  }
  if (!ran) {
    snapshot = EditorSnapshot{};
    // A dead engine answers the same generation every frame, so an idle editor stays
    // idle instead of repainting for ever.
    snapshot.revision = revision();
  }
  // A file a picker thread opened since the last frame.
  if (!frame_surface_.load(std::memory_order_acquire)) dirty_->deliver(*handler_slot_);
  return snapshot;
}

std::uint64_t EditorHostLink::revision() {
  return change_counter_->load(std::memory_order_acquire) +
         attach_count_.load(std::memory_order_acquire);
}

void EditorHostLink::begin_edit(std::uint16_t id) {
  push_edit({HostEdit::Kind::Begin, id, 0.0});
}

void EditorHostLink::perform_edit(std::uint16_t id, float value) {
  try {
    (void)engine_->lock.with_lock([&] { engine_->state.apply_host_change(id, value); });
  } catch (...) {
    // The lock is poisoned now; the host still hears of the edit.
  }
  push_edit({HostEdit::Kind::Perform, id, static_cast<double>(value)});
}

void EditorHostLink::end_edit(std::uint16_t id) {
  push_edit({HostEdit::Kind::End, id, 0.0});
}

void EditorHostLink::push_edit(HostEdit edit) {
  (void)queue_.push(edit);
  if (!frame_surface_.load(std::memory_order_acquire)) flush_edits();
}

void EditorHostLink::flush_edits() {
  queue_.flush([&] {
    vst3::abi::ComPtr<vst3::abi::IComponentHandler> handler;
    const bool usable = handler_slot_->lock.with_lock([&] { handler = handler_slot_->handler; });
    return usable ? handler : vst3::abi::ComPtr<vst3::abi::IComponentHandler>{};
  });
  dirty_->deliver(*handler_slot_);
}

std::vector<HostEdit> EditorHostLink::queued_edits() const {
  return queue_.queued();
}

void EditorHostLink::attached(bool frame_surface) {
  attach_count_.fetch_add(1, std::memory_order_acq_rel);
  frame_surface_.store(frame_surface, std::memory_order_release);
}

void EditorHostLink::detached() {
  frame_surface_.store(false, std::memory_order_release);
}

void EditorHostLink::send(EditorRequest request) {
  // `opens`: a chosen file replaces the session, which the host hears of at the next
  // frame or flush.
  const auto pick = [&](std::string_view name, std::string title, auto body, bool opens) {
    (void)ostrel::start_picker_thread(name, dialog_,
                                      [dialog = dialog_, engine = engine_, dirty = dirty_,
                                       title = std::move(title), body, opens]() {
                                        ChoiceNotingDialog noting(*dialog);
                                        body(noting, title, *engine);
                                        if (opens && noting.chose()) dirty->mark();
                                      });
  };
  if (auto* r = std::get_if<request::PickAudio>(&request)) {
    pick("tamblin-vst3-pick-audio", std::move(r->title), &pick_and_open_media, true);
    return;
  }
  if (auto* r = std::get_if<request::PickProject>(&request)) {
    pick("tamblin-vst3-pick-open", std::move(r->title), &pick_and_open_project, true);
    return;
  }
  if (auto* r = std::get_if<request::PickSave>(&request)) {
    pick("tamblin-vst3-pick-save", std::move(r->title), &pick_and_save_project, false);
    return;
  }
  const std::optional<EditorCommand> command = engine_command(request);
  if (!command) return;
  bool handled = false;
  try {
    handled = engine_->lock.with_lock([&] { engine_->state.handle_editor_command(*command); });
  } catch (...) {
    // A poisoned lock drops the request.
  }
  if (!handled || !changes_saved_session(request)) return;
  dirty_->mark();
  if (!frame_surface_.load(std::memory_order_acquire)) dirty_->deliver(*handler_slot_);
}

}  // namespace tamblin::editor
