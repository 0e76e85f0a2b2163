#pragma once
// The engine object behind one drum plug-in instance: the score, the remembered
// stem, the analysis options, the host transport of the last block, the six host
// parameters, the score player and preview drum voices, the status lines and the
// worker. The shell keeps it behind one engine lock; the audio path reaches it
// only by try-lock. [process: audio thread, no allocation; everything else: ui
// thread under the engine lock]

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "onset/drum_score.h"
#include "vst3/active_notes.h"
#include "vst3/job_progress.h"
#include "vst3/plugin_defaults.h"
#include "vst3/preview_player.h"
#include "vst3/transport.h"
#include "zephyne/domain/analysis_options.h"
#include "zephyne/service/plugin_worker.h"
#include "zephyne/service/preview_synth.h"

namespace zephyne {

inline constexpr std::string_view kReadyText = "Ready · Single Drum Audio or Single-Track MIDI";
inline constexpr std::string_view kFullTrackBusyText = "Transcribing full drum track…";
inline constexpr std::string_view kWorkerBusyText = "Transcribing single drum audio…";
inline constexpr std::size_t kBlockEvents = 256;
inline constexpr std::size_t kAuditionQueue = 32;

namespace command {
struct SetInputMode {
  bool midi;
};
struct StartCapture {};
struct StopCapture {};
struct DiscardCapture {};
struct CancelJob {};
struct Retranscribe {};
struct SetMidiOut {
  bool on;
};
struct SetSynth {
  bool on;
};
struct SetAudioThru {
  bool on;
};
struct SetSynthLevel {
  float value;
};
struct ResetOrigin {};
struct TogglePreview {};
struct StopPreview {};
struct SeekPreview {
  std::int64_t ms;
};
struct ReplaceScore {
  onset::DrumScore score;
};
struct ClearScore {};
struct AuditionHit {
  onset::DrumPiece piece;
  onset::Articulation articulation;
  std::uint8_t velocity;
};
struct SetOptions {
  AnalysisOptions options;
};
struct DismissError {};
}  // namespace command

using EngineCommand = std::variant<
    command::SetInputMode, command::StartCapture, command::StopCapture, command::DiscardCapture,
    command::CancelJob, command::Retranscribe, command::SetMidiOut, command::SetSynth,
    command::SetAudioThru, command::SetSynthLevel, command::ResetOrigin, command::TogglePreview,
    command::StopPreview, command::SeekPreview, command::ReplaceScore, command::ClearScore,
    command::AuditionHit, command::SetOptions, command::DismissError>;

// The editor's per-frame copy of the engine state.
struct EngineSnapshot {
  AnalysisOptions options;
  std::string status;
  std::optional<onset::DrumScore> score;
  std::optional<std::string> busy_text;
  std::optional<std::string> error_text;
  std::optional<vst3::JobProgressSnapshot> progress;  // while busy
  std::uint64_t change_counter = 0;
  double captured_seconds = 0.0;
  float capture_level = 0.0f;
  std::uint64_t captured_notes = 0;
  double origin_beats = 0.0;
  // Job outcomes installed as the score so far (captures, stems, retranscriptions):
  // a new count is a new take.
  std::uint64_t takes = 0;
  double tempo = 120.0;
  std::uint64_t playhead_ms = 0;
  float synth_level = vst3::kDefaultSynthLevel;
  onset::TimeSignature time_signature;
  std::uint32_t sample_rate = 48000;
  std::uint8_t input_mode = 0;
  bool capturing = false;
  bool midi_out = true, synth_on = false, audio_thru = true;
  bool preview_playing = false;
  bool host_following = false;
  bool has_source = false;
};

class PluginProcessor {
 public:
  // Defaults, the synth for the clamped rate, the worker and its two threads.
  // `runner` replaces the transcription job road (tests). [ui thread]
  explicit PluginProcessor(std::uint32_t sample_rate, JobRunner runner = {});

  // Returns the number of events written to `out_events` (at most 256). [audio thread]
  std::size_t process(std::span<const float> in_left, std::span<const float> in_right,
                      std::span<float> out_left, std::span<float> out_right,
                      std::span<const vst3::HostMidiEvent> in_events,
                      const vst3::TransportSnapshot& transport,
                      std::span<vst3::HostMidiEvent> out_events) noexcept;

  void set_parameter(std::uint32_t id, double value);
  double parameter_value(std::uint32_t id) const;
  void set_sample_rate(std::uint32_t rate);
  void reset_playback();
  void apply(EngineCommand command);
  EngineSnapshot snapshot();
  // The framed state, or no bytes when it cannot be written.
  std::vector<std::uint8_t> save_state();
  // A "HSIM" stem import starts a host-stem job; else the drum state. The error's
  // text when refused; nothing changes then.
  std::expected<void, std::string> restore_state(std::span<const std::uint8_t> bytes);
  void drain_results();

  const std::optional<onset::DrumScore>& score() const noexcept { return score_; }
  const std::string& status() const noexcept { return status_; }
  const std::optional<std::string>& busy_text() const noexcept { return busy_text_; }
  const std::optional<std::string>& error_text() const noexcept { return error_text_; }
  const vst3::TransportSnapshot& transport() const noexcept { return transport_; }
  std::uint64_t change_counter() const noexcept { return changes_.load(std::memory_order_acquire); }
  std::size_t queued_auditions() noexcept { return player_.audition().queued(); }
  PluginWorker& worker() noexcept { return *worker_; }

 private:
  void changed() noexcept { changes_.fetch_add(1, std::memory_order_acq_rel); }
  void republish();
  void submit_stem(std::string path, double tempo);
  void start_capture();
  void discard_capture();
  void stop_preview_voices();
  bool capturing() const noexcept { return worker_->capturing(); }
  // The steps of apply, one a command: whether the editor must see a change.
  bool on_command(command::SetInputMode& c);
  bool on_command(command::StartCapture& c);
  bool on_command(command::StopCapture& c);
  bool on_command(command::DiscardCapture& c);
  bool on_command(command::CancelJob& c);
  bool on_command(command::Retranscribe& c);
  bool on_command(command::SetMidiOut& c);
  bool on_command(command::SetSynth& c);
  bool on_command(command::SetAudioThru& c);
  bool on_command(command::SetSynthLevel& c);
  bool on_command(command::ResetOrigin& c);
  bool on_command(command::TogglePreview& c);
  bool on_command(command::StopPreview& c);
  bool on_command(command::SeekPreview& c);
  bool on_command(command::ReplaceScore& c);
  bool on_command(command::ClearScore& c);
  bool on_command(command::AuditionHit& c);
  bool on_command(command::SetOptions& c);
  bool on_command(command::DismissError& c);

  std::optional<onset::DrumScore> score_;
  std::optional<std::string> source_;
  bool source_is_stem_ = false;
  float stem_tempo_ = 0.0f;
  vst3::TransportSnapshot transport_;
  vst3::ActiveNotes held_notes_;
  vst3::PreviewPlayer player_;
  vst3::SharedPreviewSequence schedule_;  // what the player holds
  PreviewSynth synth_;
  std::string status_{kReadyText};
  std::optional<std::string> busy_text_;
  std::optional<std::string> error_text_;
  std::shared_ptr<SharedOptions> options_ = std::make_shared<SharedOptions>();
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<std::uint64_t> schedule_counter_{0};
  double origin_beats_ = 0.0;
  std::uint64_t takes_ = 0;
  std::uint32_t sample_rate_ = 48000;
  float synth_level_ = vst3::kDefaultSynthLevel;
  std::uint8_t input_mode_ = 0;
  bool midi_out_ = true, synth_on_ = false, audio_thru_ = true;
  bool last_player_muted_ = false;
  bool voices_active_ = false;
  std::array<vst3::HostMidiEvent, kBlockEvents> block_events_{};
  std::unique_ptr<PluginWorker> worker_;
};

}  // namespace zephyne
