#pragma once
// The melody engine of the synthesizer plug-in: the score, the plug-in settings,
// the preview synthesizer and score player, the host transport of the last block,
// the texts the editor shows and the two background threads. The shell owns one
// per component behind its own lock and calls every operation with that lock
// held: the audio thread by try-lock for `process_block` (and the block's
// parameter changes), the editor and the host's state calls blocking.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "brisquel/domain/score.h"
#include "brisquel/service/pluginconvert/conversions.h"
#include "brisquel/service/pluginproc/jobs.h"
#include "brisquel/service/pluginproc/preview_synth.h"
#include "brisquel/service/pluginproc/worker.h"
#include "vst3/active_notes.h"
#include "vst3/plugin_defaults.h"
#include "vst3/preview_player.h"
#include "vst3/transport.h"

namespace brisquel {

enum class InputMode : std::uint8_t { AudioInput = 0, MidiInput = 1 };

inline constexpr std::string_view kReadyStatus = "Ready · Single Audio or Single-Track MIDI";
inline constexpr std::string_view kDefaultTitle = "Melody Session";

// The editor's commands; the order is the variant index the editor sends.
namespace command {
struct SetInputMode {
  InputMode mode;
};
struct StartCapture {};
struct StopCapture {};
struct CancelCapture {};
struct CancelJob {};
struct RerunLastJob {};
struct TranscribeAudioFile {
  std::filesystem::path path;
};
struct ImportMidiFile {
  std::filesystem::path path;
};
struct SetMidiOut {
  bool on;
};
struct SetPreviewSynth {
  bool on;
};
struct SetAudioThru {
  bool on;
};
struct SetSynthLevel {
  float level;
};
struct SelectPreset {
  std::string id;
};
struct ResetOrigin {};
struct TogglePreview {};
struct StopPreview {};
struct SeekPreview {
  double seconds;
};
struct ReplaceScore {
  SingleTrackScore score;
};
struct ClearScore {};
struct AuditionNote {
  std::uint8_t note;
  std::uint8_t velocity;
};
struct ClearNotice {};
}  // namespace command

using EngineCommand =
    std::variant<command::SetInputMode, command::StartCapture, command::StopCapture,
                 command::CancelCapture, command::CancelJob, command::RerunLastJob,
                 command::TranscribeAudioFile, command::ImportMidiFile, command::SetMidiOut,
                 command::SetPreviewSynth, command::SetAudioThru, command::SetSynthLevel,
                 command::SelectPreset, command::ResetOrigin, command::TogglePreview,
                 command::StopPreview, command::SeekPreview, command::ReplaceScore,
                 command::ClearScore, command::AuditionNote, command::ClearNotice>;

struct ProgressView {
  bool has_fraction = false;
  float fraction = 0.0f;  // 0..1; 0 without a fraction
  float elapsed_seconds = 0.0f;
  std::uint8_t stage = 0;  // 0 queued, 1 reading, 2 model, 3 building, 4 done
};

// Everything the editor draws, copied out under the engine lock.
struct EditorSnapshot {
  std::optional<SingleTrackScore> score;  // only when asked for and present
  std::string preset_id;
  std::string title;
  std::string status;
  std::optional<std::string> job_line;
  std::optional<std::string> notice;
  std::optional<ProgressView> job_progress;
  std::uint64_t settings_revision = 0;
  std::uint64_t score_revision = 0;
  double captured_seconds = 0.0;
  std::uint64_t captured_midi_events = 0;
  std::uint64_t captured_midi_notes = 0;  // note-ons of the running take
  double origin_beats = 0.0;
  double transport_tempo = 120.0;
  double playhead_seconds = 0.0;
  float input_peak = 0.0f;
  float synth_level = 0.0f;
  std::uint16_t numerator = 4;
  std::uint16_t denominator = 4;
  std::uint32_t sample_rate = 0;
  InputMode input_mode = InputMode::AudioInput;
  bool capture_armed = false;
  bool midi_out_enabled = false;
  bool synth_enabled = false;
  bool audio_thru_enabled = false;
  bool host_playing = false;
  bool previewing = false;
  bool has_last_job = false;
};

// The saved settings and score.
struct PluginStateWire {
  InputMode inputMode = InputMode::AudioInput;
  bool midiOutEnabled = true;
  bool synthEnabled = false;
  bool audioThruEnabled = true;
  float synthLevel = vst3::kDefaultSynthLevel;
  double originBeats = 0.0;
  std::string presetId{PreviewSynth::kDefaultPreset};
  std::string title;
  std::optional<SingleTrackScore> score;
};

// The compact JSON of the wire record, and its reader (no load rules applied).
std::string plugin_state_to_json(const PluginStateWire& wire);
std::expected<PluginStateWire, base::json::JsonError> plugin_state_from_json(
    const base::json::Value& value);
// The `BSQ1` blob read with the load rules: a non-finite level is 0.78, else
// clamped to 0..1; a negative or non-finite origin is 0; a score is normalised and
// then refused with its text when it breaks the score's limits
// (score_limit_violation). A title or preset id holding a NUL character is refused,
// and so is a state whose compact form would exceed kMaxSavedStateBytes.
std::expected<PluginStateWire, std::string> decode_plugin_state(
    std::span<const std::uint8_t> bytes);

// What the engine is built from; the defaults are the product's.
struct EngineParts {
  std::unique_ptr<PreviewVoices> voices;  // none: the built-in presets
  JobBodies bodies = conversion_job_bodies();
  ThreadStarter thread_starter = default_thread_starter();
};

struct BlockIo {
  std::span<const float> in_left;   // empty: absent
  std::span<const float> in_right;  // empty: absent
  std::span<float> out_left;
  std::span<float> out_right;
  std::span<const vst3::HostMidiEvent> midi_in;  // at most 256 used
  std::span<vst3::HostMidiEvent> midi_out;       // the host buffer
  vst3::TransportSnapshot transport;             // as the host gave it
};

class MelodyEngine {
 public:
  static constexpr std::size_t kBlockEvents = 256;
  static constexpr std::size_t kAuditionQueue = 32;
  static constexpr std::uint16_t kAuditionMs = 400;  // how long an auditioned note sounds

  explicit MelodyEngine(std::uint32_t sample_rate, EngineParts parts = {});
  ~MelodyEngine();
  MelodyEngine(const MelodyEngine&) = delete;
  MelodyEngine& operator=(const MelodyEngine&) = delete;

  // Host parameters 0..5: Input Mode, Capture, MIDI Out, Preview Synth, Audio
  // Thru, Synth Level. Other ids read as 0.
  float get_parameter(std::uint16_t id) const noexcept;
  // The host's parameter writes (host or user-interface thread).
  void set_parameter(std::uint16_t id, float value);
  // A parameter change that arrives with a block (audio thread): the same rows,
  // but a capture start only arms the rings; nothing waits or frees.
  void set_parameter_from_block(std::uint16_t id, float value) noexcept;

  void set_sample_rate(std::uint32_t rate);
  void reset_playback() noexcept;
  SharedCounter settings_revision_handle() const { return settings_revision_; }
  void publish_score();

  // One host block; returns the number of events written to `io.midi_out`.
  // [audio thread]
  std::size_t process_block(const BlockIo& io) noexcept;

  void apply_command(EngineCommand command);
  void queue_audio_file(const std::filesystem::path& path);
  void queue_midi_import(const std::filesystem::path& path);
  void queue_full_track(const std::filesystem::path& path, std::optional<float> tempo);
  void take_messages();

  EditorSnapshot snapshot_if_changed(std::uint64_t known_score_revision);
  EditorSnapshot snapshot_full();

  // The `BSQ1` blob; empty when encoding fails. Finished jobs are taken in first.
  std::vector<std::uint8_t> save_state();
  // A `BSQ1` blob or an "HSIM" stem hand-over; on failure nothing changes.
  std::expected<void, std::string> restore_state(std::span<const std::uint8_t> bytes);

  // Read-outs for the shell and tests.
  const std::optional<SingleTrackScore>& score() const noexcept { return score_; }
  const vst3::TransportSnapshot& transport() const noexcept { return transport_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  float synth_level() const noexcept { return synth_level_; }
  InputMode input_mode() const noexcept { return input_mode_; }
  std::uint64_t score_revision() const noexcept { return score_revision_; }
  std::uint64_t player_generation() const noexcept { return player_generation_->load(); }
  const std::optional<std::string>& notice() const noexcept { return notice_; }
  std::optional<std::string_view> job_text() const noexcept { return job_text_; }
  const std::string& title() const noexcept { return title_; }
  const std::string& status() const noexcept { return status_; }
  double origin_beats() const noexcept { return origin_beats_; }
  const PlayerContent& player_content() const noexcept { return content_; }
  const std::string& preset_id() const noexcept { return synth_.preset_id(); }
  WorkerHandle& worker() noexcept { return *worker_; }
  const vst3::PreviewPlayer& player() const noexcept { return player_; }

 private:
  struct LastJob {
    std::filesystem::path path;
    bool is_midi_import = false;
    bool has_tempo = false;
    float tempo = 120.0f;
  };

  void write_parameter(std::uint16_t id, float value, bool from_block) noexcept;
  void bump() noexcept;
  void set_input_mode(InputMode mode) noexcept;
  void reset_synth_when_unused() noexcept;
  void install_score(std::optional<SingleTrackScore> score);
  // The commands with more than one step, as apply_command runs them.
  void rerun_last_job();
  void toggle_preview();
  void stop_preview();
  void seek_preview(const command::SeekPreview& c);
  void audition_note(const command::AuditionNote& c);
  void queue_file_job(TranscriptionJob job, const LastJob& last, std::string_view text);
  void apply_result(ResultMessage& message);
  EditorSnapshot build_snapshot(bool with_score) const;

  SharedCounter settings_revision_;
  SharedCounter player_generation_;
  std::optional<SingleTrackScore> score_;
  PreviewSynth synth_;
  std::optional<LastJob> last_job_;
  vst3::TransportSnapshot transport_;
  vst3::ActiveNotes midi_out_;
  vst3::PreviewPlayer player_;
  PlayerContent content_;
  std::string title_{kDefaultTitle};
  std::string status_{kReadyStatus};
  std::optional<std::string_view> job_text_;  // always one of the fixed job texts
  std::optional<std::string> notice_;
  bool notice_clear_pending_ = false;    // set on the audio thread, applied on intake
  std::optional<double> seek_position_;  // beats, until the player renders again
  double origin_beats_ = 0.0;
  std::uint64_t score_revision_ = 1;
  std::uint32_t sample_rate_;
  float synth_level_ = vst3::kDefaultSynthLevel;
  InputMode input_mode_ = InputMode::AudioInput;
  bool midi_out_enabled_ = true;
  bool synth_enabled_ = false;
  bool audio_thru_enabled_ = true;
  bool last_live_ = false;
  bool synth_sounding_ = false;
  std::unique_ptr<std::array<vst3::HostMidiEvent, kBlockEvents>> events_;
  std::unique_ptr<std::array<vst3::HostMidiEvent, kBlockEvents>> scratch_events_;
  // Declared last: dropped first, so the threads stop before anything they use.
  std::unique_ptr<WorkerHandle> worker_;
};

}  // namespace brisquel
