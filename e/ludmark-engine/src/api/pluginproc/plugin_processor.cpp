/*
 * Ties the plugin's parts together: parameters, saved state, capture, the background analysis and
 * render workers, and the audio callback. Control methods change atomics, the loaded engine and
 * the hand-off, while the audio callback reads the atomics and tries a lock around the output
 * chain, passing input through when it can't get it. Workers receive the same parameter block,
 * change counter, hand-off and queues as the audio side, so finished audio reaches playback
 * without a direct call. Restoring state replaces the parameters first and then the session, so
 * the two can differ when the session fails to load.
 */
#include "ludmark/api/pluginproc/plugin_processor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/invariant.h"
#include "base/tempo_range.h"
#include "ludmark/api/pluginconvert/captured_vocal.h"
#include "ludmark/api/pluginoutput/pitch_runtime.h"
#include "ludmark/api/pluginoutput/render_steps.h"
#include "ludmark/api/pluginoutput/restore_steps.h"
#include "ludmark/api/pluginproc/vocal_import.h"
#include "ludmark/api/vocal_analysis.h"
#include "pitch/contour/swift_f0_detector.h"
#include "vst3/abi/text.h"
#include "vst3/state_blob.h"

namespace ludmark {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 384000;

std::uint32_t clamp_rate(std::uint32_t rate) noexcept {
  return std::clamp(rate, kMinRate, kMaxRate);
}

// NaN and both infinities become 0; finite values are held to 0 to 1, so 1.7 becomes 1.
float unit_value(float value) noexcept {
  return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// The pipeline's import as the worker's outcome: the track it made, the notes
// its analysis kept and the import itself as the material.
AnalysisEntries::Outcome import_outcome(std::expected<VocalImport, std::string> imported) {
  if (!imported) return std::unexpected(std::move(imported.error()));
  AnalysisOutcome outcome;
  outcome.track_title = imported->name;
  // Read before the import is moved into `material` below. Without an analysis the note count
  // keeps its initial value.
  if (auto analysis = imported->engine.job_context().analysis_of(imported->asset))
    outcome.note_count = analysis->notes.notes.size();
  outcome.material = std::make_shared<const VocalImport>(std::move(*imported));
  return outcome;
}

}  // namespace

ProcessorServices default_processor_services(std::shared_ptr<RenderRuntime> runtime) {
  ProcessorServices services;
  services.analysis.captured_vocal = [runtime](const EngineConfig&, const vst3::CapturedAudio& take,
                                               std::uint32_t rate, const pcm::CancelToken& cancel,
                                               vst3::JobProgress& progress) {
    return import_outcome(import_captured_vocal(*runtime, take, rate, cancel, progress));
  };
  services.analysis.vocal_track = [runtime](const EngineConfig&, const std::filesystem::path& path,
                                            std::uint32_t rate, const pcm::CancelToken& cancel,
                                            vst3::JobProgress& progress) {
    return import_outcome(import_vocal_file(*runtime, path, rate, cancel, progress));
  };
  services.render = engine_worker_steps(runtime);
  // Must be set before `services.render` is copied into the restore steps below, or that copy
  // would lack it.
  services.render.has_edits = [](const RenderInputs& inputs) {
    return inputs.project && inputs.project->has_corrections();
  };
  services.restore = engine_restore_steps(runtime, services.render);
  services.runtime_probe = [](const EngineConfig& config) {
    return pitch_runtime_lookup(config, RuntimeSearchPlaces::current()).resolve().has_value();
  };
  services.model_probe = [](const EngineConfig& config) {
    return pitch::SwiftF0Detector::model_at_hand(config.model_path);
  };
  return services;
}

// Handles the parameters 1 to 3 and returns false for other ids without touching anything. The two
// switches turn on at 0.5, so 0.49 is off and 0.5 is on. It neither locks nor allocates.
bool AudioHandles::apply_parameter(std::uint16_t id, float value) const noexcept {
  const float x = unit_value(value);
  switch (id) {
    case 1:
      params->compare_original.store(x >= 0.5f, kRelaxed);
      break;
    case 2:
      params->bypass.store(x >= 0.5f, kRelaxed);
      break;
    case 3:
      params->output_gain.store(x, kRelaxed);
      break;
    default:
      return false;
  }
  // The counter goes up after the value is stored, and also when the new value equals the old one.
  changes->fetch_add(1, std::memory_order_seq_cst);
  return true;
}

void AudioHandles::reset() const {
  audio->lock.with_lock([&] { audio->output.reset_playback(); });
  // A poisoned chain wasn't reset, so the meters and play flags are left as they were.
  if (audio->lock.poisoned()) return;
  params->peak_left.store(0.0f, kRelaxed);
  params->peak_right.store(0.0f, kRelaxed);
  params->host_playing.store(false, kRelaxed);
  params->preview_playing.store(false, kRelaxed);
}

// Drops the audio the output chain holds, but not a pair still waiting in the hand-off. Callers
// that want silence clear the hand-off first, or the chain could pick the old pair up again.
void AudioHandles::drop_playback() const {
  audio->lock.with_lock([&] { audio->output.drop_playback(); });
  if (audio->lock.poisoned()) return;
  params->preview_playing.store(false, kRelaxed);
}

PluginProcessor::PluginProcessor(std::uint32_t sample_rate,
                                 std::optional<ProcessorServices> services) {
  const std::uint32_t rate = clamp_rate(sample_rate);
  auto runtime = RenderRuntime::create(config_);
  // Built from the default configuration, so a failure is a programming error and not something a
  // caller could handle.
  if (!runtime) base::fail_invariant("default Ludmark backend config is valid");
  runtime_ = std::move(*runtime);
  // Supplied services replace the default set as a whole; the two are not merged.
  services_ = services ? std::move(*services) : default_processor_services(runtime_);

  changes_ = std::make_shared<ChangeCounter>(1);
  params_ = std::make_shared<PluginShared>(rate);
  PlaybackQueues queues = PlaybackQueues::create();
  output_commands_ = queues.commands;
  retired_ = queues.retire;
  // The analysis jobs get the counter and parameter block made above, so those have to exist
  // first.
  analysis_ = std::shared_ptr<AnalysisJobs>(
      AnalysisJobs::spawn(kAnalysisJobId, changes_, params_, config_, services_.analysis));
  render_inputs_ = std::make_shared<RenderHandoff>();
  render_ =
      RenderWorker::spawn(config_, services_.render, changes_, params_, render_inputs_, retired_);

  // Gets the same hand-off and retire queue as the render worker: finished audio comes in through
  // one and used buffers go back through the other.
  audio_.audio = std::make_shared<AudioState>(rate, output_commands_, render_inputs_, retired_);
  audio_.params = params_;
  // An aliasing pointer: it points at the capture inside the analysis jobs but shares ownership of
  // the whole object, so the audio side can't be left with a dangling capture.
  audio_.capture = std::shared_ptr<vst3::AudioCapture>(analysis_, &analysis_->audio_capture());
  audio_.midi_capture = std::shared_ptr<vst3::MidiCapture>(analysis_, &analysis_->midi_capture());
  audio_.changes = changes_;
}

PluginProcessor::~PluginProcessor() = default;

// Never waits. The queue takes a modifiable command, hence the copy.
void PluginProcessor::send(const PlaybackCommand& command) noexcept {
  PlaybackCommand copy = command;
  (void)output_commands_->try_send(copy);  // 64 pending: dropped
}

double PluginProcessor::source_duration() const noexcept {
  // 0 also covers a missing asset and a zero sample rate, which would otherwise be divided by. For
  // 96000 frames at 48000 Hz the result is 2.0 seconds.
  if (!engine_) return 0.0;
  const Project& project = engine_->engine.state().project();
  const AudioAsset* asset = project.find_asset(engine_->asset);
  if (asset == nullptr || asset->sample_rate == 0) return 0.0;
  return static_cast<double>(asset->source_frames) / asset->sample_rate;
}

// ----- state -----

std::vector<std::uint8_t> PluginProcessor::serialize_state() {
  PluginStateWire wire;
  wire.compare_original = params_->compare_original.load(kRelaxed);
  wire.bypass = params_->bypass.load(kRelaxed);
  wire.output_gain = sanitized_output_gain(params_->output_gain.load(kRelaxed));
  wire.origin_beats = sanitized_origin_beats(params_->origin_beats.load(kRelaxed));
  const double tempo = params_->locked_tempo.load(kRelaxed);
  // NaN stands for "no locked tempo" in the parameter block, so a tempo is saved only when it lies
  // in the host range; otherwise the field stays empty.
  if (base::kHostTempoRange.holds(tempo)) wire.locked_tempo_bpm = tempo;
  wire.title = title_;
  if (engine_) {
    const std::string path = engine_->source.string();
    // The path is stored as UTF-8 text, as the state is written as JSON.
    wire.source_wav = vst3::abi::cstring_to_utf8(path.data(), path.size());
    const ProjectSnapshot snapshot = engine_->engine.snapshot();
    wire.project = *snapshot.project;
    if (auto analysis = engine_->engine.job_context().analysis_of(engine_->asset))
      wire.analysis = *analysis;
  }
  const std::uint64_t quillet = params_->dsp_selection.load(kRelaxed);
  // One number holds both settings: bit 0 is the switch and the rest is the preset plus one. 7
  // means on with preset 2 (7 / 2 - 1), 6 means off with preset 2, and 0 or 1 carry no preset.
  wire.quillet_enabled = (quillet & 1u) != 0;
  if (quillet > 1) wire.quillet_preset = quillet / 2 - 1;
  auto blob = write_pitch_state_blob(wire);
  // The caller gets an empty blob on failure, so the reason is kept in the notice for the user.
  if (!blob) {
    notice_ = "Saving the plugin state failed: " + vst3::error_text(blob.error());
    changed();
    return {};
  }
  return std::move(*blob);
}

std::expected<void, std::string> PluginProcessor::restore_state(
    std::span<const std::uint8_t> bytes) {
  // Two formats arrive here. A host's stem import is recognised by its leading magic and starts an
  // import; everything else is read as saved plugin state.
  if (vst3::starts_with_host_stem_magic(bytes)) {
    auto decoded = vst3::decode_host_stem_import(bytes);
    if (!decoded) return std::unexpected(vst3::error_text(decoded.error()));
    const vst3::HostStemImport& request = **decoded;
    bool locked = false;
    float tempo = 120.0f;
    if (request.tempo_bpm && base::kHostTempoRange.holds(*request.tempo_bpm)) {
      locked = true;
      tempo = *request.tempo_bpm;
      params_->locked_tempo.store(tempo, kRelaxed);
      params_->host_tempo.store(tempo, kRelaxed);
    } else {
      // Clears an earlier lock. The import still gets 120 as its tempo, with `locked` false.
      params_->locked_tempo.store(std::numeric_limits<double>::quiet_NaN(), kRelaxed);
    }
    import_host_stem(request, locked, tempo);
    return {};
  }

  auto wire = read_pitch_state_blob(bytes);
  // An unreadable blob returns before anything is changed, so the current session survives it.
  if (!wire) return std::unexpected(vst3::error_text(wire.error()));

  cancel_capture();
  params_->compare_original.store(wire->compare_original, kRelaxed);
  params_->bypass.store(wire->bypass, kRelaxed);
  params_->dsp_selection.store(wire->quillet_code(), kRelaxed);
  params_->output_gain.store(sanitized_output_gain(wire->output_gain), kRelaxed);
  params_->origin_beats.store(sanitized_origin_beats(wire->origin_beats), kRelaxed);
  params_->locked_tempo.store(sanitized_locked_tempo(wire->locked_tempo_bpm)
                                  .value_or(std::numeric_limits<double>::quiet_NaN()),
                              kRelaxed);
  title_ = wire->title;

  notice_.reset();
  // The old session goes before the new one is tried, so a failed restore leaves no engine rather
  // than the previous project under new parameters.
  engine_.reset();
  params_->has_edits.store(false, kRelaxed);

  auto restored = restore_session(config_, *wire, clamped_rate(), services_.restore);
  // An error is shown and returned. An empty result is not an error: it takes the path without a
  // contour below.
  if (!restored) {
    // The user must see why the editor is empty before saving over the project.
    notice_ = restored.error();
    changed();
    return std::unexpected(std::move(restored.error()));
  }
  // The lead clip's contour is what the editor draws: without it there is no
  // engine to show.
  std::shared_ptr<const ClipView> contour;
  if (restored->has_value()) {
    pcm::CancelToken token;
    RestoredSession& session = **restored;
    if (auto view = render_clip_contour(session.engine.job_context(), session.clip, token))
      contour = std::make_shared<const ClipView>(std::move(*view));
  }
  // Waiting audio is cleared first and then what is playing, so nothing of the previous session is
  // heard.
  if (!contour) {
    render_inputs_->clear();
    audio_.drop_playback();
  } else {
    RestoredSession& session = **restored;
    params_->has_edits.store(session.engine.snapshot().project->has_corrections(), kRelaxed);
    if (session.rendered) {
      render_inputs_->publish(session.playback.original, session.playback.corrected);
    } else {
      // A session without rendered audio is still shown in the editor, but the previous project's
      // sound must stop.
      render_inputs_->clear();
      audio_.drop_playback();
    }
    // The engine moves here, so the contour and the edit flag had to be read from `session` above,
    // and later lines use `vocal.engine`.
    LoadedVocal vocal(std::move(session.engine));
    vocal.source = std::move(session.source);
    vocal.overview = std::make_shared<const std::vector<float>>(std::move(session.overview));
    vocal.track = session.track;
    vocal.clip = session.clip;
    vocal.asset = session.asset;
    vocal.contour = std::move(contour);
    // The saved analysis names the detector that made it.
    if (auto analysis = vocal.engine.job_context().analysis_of(vocal.asset))
      vocal.analyzed_with_yin = analysis->pitch.detector == pitch::PitchDetector::Yin;
    engine_.emplace(std::move(vocal));
  }
  status_ = engine_ ? "Restored " + title_ : std::string(kReadyStatus);
  changed();
  return {};
}

// ----- parameters -----

void PluginProcessor::set_parameter(std::uint16_t id, float value) {
  if (id == 0) {
    if (!std::isfinite(value) || value < 0.5f) {
      if (capturing()) finish_capture();
    } else if (!capturing()) {
      start_capture();
    }
    return;
  }
  audio_.apply_parameter(id, value);
}

// Ids other than 1 to 3 report the capture switch, which is derived from the capture state.
float PluginProcessor::parameter_value(std::uint16_t id) const {
  switch (id) {
    case 1:
      return params_->compare_original.load(kRelaxed) ? 1.0f : 0.0f;
    case 2:
      return params_->bypass.load(kRelaxed) ? 1.0f : 0.0f;
    case 3:
      return sanitized_output_gain(params_->output_gain.load(kRelaxed));
    default:
      return capturing() ? 1.0f : 0.0f;
  }
}

// ----- audio -----

void AudioHandles::process_block(InputChannel in_left, InputChannel in_right,
                                 std::span<float> out_left, std::span<float> out_right,
                                 const vst3::TransportSnapshot& transport) const noexcept {
  // Runs in the audio callback, so it tries the lock once and never waits for a control thread
  // that holds it, for example during a rate change.
  AudioState& state = *audio;
  std::optional<std::int64_t> sample_position;
  if (transport.sample_position_valid) sample_position = transport.sample_position;
  base::PoisonMutex::Attempt attempt = base::PoisonMutex::Attempt::Busy;
  try {
    attempt = state.lock.try_with_lock([&] {
      state.output.process(*params, *capture, in_left, in_right, out_left, out_right, transport,
                           sample_position);
    });
  } catch (...) {
    attempt = base::PoisonMutex::Attempt::Poisoned;
  }
  // When the chain is busy or poisoned the input is copied to the output, so the block is still
  // filled.
  if (attempt != base::PoisonMutex::Attempt::Ran)
    copy_input_to_output(in_left, in_right, out_left, out_right);
}

void PluginProcessor::set_sample_rate(std::uint32_t rate) {
  const std::uint32_t clamped = clamp_rate(rate);
  // The rate is compared after clamping: a request for 4000 while running at 8000 changes nothing
  // and returns early.
  const std::uint32_t previous = params_->sample_rate->exchange(clamped);
  if (previous == clamped) return;
  // The chain's rebuild allocates: here, never on the audio thread.
  audio_.audio->lock.with_lock([&] { audio_.audio->output.set_sample_rate(clamped); });
  // Audio already rendered has the old rate, so a loaded project is rendered again at the new one.
  // The revision is read before `job` is moved into the inputs.
  if (engine_) {
    JobContext job = engine_->engine.job_context();
    const std::uint64_t revision = job.snapshot.revision.value;
    render_->request_playback_render(render_inputs(std::move(job)), revision, clamped);
  }
}

// A null side in `playback` doesn't clear a pending one, as `publish` skips it. The edit flag is
// read first because `vocal` is moved into `engine_` below.
void PluginProcessor::load_vocal(LoadedVocal vocal, PlaybackPair playback) {
  params_->has_edits.store(vocal.engine.snapshot().project->has_corrections(), kRelaxed);
  render_inputs_->publish(std::move(playback.original), std::move(playback.corrected));
  engine_.emplace(std::move(vocal));
  changed();
}

}  // namespace ludmark
