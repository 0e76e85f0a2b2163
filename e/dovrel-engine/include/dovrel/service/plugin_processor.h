#pragma once
// The engine object behind one instance of the transcription plug-in: the current
// project, six host parameters, the block path (capture, preview synth, MIDI out),
// state save and restore, and the worker that runs slow jobs. The shell holds it
// behind one lock; the audio path only try-locks. [process_block: audio thread,
// no allocation; everything else: user-interface thread]

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovrel/domain/project.h"
#include "dovrel/service/engine_worker.h"
#include "dovrel/service/plugin_state.h"
#include "dovrel/service/preview_synth.h"
#include "vst3/active_notes.h"
#include "vst3/plugin_defaults.h"
#include "vst3/preview_player.h"
#include "vst3/transport.h"

namespace dovrel {

inline constexpr std::string_view kReadyText = "Ready · Single Keyboard Audio or Single-Track MIDI";
inline constexpr std::string_view kSessionTitle = "Dovrel Session";
inline constexpr std::size_t kMaxBlockEvents = 256;

struct RememberedSource {
  std::filesystem::path path;
  enum class Kind : std::uint8_t { AudioFile, MidiFile, HostStem } kind = Kind::AudioFile;
  float tempo = 120.0f;
};

namespace command {
struct SetInputMode {
  InputMode mode;
};
struct StartCapture {};
struct FinishCapture {};
struct AbortCapture {};
struct CancelJob {};
struct Retranscribe {};
struct OpenAudioFile {
  std::filesystem::path path;
};
struct OpenMidiFile {
  std::filesystem::path path;
};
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
// The sound of the notes the preview starts from now on; a number that is no patch
// is the acoustic one.
struct SetPreviewPatch {
  std::uint8_t patch;
};
struct SetSensitivity {
  float value;
};
struct ResetOrigin {};
struct TogglePlayback {};
struct StopPlayback {};
struct Seek {
  std::uint64_t ticks;
};
struct ReplaceProject {
  Project project;
};
struct NewProject {};
struct AuditionNote {
  std::uint8_t pitch;
  std::uint8_t velocity;
};
struct DismissNotice {};
}  // namespace command

using ProcessorCommand =
    std::variant<command::SetInputMode, command::StartCapture, command::FinishCapture,
                 command::AbortCapture, command::CancelJob, command::Retranscribe,
                 command::OpenAudioFile, command::OpenMidiFile, command::SetMidiOut,
                 command::SetSynth, command::SetAudioThru, command::SetSynthLevel,
                 command::SetSensitivity, command::ResetOrigin, command::TogglePlayback,
                 command::StopPlayback, command::Seek, command::ReplaceProject, command::NewProject,
                 command::AuditionNote, command::DismissNotice, command::SetPreviewPatch>;

struct ProcessorStatus {
  Project project{std::string(kSessionTitle)};  // only when the generation differs
  bool has_project = false;
  std::string status_text;
  std::optional<std::string> busy_text;
  std::optional<std::string> notice;
  std::optional<vst3::JobProgressSnapshot> progress;  // while busy
  std::uint64_t change_counter = 0;
  std::uint64_t generation = 0;
  double captured_seconds = 0.0;
  std::uint64_t captured_frames = 0;
  std::uint64_t captured_note_ons = 0;
  double origin_beats = 0.0;
  double tempo = 120.0;
  // Where the editor puts its playhead while the host is stopped: while the preview
  // plays, the start of the last block it rendered; otherwise a seek asked for or a
  // host jump not yet followed by playback, else where the preview stands (stopped
  // or paused). 0 while the host plays.
  std::uint64_t playhead_ticks = 0;
  float input_peak = 0.0f;
  std::uint16_t numerator = 4, denominator = 4;
  std::uint32_t sample_rate = 48000;
  float synth_level = 0.0f;
  float sensitivity = 0.0f;
  InputMode input_mode = InputMode::Audio;
  PreviewPatch preview_patch = PreviewPatch::Acoustic;
  bool capturing = false;
  bool midi_out = false, synth = false, audio_thru = false;
  bool host_playing = false;
  bool preview_playing = false;
  bool has_source = false;
};

class PluginProcessor {
 public:
  explicit PluginProcessor(std::uint32_t sample_rate,
                           WorkerConversions conversions = installed_worker_conversions());

  void set_parameter(std::uint32_t id, double value);
  double get_parameter(std::uint32_t id) const;
  void setup_processing(std::uint32_t sample_rate);
  void reset_playback();

  // Returns the number of events written to `out` (at most 256).
  std::size_t process_block(std::span<const float> in_left, std::span<const float> in_right,
                            std::span<float> out_left, std::span<float> out_right,
                            std::span<const vst3::HostMidiEvent> in_events,
                            const vst3::TransportSnapshot& transport,
                            std::span<vst3::HostMidiEvent> out_events) noexcept;

  std::vector<std::uint8_t> serialize_state();
  // The error's text when refused; nothing changes then.
  std::expected<void, std::string> restore_state(std::span<const std::uint8_t> bytes);
  bool poll_worker();
  ProcessorStatus status(std::uint64_t known_generation);
  void handle_command(ProcessorCommand command);
  std::uint64_t change_counter() const noexcept { return changes_.load(std::memory_order_acquire); }

  const Project& project() const noexcept { return project_; }
  const PreviewSynth& synth_voices() const noexcept { return voices_; }
  const vst3::TransportSnapshot& transport() const noexcept { return transport_; }
  std::uint64_t generation() const noexcept { return generation_; }
  EngineWorker& worker() noexcept { return *worker_; }

 private:
  void changed() noexcept { changes_.fetch_add(1, std::memory_order_acq_rel); }
  void advance_generation() noexcept;
  void publish_preview();
  void start_capture();
  void abort_capture();
  void finish_capture();
  void set_input_mode(InputMode mode);
  void set_synth(bool on);
  void start_job(InputMode mode, std::string busy, WorkerJob job, RememberedSource source);
  void transcribe_audio_file(const std::filesystem::path& path);
  void import_midi_file(const std::filesystem::path& path);
  void import_stem(const std::filesystem::path& path, float tempo);
  // The commands with more than one step, as handle_command runs them.
  void retranscribe();
  void toggle_playback();
  void stop_playback();
  void seek(const command::Seek& c);
  void replace_project(command::ReplaceProject& c);
  void new_project();
  void audition_note(const command::AuditionNote& c);
  bool capturing() const noexcept {
    return worker_->shared().capturing.load(std::memory_order_acquire);
  }

  Project project_{std::string(kSessionTitle)};
  std::optional<RememberedSource> source_;
  PreviewSynth voices_;
  vst3::TransportSnapshot transport_;
  vst3::ActiveNotes active_notes_;
  vst3::PreviewPlayer player_;
  SharedPreview sequence_;  // what the player holds
  std::string status_text_{kReadyText};
  std::optional<std::string> busy_text_;
  std::optional<std::string> notice_;
  std::atomic<float> sensitivity_shared_{0.5f};
  std::atomic<std::uint8_t> split_shared_{60};
  std::atomic<std::uint64_t> changes_{1};
  std::atomic<std::uint64_t> preview_revision_{1};
  double origin_beats_ = 0.0;
  std::optional<double> pending_seek_;  // beats from the score's start
  // Beats from the score's start of the last block the preview rendered, set once per
  // block on the audio thread; absent from a start or a seek until the next block.
  std::optional<double> preview_heard_;
  std::optional<double> last_host_position_;  // beats, while the host gives one
  std::uint64_t generation_ = 1;
  std::uint32_t sample_rate_ = 48000;
  float synth_level_ = vst3::kDefaultSynthLevel;
  float sensitivity_ = 0.5f;
  InputMode input_mode_ = InputMode::Audio;
  bool midi_out_ = true, synth_ = false, audio_thru_ = true;
  bool thru_mode_ = false;
  std::array<vst3::HostMidiEvent, kMaxBlockEvents> block_events_{};
  std::unique_ptr<EngineWorker> worker_;
};

}  // namespace dovrel
