#pragma once
// The bass plug-in's engine object, one per instance, owned by the shell behind
// the engine lock: the session fields, the plug-in switches, the preview player
// and synth of the audio thread, and the worker. Editor commands, host
// parameters, snapshots and state run on the ui thread under that lock;
// process_block runs on the audio thread, which only try-locks it.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "grumbolt/domain/harmony/chord_region.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/session/plugin_state_wire.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "grumbolt/service/plugin/engine_worker.h"
#include "grumbolt/service/plugin/preview_synth.h"
#include "vst3/active_notes.h"
#include "vst3/job_progress.h"
#include "vst3/plugin_defaults.h"
#include "vst3/preview_player.h"
#include "vst3/transport.h"

namespace grumbolt {

inline constexpr std::string_view kReadyStatus = "Ready · Single Bass Audio or Single-Track MIDI";
inline constexpr std::string_view kCaptureBusyText = "Transcribing single bass audio…";
inline constexpr std::size_t kBlockEventCapacity = 256;

namespace command {
struct SetInputMode {
  std::uint8_t mode;
};
struct ArmCapture {};
struct StopCapture {};
struct DiscardCapture {};
struct CancelJob {};
struct RetryLastInput {};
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
struct ResetOrigin {};
struct TogglePreview {};
struct StopPreview {};
struct SeekPreview {
  std::uint64_t ms;
};
struct SetTuning {
  std::uint8_t tuning;
};
struct SetQuantizeGrid {
  std::uint8_t grid;
};
struct SetTempo {
  float bpm;
};
struct ReplaceNotes {
  std::vector<EditorNote> notes;
};
struct ClearNotes {};
struct AuditionNote {
  std::uint8_t pitch;
  std::uint8_t velocity;
};
struct DismissError {};
}  // namespace command

// One editor action; the alternatives keep the order of their tags (0..22).
using EngineCommand = std::variant<
    command::SetInputMode, command::ArmCapture, command::StopCapture, command::DiscardCapture,
    command::CancelJob, command::RetryLastInput, command::TranscribeAudioFile,
    command::ImportMidiFile, command::SetMidiOut, command::SetPreviewSynth, command::SetAudioThru,
    command::SetSynthLevel, command::ResetOrigin, command::TogglePreview, command::StopPreview,
    command::SeekPreview, command::SetTuning, command::SetQuantizeGrid, command::SetTempo,
    command::ReplaceNotes, command::ClearNotes, command::AuditionNote, command::DismissError>;

// Host parameter identifiers.
enum class BassParameter : std::uint32_t {
  InputMode = 0,
  Capture = 1,
  MidiOut = 2,
  PreviewSynth = 3,
  AudioThru = 4,
  SynthLevel = 5,
};
inline constexpr std::uint32_t kBassParameterCount = 6;

struct EngineSnapshot {
  std::string title;
  std::vector<EditorNote> notes;
  std::vector<ChordRegion> chords;
  std::optional<KeySignature> key;
  std::string status;
  std::optional<std::string> error;
  std::optional<std::string> busy;
  std::optional<vst3::JobProgressSnapshot> progress;
  std::uint64_t change_counter = 0;
  double captured_seconds = 0.0;
  std::uint64_t captured_samples = 0;
  std::uint64_t captured_midi_notes = 0;
  float capture_peak = 0.0f;
  double origin_beats = 0.0;
  float tempo = 120.0f;
  Tuning tuning = Tuning::Standard4;
  BassGrid grid = BassGrid::Sixteenth;
  BassInputMode input_mode = BassInputMode::Audio;
  bool midi_out = true;
  bool preview_synth = false;
  bool audio_thru = true;
  float synth_level = vst3::kDefaultSynthLevel;
  bool capture_armed = false;
  double host_tempo = 120.0;
  std::uint16_t host_numerator = 4;
  std::uint16_t host_denominator = 4;
  std::uint32_t sample_rate = 48000;
  bool host_playing = false;
  bool preview_playing = false;
  std::uint64_t play_position_ms = 0;
  std::uint64_t timeline_end_ms = 4000;
  bool retry_available = false;
};

// One block as the shell hands it over; everything is borrowed for the call.
struct BlockIo {
  std::span<const float> in_left;   // empty when absent
  std::span<const float> in_right;  // empty when absent
  std::span<float> out_left;
  std::span<float> out_right;
  std::span<const vst3::HostMidiEvent> midi_in;  // at most 256 are read
  vst3::TransportSnapshot transport;
  std::span<vst3::HostMidiEvent> midi_out;  // room for the output events
};

// The state document of a "GRB1" blob, repaired, notes in note_order; or the
// framing's or the reader's text.
std::expected<PluginStateWire, std::string> decode_bass_state(std::span<const std::uint8_t> bytes);

class PluginProcessor {
 public:
  explicit PluginProcessor(std::uint32_t sample_rate, BassJobSteps steps = installed_job_steps());
  ~PluginProcessor();
  PluginProcessor(const PluginProcessor&) = delete;
  PluginProcessor& operator=(const PluginProcessor&) = delete;

  // [ui thread, engine lock]
  void apply_command(EngineCommand command);
  float parameter_value(std::uint32_t id) const noexcept;
  void set_parameter(std::uint32_t id, double value);
  EngineSnapshot snapshot();
  std::shared_ptr<std::atomic<std::uint64_t>> change_counter() const { return changes_; }
  void submit_audio_file(std::filesystem::path path);
  void submit_midi_file(std::filesystem::path path);
  void submit_full_track(std::filesystem::path path, std::optional<float> tempo);
  std::vector<std::uint8_t> serialize_state() const;
  std::expected<void, std::string> restore_state(std::span<const std::uint8_t> bytes);
  void publish_preview();

  // [audio thread, engine lock held by try-lock] returns the output events written.
  std::size_t process_block(const BlockIo& io) noexcept;
  // [ui thread, processing stopped]
  void set_sample_rate(std::uint32_t rate) noexcept;
  void reset_processing() noexcept;

  EngineWorker& worker() noexcept { return *worker_; }
  const vst3::PreviewPlayer& player() const noexcept { return player_; }
  vst3::PreviewPlayer& player() noexcept { return player_; }
  const PreviewSynth& synth() const noexcept { return synth_; }

 private:
  struct LastInput {
    std::filesystem::path path;
    bool midi = false;
    bool full_track = false;
    float tempo = 120.0f;
  };

  // One handler per command kind; each answers whether the command changed
  // what the editor shows.
  struct CommandHandlers;

  void apply_outcomes();
  void changed() noexcept;
  void discard_capture_and_busy();
  void arm_capture();
  void set_tempo_cells(float bpm) noexcept;
  void set_tuning_cells(Tuning tuning) noexcept;
  void silence_unless_previewing() noexcept;
  void install_score(SharedScore score) noexcept;
  bool player_active() const noexcept { return player_.has_content(); }

  std::uint32_t sample_rate_ = 48000;
  BassInputMode input_mode_ = BassInputMode::Audio;
  bool midi_out_ = true;
  bool preview_synth_ = false;
  bool audio_thru_ = true;
  float synth_level_ = vst3::kDefaultSynthLevel;
  double origin_ = 0.0;
  float tempo_ = 120.0f;
  Tuning tuning_ = Tuning::Standard4;
  BassGrid grid_ = BassGrid::Sixteenth;
  std::string title_ = "Grumbolt Session";
  std::optional<KeySignature> key_;
  std::vector<ChordRegion> chords_;
  std::vector<EditorNote> notes_;
  std::string status_{kReadyStatus};
  std::optional<std::string> busy_;
  std::optional<std::string> error_;
  std::optional<LastInput> last_input_;
  vst3::TransportSnapshot last_transport_;

  std::shared_ptr<std::atomic<std::uint64_t>> changes_;
  std::shared_ptr<std::atomic<std::uint64_t>> score_generation_;
  std::shared_ptr<std::atomic<float>> tempo_cell_;
  std::shared_ptr<std::atomic<std::uint8_t>> tuning_cell_;

  // Audio-thread state.
  vst3::PreviewPlayer player_;
  SharedScore score_;  // the player's current score
  bool live_ = false;
  vst3::ActiveNotes active_notes_;
  PreviewSynth synth_;
  bool voices_used_ = false;

  std::unique_ptr<EngineWorker> worker_;  // last: its threads stop first
};

}  // namespace grumbolt
