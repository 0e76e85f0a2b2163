#pragma once
// PluginProcessor: the pitch editor plug-in's engine facade. The shell makes one
// per component and keeps it behind its own mutex, shared with the editor; the
// audio thread never takes that mutex for a block, it reaches the output through
// `AudioHandles`. The processor saves and restores the "LDM1" state (or starts a
// host stem import from an "HSIM" record), applies the four host parameters,
// runs the editor's commands and edits, and moves finished background jobs into
// itself only in `collect_results`, so an editor that only draws still sees them.
//
// Threads: everything here runs under the shell's mutex on the host's ui thread
// or the editor's thread, except `AudioHandles` (audio thread) and
// `process_block`. Fields the audio thread and the view share are the relaxed
// atomics of `PluginShared`; the change counter is sequentially consistent.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/poison_mutex.h"
#include "ludmark/api/engine_config.h"
#include "ludmark/api/pluginoutput/analysis_jobs.h"
#include "ludmark/api/pluginoutput/block_output.h"
#include "ludmark/api/pluginoutput/plugin_shared.h"
#include "ludmark/api/pluginoutput/render_worker.h"
#include "ludmark/api/pluginoutput/state_restore.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project/session.h"
#include "ludmark/service/render/contour.h"
#include "vst3/host_stem_import.h"
#include "vst3/transport.h"

namespace ludmark {

struct ProcessorView;

// Bumped after every change the editor must redraw; starts at 1.
using ChangeCounter = std::atomic<std::uint64_t>;

// The playback region the editor set: none, or [start, end) in seconds.
struct PlaybackRegion {
  std::optional<double> start;
  std::optional<double> end;
  bool present() const noexcept { return start.has_value() && end.has_value(); }
  friend bool operator==(const PlaybackRegion&, const PlaybackRegion&) = default;
};

// The audio output state: the block output behind the mutex the audio thread
// only try-locks.
struct AudioState {
  AudioState(std::uint32_t rate, std::shared_ptr<CommandQueue> commands,
             std::shared_ptr<RenderHandoff> handoff, std::shared_ptr<RetireQueue> retire)
      : output(rate, std::move(commands), std::move(handoff), std::move(retire)) {}
  base::PoisonMutex lock;
  BlockOutput output;  // under `lock`
};

// What the audio path keeps without the processor mutex.
struct AudioHandles {
  std::shared_ptr<AudioState> audio;
  std::shared_ptr<PluginShared> params;
  std::shared_ptr<vst3::AudioCapture> capture;  // the analysis worker's rings
  std::shared_ptr<vst3::MidiCapture> midi_capture;
  std::shared_ptr<ChangeCounter> changes;

  // Ids 1 (compare original), 2 (bypass), 3 (output gain): a finite value is
  // clamped to 0..1, a non-finite one counts as 0; the counter moves; true. Any
  // other id changes nothing: false. Takes no lock. [any thread]
  bool apply_parameter(std::uint16_t id, float value) const noexcept;
  // One block: the block output under a try-lock; when the audio state is busy
  // or poisoned, the input passed through. Never waits. [audio thread]
  void process_block(InputChannel in_left, InputChannel in_right, std::span<float> out_left,
                     std::span<float> out_right,
                     const vst3::TransportSnapshot& transport) const noexcept;
  // Under the audio state's lock (skipped when poisoned): playback stopped,
  // speed 1, audition, sync anchor and fades cleared, companion chain reset;
  // then the meters and the playing flags are cleared. [ui thread]
  void reset() const;
  // Under the audio state's lock (skipped when poisoned): the block output lets
  // go of what it plays; then the preview flag is cleared. [ui thread]
  void drop_playback() const;
};

// The loaded vocal: the session and what the editor draws of it.
struct LoadedVocal {
  explicit LoadedVocal(PitchEngine opened) : engine(std::move(opened)) {}
  PitchEngine engine;
  std::filesystem::path source;
  bool analyzed_with_yin = false;
  std::shared_ptr<const std::vector<float>> overview;
  std::shared_ptr<const ClipView> contour;
  TrackId track;
  ClipId clip;
  AssetId asset;
  bool redetect_with_yin = false;  // the choice of the last re-detection
  // 420 bins of the corrected render of the current revision, once rendered.
  std::shared_ptr<const std::vector<float>> corrected_overview;
};

// The outside pieces the processor runs: the vocal import of a take and of a
// file (the analysis worker's entries), the restore steps and the render
// worker's steps. `default_processor_services` fills them with the engine's
// own: the vocal import pipeline, whose outcome's material is the
// `VocalImport` the processor installs, the restore over the runtime, and the
// project mix renders.
struct ProcessorServices {
  AnalysisEntries analysis;
  RestoreSteps restore;
  WorkerSteps render;
  // Whether the neural pitch runtime can be found (the view's flag).
  std::function<bool(const EngineConfig&)> runtime_probe;
  // Whether a neural pitch model is at hand for that runtime to run; with both,
  // the next analysis runs the neural detector, else YIN.
  std::function<bool(const EngineConfig&)> model_probe;
};
ProcessorServices default_processor_services(std::shared_ptr<RenderRuntime> runtime);

// One editor command; the tag order is fixed, the payload fields are read by
// the tags that name them.
struct ProcessorCommand {
  enum class Tag : std::uint8_t {
    StartCapture = 0,
    FinishCapture = 1,
    CancelCapture = 2,
    CancelJobs = 3,
    RerunHostImport = 4,
    TogglePlay = 5,
    Stop = 6,
    Seek = 7,
    SeekAndTogglePlay = 8,
    ToggleLoop = 9,
    SetRegion = 10,
    ToggleCompareOriginal = 11,
    SetQuilletEnabled = 12,
    SelectQuilletPreset = 13,
    ClearQuilletPreset = 14,
    Audition = 15,
    EndEditGroup = 16,
    Undo = 17,
    Redo = 18,
    RedetectPitch = 19,
    ResplitNotes = 20,
    ExportAudio = 21,
    ExportMidi = 22,
    DismissNotice = 23,
  };
  Tag tag = Tag::Stop;
  double seconds = 0.0;               // 7, 8
  PlaybackRegion region;              // 10
  bool flag = false;                  // 12 enabled, 19 use YIN, 21 TPDF dither
  std::uint64_t index = 0;            // 13
  float pitch = 0.0f;                 // 15 MIDI pitch
  float concert_pitch = 440.0f;       // 15 A4 in Hz
  std::uint64_t start = 0, end = 0;   // 20, on the lead clip's source clock
  std::filesystem::path destination;  // 21, 22
  std::uint32_t sample_rate = 48000;  // 21
  std::uint8_t option = 0;            // 21, the export request's further option
  ExportAudioEncoding encoding = ExportAudioEncoding::Wav24;  // 21

  static ProcessorCommand of(Tag tag) {
    ProcessorCommand command;
    command.tag = tag;
    return command;
  }
};

// What an editor edit reports: a failure text, and whether the project changed.
struct EditResult {
  std::optional<std::string> failure;
  bool changed = false;
};
using ProcessorEdit = std::function<EditResult(PitchEngine&, const TrackId&, const ClipId&,
                                               const std::shared_ptr<const ClipView>&)>;

inline constexpr const char* kReadyStatus =
    "Ready \xC2\xB7 Capture vocal track or analyze from host";
inline constexpr const char* kAnalysisJobId = "lmk-plugin-analysis";

class PluginProcessor {
 public:
  // At `sample_rate` clamped to 8000..384000 Hz, with the default engine
  // configuration (an invalid one ends the process) and `services`, or the
  // engine's own when none are given.
  explicit PluginProcessor(std::uint32_t sample_rate,
                           std::optional<ProcessorServices> services = std::nullopt);
  ~PluginProcessor();
  PluginProcessor(const PluginProcessor&) = delete;
  PluginProcessor& operator=(const PluginProcessor&) = delete;

  AudioHandles audio_handles() const { return audio_; }
  std::shared_ptr<ChangeCounter> change_counter() const { return changes_; }

  // The "LDM1" blob. A framing failure (payload above 16 MiB, or an encoding
  // error) gives no bytes and its text in `notice`, so the shell can refuse the
  // save instead of storing an empty one.
  std::vector<std::uint8_t> serialize_state();
  // An "HSIM" record starts a host stem import; otherwise an "LDM1" blob is
  // restored. Decoding errors return their text and change nothing.
  std::expected<void, std::string> restore_state(std::span<const std::uint8_t> bytes);

  void set_parameter(std::uint16_t id, float value);
  float parameter_value(std::uint16_t id) const;

  // Never waits: the block output under a try-lock, else the input passed
  // through. [audio thread]
  void process_block(InputChannel in_left, InputChannel in_right, std::span<float> out_left,
                     std::span<float> out_right,
                     const vst3::TransportSnapshot& transport) noexcept {
    audio_.process_block(in_left, in_right, out_left, out_right, transport);
  }
  void reset_audio() { audio_.reset(); }
  void set_sample_rate(std::uint32_t rate);
  void poll() { collect_results(); }

  void handle_command(const ProcessorCommand& command);
  void apply_edit(const ProcessorEdit& edit);
  void start_capture();
  void finish_capture();
  void cancel_capture();
  void import_host_stem(const vst3::HostStemImport& request, bool tempo_locked, float tempo);
  void undo_redo(bool redo);
  void refresh_render();
  void collect_results();

  // The editor's one value for a frame (collects results first).
  ProcessorView view_snapshot();

  // Read-outs for the view and the tests.
  const std::string& title() const noexcept { return title_; }
  const std::string& status() const noexcept { return status_; }
  const std::optional<std::string>& notice() const noexcept { return notice_; }
  const std::optional<std::string>& job_status() const noexcept { return job_status_; }
  const std::optional<LoadedVocal>& engine() const noexcept { return engine_; }
  const PluginShared& params() const noexcept { return *params_; }
  PluginShared& params() noexcept { return *params_; }
  const PlaybackRegion& playback_region() const noexcept { return playback_region_; }
  bool capturing() const noexcept { return analysis_->capturing(); }
  const AnalysisJobs& analysis() const noexcept { return *analysis_; }
  const EngineConfig& config() const noexcept { return config_; }
  // Installs a loaded vocal directly (what a finished import does). [tests]
  void load_vocal(LoadedVocal vocal, PlaybackPair playback);

 private:
  void changed() noexcept { changes_->fetch_add(1, std::memory_order_seq_cst); }
  void send(const PlaybackCommand& command) noexcept;
  std::uint32_t clamped_rate() const noexcept { return params_->output_rate(); }
  double source_duration() const noexcept;
  void install_analysis_result(const AnalysisJobResult& result);
  void redetect_pitch(bool use_yin);
  void resplit_notes(std::uint64_t start, std::uint64_t end);
  void export_job(const ProcessorCommand& command, bool midi);

  PlaybackRegion playback_region_;
  std::shared_ptr<CommandQueue> output_commands_;
  std::shared_ptr<RetireQueue> retired_;
  std::shared_ptr<AnalysisJobs> analysis_;
  std::unique_ptr<RenderWorker> render_;
  std::string title_ = "Vocal Session";
  std::string status_ = kReadyStatus;
  std::optional<LoadedVocal> engine_;
  std::optional<std::string> job_status_;
  std::optional<vst3::HostStemImport> last_host_import_;
  bool host_import_tempo_locked_ = false;
  float host_import_tempo_ = 120.0f;
  std::optional<std::string> notice_;
  EngineConfig config_;
  std::shared_ptr<RenderRuntime> runtime_;
  ProcessorServices services_;
  std::shared_ptr<PluginShared> params_;
  AudioHandles audio_;
  std::shared_ptr<RenderHandoff> render_inputs_;
  std::shared_ptr<ChangeCounter> changes_;
  base::PoisonMutex retired_lock_;  // the processor's drain of `retired_`
};

}  // namespace ludmark
