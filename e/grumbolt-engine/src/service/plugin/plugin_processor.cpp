/*
 * Holds the plug-in's session state and turns commands and host parameters into changes of it.
 * File and capture jobs go to a worker, whose outcomes wait until apply_command or snapshot calls
 * apply_outcomes; that moves a result into the notes, title and tempo and rebuilds the preview
 * score. Tempo, tuning, score generation and the change counter sit in shared atomics that the
 * worker also holds, so the tempo and tuning setters update a plain member and its atomic
 * together. snapshot reports the counter beside a copy of the state.
 */
#include "grumbolt/service/plugin/plugin_processor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "grumbolt/domain/tuning/fingering.h"
#include "grumbolt/service/transcribe/job_steps.h"
#include "vst3/beat_time.h"

namespace grumbolt {

namespace {

// A switch is on from exactly 0.5 upward, so 0.49 is off.
bool on(double v) noexcept {
  return v >= 0.5;
}

// std::clamp passes NaN through, so non-finite values are caught first. Infinity therefore gives
// 0, not 1, while a finite 1.7 gives 1.
double parameter_input(double v) noexcept {
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

}  // namespace

PluginProcessor::PluginProcessor(std::uint32_t sample_rate, BassJobSteps steps)
    : sample_rate_(vst3::TransportSnapshot::sanitized_sample_rate(sample_rate)),
      changes_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      score_generation_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      tempo_cell_(std::make_shared<std::atomic<float>>(120.0f)),
      tuning_cell_(std::make_shared<std::atomic<std::uint8_t>>(0)) {
  last_transport_.sample_rate = sample_rate_;
  synth_.set_sample_rate(sample_rate_);
  // The worker is created in the body, once the cells exist, because it shares ownership of the
  // same atomics that the setters write.
  worker_ = std::make_unique<EngineWorker>(
      kWorkerThreadName, WorkerCells{tempo_cell_, tuning_cell_, score_generation_, changes_},
      std::move(steps));
}

PluginProcessor::~PluginProcessor() {
  // The worker stops first, while the rest of the processor is still whole. The player's bare
  // pointer is then cleared before score_ is destroyed with the other members.
  worker_->shutdown();
  player_.set_sequence(nullptr);
}

void PluginProcessor::changed() noexcept {
  changes_->fetch_add(1, std::memory_order_acq_rel);
}

void PluginProcessor::discard_capture_and_busy() {
  worker_->discard_capture();
  busy_.reset();
}

void PluginProcessor::arm_capture() {
  error_.reset();
  // Capture starts from the host's last tempo and metre, not from the session tempo in tempo_.
  worker_->arm_capture(sample_rate_, last_transport_.tempo, last_transport_.numerator,
                       last_transport_.denominator);
}

// This stores the tempo and no more: the score keeps beats worked out from the old tempo until
// publish_preview runs.
void PluginProcessor::set_tempo_cells(float bpm) noexcept {
  tempo_ = session_tempo(bpm);
  tempo_cell_->store(tempo_, std::memory_order_release);
}

void PluginProcessor::set_tuning_cells(Tuning tuning) noexcept {
  tuning_ = tuning;
  tuning_cell_->store(tuning.byte(), std::memory_order_release);
}

// Cuts the voices at once, without their release, unless the player is active. voices_used_ is
// cleared along with them so that it agrees with the emptied synth.
void PluginProcessor::silence_unless_previewing() noexcept {
  if (!player_active()) {
    synth_.silence();
    voices_used_ = false;
  }
}

void PluginProcessor::install_score(SharedScore score) noexcept {
  // Under the engine lock the audio thread is not inside process_block, so the
  // old score can go at once.
  player_.set_sequence(score.get());
  // The player holds a bare pointer, so it is moved to the new score before this assignment drops
  // the old one. In the reverse order it could point at freed memory.
  score_ = std::move(score);
}

void PluginProcessor::publish_preview() {
  // fetch_add returns the value before the addition, so adding 1 gives this score's own number:
  // the first score gets 1.
  const std::uint64_t generation = score_generation_->fetch_add(1, std::memory_order_acq_rel) + 1;
  PreviewScore score = notes_.empty() ? PreviewScore::build(generation, 0.0, 120.0, {})
                                      : build_preview_score(notes_, tempo_, generation, origin_);
  install_score(std::make_shared<const PreviewScore>(std::move(score)));
}

// Applies outcomes in the order they were drained, so of two queued successes the later one's
// notes stand. A failure sets the error alone; the earlier notes, title and tempo stay.
void PluginProcessor::apply_outcomes() {
  std::vector<JobOutcome> outcomes;
  worker_->drain_outcomes(outcomes);
  if (outcomes.empty()) return;
  for (JobOutcome& outcome : outcomes) {
    busy_.reset();
    if (auto* ok = std::get_if<JobSuccess>(&outcome)) {
      title_ = std::move(ok->title);
      sort_notes(ok->notes);
      notes_ = std::move(ok->notes);
      // The tempo and origin must be set before publish_preview below, which reads both to place
      // the notes.
      set_tempo_cells(ok->tempo);
      // The comparison is false for NaN, so NaN and negative origins both become 0.
      origin_ = ok->origin_beats > 0.0 ? ok->origin_beats : 0.0;
      error_.reset();
      status_ = std::move(ok->status);
      publish_preview();
    } else {
      error_ = std::move(std::get<JobFailure>(outcome).error);
    }
    changed();
  }
  if (!worker_->is_busy()) busy_.reset();
}

// The discard also clears busy_, so the new busy text has to be set after it. The path is copied
// into last_input_ before it is moved into the job; the other way round, a retry would be left
// with a moved-from path.
void PluginProcessor::submit_audio_file(std::filesystem::path path) {
  discard_capture_and_busy();
  input_mode_ = BassInputMode::Audio;
  last_input_ = LastInput{path, false, false, tempo_};
  error_.reset();
  busy_ = "Transcribing bass audio file…";
  worker_->submit(BassJob{BassJob::AudioFile{std::move(path)}});
  changed();
}

void PluginProcessor::submit_midi_file(std::filesystem::path path) {
  discard_capture_and_busy();
  input_mode_ = BassInputMode::Midi;
  last_input_ = LastInput{path, true, false, tempo_};
  error_.reset();
  busy_ = "Importing MIDI bass file…";
  worker_->submit(BassJob{BassJob::MidiFile{std::move(path)}});
  changed();
}

void PluginProcessor::submit_full_track(std::filesystem::path path, std::optional<float> tempo) {
  discard_capture_and_busy();
  input_mode_ = BassInputMode::Audio;
  // The resolved tempo goes into last_input_ as well as the job, so a retry repeats it even if the
  // session tempo has changed since.
  const float t = tempo.value_or(tempo_);
  last_input_ = LastInput{path, false, true, t};
  error_.reset();
  busy_ = "Transcribing full bass track…";
  worker_->submit(BassJob{BassJob::FullTrack{std::move(path), t}});
  changed();
}

// std::visit picks one overload for each command. Returning true makes apply_command raise the
// change counter; false leaves it alone, as for the file jobs, whose submit functions have already
// counted the change.
struct PluginProcessor::CommandHandlers {
  PluginProcessor& p;

  // Input: the mode, capture, jobs and the files they read.
  bool operator()(command::SetInputMode& c) {
    const auto mode = c.mode == 1 ? BassInputMode::Midi : BassInputMode::Audio;
    // Choosing the current mode again returns before the discard, so a running capture survives
    // it.
    if (mode == p.input_mode_) return false;
    p.discard_capture_and_busy();
    p.input_mode_ = mode;
    return true;
  }
  bool operator()(command::ArmCapture&) {
    p.arm_capture();
    return false;
  }
  bool operator()(command::StopCapture&) {
    p.worker_->stop_capture();
    return false;
  }
  bool operator()(command::DiscardCapture&) {
    p.discard_capture_and_busy();
    return false;
  }
  bool operator()(command::CancelJob&) {
    p.worker_->cancel_job();
    p.busy_.reset();
    return true;
  }
  bool operator()(command::RetryLastInput&) {
    if (!p.last_input_) return false;
    const LastInput last = *p.last_input_;
    if (last.midi) {
      p.submit_midi_file(last.path);
    } else if (last.full_track) {
      p.submit_full_track(last.path, last.tempo);
    } else {
      p.submit_audio_file(last.path);
    }
    return false;
  }
  bool operator()(command::TranscribeAudioFile& c) {
    p.submit_audio_file(std::move(c.path));
    return false;
  }
  bool operator()(command::ImportMidiFile& c) {
    p.submit_midi_file(std::move(c.path));
    return false;
  }

  // Output: MIDI, the preview synthesizer, audio through, and auditions.
  bool operator()(command::SetMidiOut& c) {
    p.midi_out_ = c.on;
    return true;
  }
  bool operator()(command::SetPreviewSynth& c) {
    p.preview_synth_ = c.on;
    if (!c.on) p.silence_unless_previewing();
    return true;
  }
  bool operator()(command::SetAudioThru& c) {
    p.audio_thru_ = c.on;
    return true;
  }
  bool operator()(command::SetSynthLevel& c) {
    p.synth_level_ = std::isfinite(c.level) ? std::clamp(c.level, 0.0f, 1.0f) : 0.0f;
    return true;
  }
  bool operator()(command::AuditionNote& c) {
    vst3::AuditionRequest request;
    request.duration_ms = 450;
    request.pitch = std::min<std::uint8_t>(c.pitch, 127);
    // Velocity 0 is raised to 1, since MIDI reads a note-on with velocity 0 as a note-off.
    request.velocity = static_cast<std::uint8_t>(std::clamp<int>(c.velocity, 1, 127));
    p.player_.audition().queue(request);
    return false;
  }

  // Preview: its origin, play and stop, and seeking; host playback wins.
  bool operator()(command::ResetOrigin&) {
    p.origin_ = 0.0;
    // The origin is built into the score, so changing it takes a new score.
    p.publish_preview();
    return true;
  }
  bool operator()(command::TogglePreview&) {
    vst3::PreviewPlayer& player = p.player_;
    // While the host plays, a toggle forces the preview off instead of flipping it.
    player.set_preview_active(p.last_transport_.playing ? false : !player.preview_active());
    if (!player.preview_active()) {
      // The clock is not rewound on stopping; a negative value is raised to 0.
      player.set_preview_clock(std::max(player.preview_clock(), 0.0));
      if (!p.preview_synth_) p.silence_unless_previewing();
    }
    return true;
  }
  bool operator()(command::StopPreview&) {
    p.player_.set_preview_active(false);
    p.player_.set_preview_clock(std::max(p.player_.preview_clock(), 0.0));
    if (!p.preview_synth_) {
      p.synth_.silence();
      p.voices_used_ = false;
    }
    return true;
  }
  bool operator()(command::SeekPreview& c) {
    // Milliseconds are converted at the session tempo: at 120 bpm, 1000 ms is beat 2. A non-finite
    // result leaves the clock where it was.
    const double beats = vst3::ms_to_beats(static_cast<double>(c.ms), p.tempo_).beats;
    if (std::isfinite(beats)) p.player_.set_preview_clock(std::max(beats, 0.0));
    return true;
  }

  // The score: tuning, grid, tempo, its notes, and the error shown over it.
  bool operator()(command::SetTuning& c) {
    p.set_tuning_cells(Tuning::from_byte(c.tuning).value_or(Tuning::Standard4));
    if (!p.notes_.empty()) {
      // Refingering reads tuning_, so the new tuning has to be stored first.
      p.notes_ = refinger_notes(p.notes_, p.tuning_);
      p.publish_preview();
    }
    return true;
  }
  bool operator()(command::SetQuantizeGrid& c) {
    // Values above 3 become Sixteenth instead of being cast to an unlisted enumerator.
    p.grid_ = c.grid <= 3 ? static_cast<BassGrid>(c.grid) : BassGrid::Sixteenth;
    return true;
  }
  bool operator()(command::SetTempo& c) {
    if (!std::isfinite(c.bpm)) return false;
    p.set_tempo_cells(c.bpm);
    // The notes keep their millisecond times, so a new tempo moves them to other beats: 1000 ms is
    // beat 2 at 120 bpm but beat 1 at 60.
    p.publish_preview();
    return true;
  }
  bool operator()(command::ReplaceNotes& c) {
    sort_notes(c.notes);
    p.notes_ = std::move(c.notes);
    p.publish_preview();
    return true;
  }
  bool operator()(command::ClearNotes&) {
    p.notes_.clear();
    p.chords_.clear();
    p.origin_ = 0.0;
    p.publish_preview();
    return true;
  }
  bool operator()(command::DismissError&) {
    p.error_.reset();
    return true;
  }
};

void PluginProcessor::apply_command(EngineCommand cmd) {
  // Finished jobs are taken in first, so the command acts on their notes. Otherwise a waiting
  // result could later overwrite an edit such as ClearNotes.
  apply_outcomes();
  if (std::visit(CommandHandlers{*this}, cmd)) changed();
}

float PluginProcessor::parameter_value(std::uint32_t id) const noexcept {
  switch (static_cast<BassParameter>(id)) {
    case BassParameter::InputMode:
      return input_mode_ == BassInputMode::Midi ? 1.0f : 0.0f;
    case BassParameter::Capture:
      return worker_->capture_armed() ? 1.0f : 0.0f;
    case BassParameter::MidiOut:
      return midi_out_ ? 1.0f : 0.0f;
    case BassParameter::PreviewSynth:
      return preview_synth_ ? 1.0f : 0.0f;
    case BassParameter::AudioThru:
      return audio_thru_ ? 1.0f : 0.0f;
    case BassParameter::SynthLevel:
      return synth_level_;
  }
  return 0.0f;
}

// Cases that break raise the counter even if the value is the same as before; cases that return
// leave it alone. An unknown id changes nothing.
void PluginProcessor::set_parameter(std::uint32_t id, double value) {
  const double v = parameter_input(value);
  switch (static_cast<BassParameter>(id)) {
    case BassParameter::InputMode: {
      const auto mode = on(v) ? BassInputMode::Midi : BassInputMode::Audio;
      if (mode == input_mode_) return;
      discard_capture_and_busy();
      input_mode_ = mode;
      break;
    }
    case BassParameter::Capture:
      // Acts when the wanted state differs from the worker's, so a repeated 1 does not arm the
      // capture again.
      if (on(v) && !worker_->capture_armed()) {
        arm_capture();
      } else if (!on(v) && worker_->capture_armed()) {
        worker_->stop_capture();
      }
      return;
    case BassParameter::MidiOut:
      midi_out_ = on(v);
      break;
    case BassParameter::PreviewSynth:
      preview_synth_ = on(v);
      if (!preview_synth_) silence_unless_previewing();
      break;
    case BassParameter::AudioThru:
      audio_thru_ = on(v);
      break;
    case BassParameter::SynthLevel:
      synth_level_ = static_cast<float>(v);
      break;
    default:
      return;
  }
  changed();
}

// This is not const because it applies waiting outcomes first, so the copy includes jobs finished
// since the last call.
EngineSnapshot PluginProcessor::snapshot() {
  apply_outcomes();
  EngineSnapshot s;
  s.title = title_;
  s.notes = notes_;
  s.chords = chords_;
  s.key = key_;
  s.status = status_;
  s.error = error_;
  if (worker_->is_busy()) {
    // A busy worker without a text in busy_ is shown with the capture text. When the worker is
    // idle, a leftover busy_ is not reported.
    s.busy = busy_.value_or(std::string(kCaptureBusyText));
    s.progress = worker_->progress();
  }
  // Read after apply_outcomes, so the number already counts the changes made there.
  s.change_counter = changes_->load(std::memory_order_acquire);
  const vst3::AudioCapture& audio = worker_->audio_capture();
  s.captured_seconds = audio.captured_seconds();
  s.captured_samples = audio.written();
  s.captured_midi_notes = worker_->midi_capture().note_on_count();
  s.capture_peak = audio.peak();
  s.origin_beats = origin_;
  s.tempo = tempo_;
  s.tuning = tuning_;
  s.grid = grid_;
  s.input_mode = input_mode_;
  s.midi_out = midi_out_;
  s.preview_synth = preview_synth_;
  s.audio_thru = audio_thru_;
  s.synth_level = synth_level_;
  s.capture_armed = worker_->capture_armed();
  s.host_tempo = last_transport_.tempo;
  s.host_numerator = last_transport_.numerator;
  s.host_denominator = last_transport_.denominator;
  s.sample_rate = sample_rate_;
  const vst3::PlayerStatus status = player_.status();
  s.host_playing = status.host_playing;
  s.preview_playing = status.preview_active;
  // A missing, non-finite or non-positive playhead leaves the position at its default.
  if (status.playhead && std::isfinite(*status.playhead) && *status.playhead > 0.0) {
    s.play_position_ms = vst3::beats_to_ms(*status.playhead, tempo_);
  }
  // The timeline is at least 4000 ms: notes ending by 2500 still give 4000, while one ending at
  // 6200 gives 6200. The loop looks at every note because the last in the list need not end last.
  std::uint64_t end = 4000;
  for (const EditorNote& n : notes_) end = std::max(end, n.endMs);
  s.timeline_end_ms = end;
  s.retry_available = last_input_.has_value();
  return s;
}

}  // namespace grumbolt
