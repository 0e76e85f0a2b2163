/*
 * Joins the plugin's settings, its background worker and its block-by-block playback. Parameters
 * and editor commands change the settings or hand work to the worker; finished outcomes wait until
 * drain_results(), which snapshot() and apply() call first, installs them. process() plays the
 * current schedule, or passes the incoming notes on when there is none or a capture runs. The
 * schedule is derived from score_ and origin_beats_, so code that changes either must call
 * republish() afterwards. The analysis options are shared with the worker and are accessed under
 * their lock once it exists.
 */
#include "zephyne/service/plugin_processor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/tempo_range.h"
#include "onset/gm_drum_map.h"
#include "vst3/beat_time.h"
#include "vst3/host_stem_import.h"
#include "zephyne/domain/plugin_state.h"
#include "zephyne/service/capture_conversion.h"

namespace zephyne {
namespace {

// The host value as a switch or level: 0..1, a non-finite value as 0.
float host_value(double value) noexcept {
  // The check comes first because std::clamp would let a NaN through.
  if (!std::isfinite(value)) return 0.0f;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// The synth's set_rate() has the same limits, so the rate stored here and the rate it renders at
// agree; a rate of 0 becomes 8000.
std::uint32_t clamp_rate(std::uint32_t rate) noexcept {
  return std::clamp<std::uint32_t>(rate, 8000, 384000);
}

// In milliseconds, as the request's duration_ms.
constexpr std::uint16_t kAuditionLength = 140;

}  // namespace

PluginProcessor::PluginProcessor(std::uint32_t sample_rate, JobRunner runner)
    : synth_(clamp_rate(sample_rate)), sample_rate_(clamp_rate(sample_rate)) {
  // Set before the worker is built and handed these options, hence without the lock.
  options_->options.autoSeparate = false;
  transport_.sample_rate = sample_rate_;
  worker_ =
      std::make_unique<PluginWorker>(options_, changes_, schedule_counter_, std::move(runner));
}

// Builds a fresh sequence under a new number from the score and origin as they stand. Without a
// score it is built from an empty note list, which process() treats as muted.
void PluginProcessor::republish() {
  const std::uint64_t number = take_schedule_number(schedule_counter_);
  vst3::PreviewSequence sequence = score_ ? build_schedule_notes(*score_, number, origin_beats_)
                                          : vst3::PreviewSequence::build(number, 0.0, 120.0, {});
  // A schedule the worker published for an outcome installed here is older than this one.
  worker_->schedules().drop_pending();
  schedule_ = std::make_shared<const vst3::PreviewSequence>(std::move(sequence));
  // The player gets a bare pointer, so schedule_ has to keep owning the sequence the player was
  // given.
  player_.set_sequence(schedule_.get());
}

// The capture is armed with the tempo and time signature last stored in transport_, normally those
// of the latest block.
void PluginProcessor::start_capture() {
  error_text_.reset();
  worker_->arm_capture(sample_rate_, transport_.tempo, transport_.numerator,
                       transport_.denominator);
}

void PluginProcessor::discard_capture() {
  worker_->discard_capture();
}

void PluginProcessor::stop_preview_voices() {
  // A clock below zero is brought up to 0; a later position stays where it is, so the preview can
  // go on from there.
  player_.set_preview_clock(std::max(0.0, player_.preview_clock()));
  if (!synth_on_ && !player_.has_content()) synth_.silence();
}

// The path is taken by value because Retranscribe passes *source_, which is overwritten here. It
// is copied into source_ before the last line moves it into the request, and the tempo is kept
// beside it for another run.
void PluginProcessor::submit_stem(std::string path, double tempo) {
  discard_capture();
  busy_text_.reset();
  input_mode_ = 0;
  source_ = path;
  source_is_stem_ = true;
  stem_tempo_ = static_cast<float>(tempo);
  error_text_.reset();
  busy_text_ = std::string(kFullTrackBusyText);
  worker_->submit(HostStemRequest{std::move(path), tempo});
}

void PluginProcessor::set_parameter(std::uint32_t id, double raw) {
  const float value = host_value(raw);
  // Switches turn on from the middle of the range: 0.49 is off, 0.5 is on. The level in case 5
  // uses the value itself.
  const bool on = value >= 0.5f;
  switch (id) {
    case 0:
      // A host that repeats the present mode must not lose a running capture, so this returns
      // before the discard and without raising the change counter.
      if (on == (input_mode_ == 1)) return;
      discard_capture();
      busy_text_.reset();
      input_mode_ = on ? 1 : 0;
      break;
    case 1:
      // The value is compared with the present state: "on" while capturing and "off" while idle do
      // nothing and raise no change.
      if (on && !capturing()) {
        start_capture();
      } else if (!on && capturing()) {
        worker_->stop_capture();
      } else {
        return;
      }
      break;
    case 2:
      midi_out_ = on;
      break;
    case 3:
      synth_on_ = on;
      if (!on && !player_.has_content()) synth_.silence();
      break;
    case 4:
      audio_thru_ = on;
      break;
    case 5:
      synth_level_ = value;
      break;
    default:
      return;
  }
  changed();
}

// Switches read back as exactly 0 or 1, so a value returned here and sent to set_parameter() gives
// the same state again.
double PluginProcessor::parameter_value(std::uint32_t id) const {
  switch (id) {
    case 0:
      return input_mode_ == 1 ? 1.0 : 0.0;
    case 1:
      return capturing() ? 1.0 : 0.0;
    case 2:
      return midi_out_ ? 1.0 : 0.0;
    case 3:
      return synth_on_ ? 1.0 : 0.0;
    case 4:
      return audio_thru_ ? 1.0 : 0.0;
    case 5:
      return synth_level_;
    default:
      return 0.0;
  }
}

void PluginProcessor::set_sample_rate(std::uint32_t rate) {
  sample_rate_ = clamp_rate(rate);
  transport_.sample_rate = sample_rate_;
  // At a different rate the synth renders its whole sample bank again, which allocates, so this is
  // no call to make from process().
  synth_.set_rate(sample_rate_);
}

// The note-offs go to an empty span and the held notes are forgotten, so nothing is sent to the
// host here. With last_player_muted_ false, a muted next block counts as a change and runs the
// release step in process() again.
void PluginProcessor::reset_playback() {
  player_.set_preview_active(false);
  player_.all_notes_off(std::span<vst3::HostMidiEvent>(), 0);
  held_notes_.clear();
  synth_.silence();
  last_player_muted_ = false;
  voices_active_ = false;
}

// Renders one block and returns the number of events written to out_events. The order matters: a
// new schedule is taken before the muted state is judged, the outputs are filled before the synth
// adds to them, and releases are written before the block's own events.
std::size_t PluginProcessor::process(std::span<const float> in_left,
                                     std::span<const float> in_right, std::span<float> out_left,
                                     std::span<float> out_right,
                                     std::span<const vst3::HostMidiEvent> in_events,
                                     const vst3::TransportSnapshot& host,
                                     std::span<vst3::HostMidiEvent> out_events) noexcept {
  // The shorter output sets the block: 512 and 256 samples give 256 frames. An empty block returns
  // before the hand-off is touched, so a waiting schedule stays there for the next one.
  const std::size_t n = std::min(out_left.size(), out_right.size());
  if (n == 0) return 0;
  out_left = out_left.first(n);
  out_right = out_right.first(n);
  vst3::PreviewHandOff& schedules = worker_->schedules();

  if (vst3::SharedPreviewSequence newer = schedules.take()) {
    // The player is moved to the new sequence before the old one is let go. After the swap `newer`
    // holds the old sequence, and retire() is given that reference so that it is not dropped here
    // in the middle of a block.
    player_.set_sequence(newer.get());
    std::swap(schedule_, newer);
    schedules.retire(std::move(newer));
  }
  transport_ = host.sanitized();
  // The host's rate is replaced by the processor's own, the one the synth renders at.
  transport_.sample_rate = sample_rate_;

  // An input shorter than the block counts as no input. The outputs must be overwritten either
  // way, because render() adds its voices to what is already there.
  if (!audio_thru_ || in_left.empty() || in_left.size() < n) {
    std::fill(out_left.begin(), out_left.end(), 0.0f);
    std::fill(out_right.begin(), out_right.end(), 0.0f);
  } else {
    std::copy_n(in_left.begin(), n, out_left.begin());
    // Without a full right channel the left one feeds both sides.
    const std::span<const float> right = in_right.size() >= n ? in_right : in_left;
    std::copy_n(right.begin(), n, out_right.begin());
  }

  const auto frames = static_cast<std::uint32_t>(n);
  // Events beyond kBlockEvents in one block are dropped.
  in_events = in_events.first(std::min(in_events.size(), kBlockEvents));
  bool muted;
  if (capturing()) {
    if (in_left.size() >= n) {
      const auto left = in_left.first(n);
      const auto right = in_right.size() >= n ? in_right.first(n) : std::span<const float>();
      worker_->audio_capture().write_block(left, right, frames, transport_);
    }
    vst3::MidiCapture& midi = worker_->midi_capture();
    // The transport is updated before the events are recorded, and the clock advances by the
    // block's frames only after them, as their offsets count from the block's start.
    midi.update_transport(transport_);
    for (const vst3::HostMidiEvent& e : in_events) {
      midi.record_event(e.note_on, e.channel, e.pitch, e.velocity_7bit(), e.offset, transport_);
    }
    midi.advance(frames, transport_);
    muted = true;
  } else {
    muted = !schedule_ || schedule_->notes.empty();
  }

  std::size_t out_count = 0;
  // Runs once at each switch between the player and the passed-through input. Notes still held at
  // the host are released at offset 0; otherwise they would hang, as their source no longer sends
  // their note-offs.
  if (muted != last_player_muted_) {
    player_.all_notes_off(std::span<vst3::HostMidiEvent>(), 0);
    out_count = held_notes_.release_all(out_events, 0);
    last_player_muted_ = muted;
  }
  // A preview is heard even with the synth switched off, but not while the host is playing.
  const bool previewing = !transport_.playing && player_.has_content();
  std::size_t events = 0;
  const std::span<vst3::HostMidiEvent> list(block_events_);
  if (muted) {
    // With the player muted, the incoming notes take its place, so they reach the synth and the
    // MIDI output.
    events = std::min(in_events.size(), list.size());
    std::copy_n(in_events.begin(), events, list.begin());
  } else {
    events = player_.process(frames, transport_, synth_on_ || midi_out_ || previewing, false, list);
  }
  const std::span<const vst3::HostMidiEvent> block = list.first(events);

  if (synth_on_ || previewing) {
    for (const vst3::HostMidiEvent& e : block) {
      // Note-offs are ignored: each voice plays its sample to the end and then frees itself.
      if (e.note_on) synth_.note_on(e.pitch, e.velocity_7bit());
    }
    synth_.render(out_left, out_right, synth_level_);
    voices_active_ = true;
  } else if (voices_active_) {
    // Voices move on only while they are rendered, so one left active would resume in mid-sample
    // when the synth comes back. The flag limits this to the first block without the synth.
    synth_.silence();
    voices_active_ = false;
  }
  // The block's events are added behind the out_count releases already written.
  return held_notes_.track(midi_out_, block, out_events, out_count);
}

// Installs the finished jobs in the order the worker returns them. A failure replaces the error
// text and leaves the present score, origin and status alone.
void PluginProcessor::drain_results() {
  for (JobOutcome& outcome : worker_->take_outcomes()) {
    busy_text_.reset();
    if (auto* failure = std::get_if<JobFailure>(&outcome)) {
      error_text_ = std::move(failure->error);
    } else {
      auto& success = std::get<JobSuccess>(outcome);
      // A score no export could write would be saved but never restored.
      if (auto refused = score_length_refusal(success.score)) {
        error_text_ = std::move(*refused);
        changed();
        continue;
      }
      score_ = std::move(success.score);
      // std::max returns its first argument unless the second is greater, so a NaN origin also
      // becomes 0.0.
      origin_beats_ = std::max(0.0, success.origin_beats);
      ++takes_;
      error_text_.reset();
      status_ = std::move(success.status);
      republish();
    }
    changed();
  }
  // This also clears the text when a job ended without leaving an outcome.
  if (!worker_->busy()) busy_text_.reset();
}

// More than a getter: it installs waiting outcomes first, so the score, status and change counter
// it returns belong together.
EngineSnapshot PluginProcessor::snapshot() {
  drain_results();
  EngineSnapshot s;
  // Default options are shown if the lock reports that the copy was not made.
  if (!options_->lock.with_lock([&] { s.options = options_->options; })) s.options = {};
  s.status = status_;
  s.score = score_;
  if (worker_->busy()) {
    s.busy_text = busy_text_.value_or(std::string(kWorkerBusyText));
    s.progress = worker_->progress().snapshot();
  }
  s.error_text = error_text_;
  s.change_counter = change_counter();
  s.captured_seconds = worker_->audio_capture().captured_seconds();
  s.capture_level = worker_->audio_capture().peak();
  s.captured_notes = worker_->midi_capture().note_on_count();
  s.origin_beats = origin_beats_;
  s.takes = takes_;
  s.tempo = transport_.tempo;
  // The preview clock counts beats, and the score's own tempo turns them into time: 4 beats at 120
  // BPM are 2000 ms. SeekPreview picks its tempo by the same rule, so a position sent back lands
  // where it was read.
  const double tempo = score_ ? score_->effective_tempo() : transport_.tempo;
  s.playhead_ms = vst3::beats_to_ms(player_.preview_clock(), tempo);
  s.synth_level = synth_level_;
  if (score_) s.time_signature = score_->timeSignature;
  s.sample_rate = sample_rate_;
  s.input_mode = input_mode_;
  s.capturing = capturing();
  s.midi_out = midi_out_;
  s.synth_on = synth_on_;
  s.audio_thru = audio_thru_;
  s.preview_playing = player_.preview_active();
  s.host_following = transport_.playing;
  s.has_source = source_.has_value();
  return s;
}

// The editor's commands, one step each; a step returns whether the editor must see a
// change.

bool PluginProcessor::on_command(command::SetInputMode& c) {
  set_parameter(0, c.midi ? 1.0 : 0.0);  // raises the counter itself when the mode moves
  return false;
}

bool PluginProcessor::on_command(command::StartCapture&) {
  start_capture();
  return true;
}

bool PluginProcessor::on_command(command::StopCapture&) {
  return worker_->stop_capture();
}

bool PluginProcessor::on_command(command::DiscardCapture&) {
  // With no capture running, the busy text may belong to a job, so it is left alone.
  if (!capturing()) return false;
  discard_capture();
  busy_text_.reset();
  return true;
}

bool PluginProcessor::on_command(command::CancelJob&) {
  worker_->cancel();
  // Busy is cleared at once, so the next snapshot need not wait for the worker to wind down.
  worker_->set_busy(false);
  busy_text_.reset();
  return true;
}

bool PluginProcessor::on_command(command::Retranscribe&) {
  if (!source_) return false;
  submit_stem(*source_, stem_tempo_);
  return true;
}

bool PluginProcessor::on_command(command::SetMidiOut& c) {
  midi_out_ = c.on;
  return true;
}

bool PluginProcessor::on_command(command::SetSynth& c) {
  synth_on_ = c.on;
  if (!c.on && !player_.has_content()) synth_.silence();
  return true;
}

bool PluginProcessor::on_command(command::SetAudioThru& c) {
  audio_thru_ = c.on;
  return true;
}

bool PluginProcessor::on_command(command::SetSynthLevel& c) {
  // A non-finite level becomes 0, the same rule host_value() applies to the parameter.
  synth_level_ = std::isfinite(c.value) ? std::clamp(c.value, 0.0f, 1.0f) : 0.0f;
  return true;
}

bool PluginProcessor::on_command(command::ResetOrigin&) {
  // The score stays; only its place against the host's beats changes, which is why the schedule is
  // rebuilt.
  origin_beats_ = 0.0;
  republish();
  return true;
}

bool PluginProcessor::on_command(command::TogglePreview&) {
  // While the host plays, the toggle can only turn the preview off.
  player_.set_preview_active(transport_.playing ? false : !player_.preview_active());
  if (!player_.preview_active()) stop_preview_voices();
  return true;
}

bool PluginProcessor::on_command(command::StopPreview&) {
  player_.set_preview_active(false);
  stop_preview_voices();
  return true;
}

bool PluginProcessor::on_command(command::SeekPreview& c) {
  const double tempo = score_ ? score_->effective_tempo() : transport_.tempo;
  // For example, 1000 ms at 120 BPM is beat 2. A non-finite result leaves the clock where it is,
  // and a negative one goes to 0.
  const double beats = vst3::ms_to_beats(static_cast<double>(c.ms), tempo).beats;
  if (std::isfinite(beats)) player_.set_preview_clock(std::max(beats, 0.0));
  return true;
}

bool PluginProcessor::on_command(command::ReplaceScore& c) {
  // Normalized before the length check, so the score that is judged is the one that would be kept.
  // The origin is not touched: an edited score keeps its place on the host's beats.
  c.score.normalize();
  // An edit that takes the score past what its exports write (a hit moved days away)
  // is refused: the editor gets the kept score back.
  if (auto refused = score_length_refusal(c.score))
    error_text_ = std::move(*refused);
  else
    score_ = std::move(c.score);
  republish();
  return true;
}

bool PluginProcessor::on_command(command::ClearScore&) {
  score_.reset();
  // The origin belongs to the score that is removed, so it goes back to 0 with it.
  origin_beats_ = 0.0;
  republish();
  return true;
}

bool PluginProcessor::on_command(command::AuditionHit& c) {
  // With the queue full the hit is dropped rather than made to wait.
  if (player_.audition().queued() >= kAuditionQueue) return false;
  vst3::AuditionRequest request;
  request.duration_ms = kAuditionLength;
  request.channel = onset::kGmDrumChannel;
  request.pitch = onset::gm_note(c.piece, c.articulation);
  // The lower bound is 1 because a MIDI note-on with velocity 0 means note-off; 0 becomes 1 and
  // 200 becomes 127.
  request.velocity = std::clamp<std::uint8_t>(c.velocity, 1, 127);
  player_.audition().queue(request);
  return false;  // an audition changes nothing the editor shows
}

bool PluginProcessor::on_command(command::SetOptions& c) {
  options_->lock.with_lock([&] { options_->options = c.options; });
  return true;
}

bool PluginProcessor::on_command(command::DismissError&) {
  error_text_.reset();
  return true;
}

// Waiting outcomes are installed before the command runs. Otherwise a finished job could overwrite
// the edit or the clearing that the command has just made.
void PluginProcessor::apply(EngineCommand command) {
  drain_results();
  if (std::visit([&](auto& c) { return on_command(c); }, command)) changed();
}

std::vector<std::uint8_t> PluginProcessor::save_state() {
  PluginStateWire wire;
  options_->lock.with_lock([&] { wire.analysisOptions = options_->options; });
  wire.inputMode = input_mode_ == 1 ? InputMode::midi : InputMode::audio;
  wire.midiOutEnabled = midi_out_;
  wire.synthEnabled = synth_on_;
  wire.audioThruEnabled = audio_thru_;
  wire.synthLevel = synth_level_;
  wire.originBeats = origin_beats_;
  wire.score = score_;
  auto bytes = encode_plugin_state(wire);
  // A state that cannot be encoded comes back as an empty vector, without an error text.
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// The bytes may hold a host stem import or a saved plugin state, and the import is tried first. An
// import starts a job and returns at once, leaving the other settings as they are; its score
// arrives later through drain_results().
std::expected<void, std::string> PluginProcessor::restore_state(
    std::span<const std::uint8_t> bytes) {
  auto stem = vst3::decode_host_stem_import(bytes);
  if (!stem) return std::unexpected(vst3::error_text(stem.error()));
  if (*stem) {
    const std::optional<float>& tempo = (*stem)->tempo_bpm;
    // A missing or out-of-range tempo leaves transport_.tempo as it was, and the stem is then
    // submitted with that one.
    if (tempo && base::kHostTempoRange.holds(*tempo)) {
      transport_.tempo = *tempo;
    }
    submit_stem(std::move((*stem)->audio_path), transport_.tempo);
    changed();
    return {};
  }
  auto wire = decode_plugin_state(bytes);
  // Decoding finishes before any member changes, so a refused state leaves the present one as it
  // was.
  if (!wire) return std::unexpected(vst3::error_text(wire.error()));
  discard_capture();
  busy_text_.reset();
  input_mode_ = wire->inputMode == InputMode::midi ? 1 : 0;
  midi_out_ = wire->midiOutEnabled;
  synth_on_ = wire->synthEnabled;
  audio_thru_ = wire->audioThruEnabled;
  synth_level_ = wire->synthLevel;
  origin_beats_ = wire->originBeats;
  options_->lock.with_lock([&] { options_->options = wire->analysisOptions; });
  score_ = std::move(wire->score);
  // This has to follow both the origin and the score, since the schedule is built from the two.
  republish();
  error_text_.reset();
  status_ = score_ ? "Restored " + std::string(score_->title) + " (" +
                         std::to_string(score_->events.size()) + " hits)"
                   : std::string(kReadyText);
  changed();
  return {};
}

}  // namespace zephyne
