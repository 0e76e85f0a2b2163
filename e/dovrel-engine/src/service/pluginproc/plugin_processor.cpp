/*
 * Runs the plug-in: the block callback passes, captures or plays audio and MIDI, while commands,
 * parameters and saved state change the session. Conversions go to the worker and come back in two
 * ways: the callback picks up the new preview sequence itself, and poll_worker takes over the
 * project, its origin and the texts. Changes to the project or its origin are followed by
 * publish_preview, so that the player matches the project. Status snapshots are built from the
 * same fields, with a generation number that tells a caller whether its copy of the project is
 * old.
 */
#include "dovrel/service/plugin_processor.h"

#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "base/tempo_range.h"
#include "vst3/host_stem_import.h"

namespace dovrel {
namespace {

using base::Overloaded;

// Infinite values and NaN count as 0, and others are held to 0 to 1, so 1.7 becomes 1.
float sanitized(double value) {
  if (!std::isfinite(value)) return 0.0f;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::uint32_t clamp_rate(std::uint32_t rate) {
  return std::clamp<std::uint32_t>(rate, 8000, 384000);
}

}  // namespace

PluginProcessor::PluginProcessor(std::uint32_t sample_rate, WorkerConversions conversions)
    : sample_rate_(clamp_rate(sample_rate)) {
  transport_.sample_rate = sample_rate_;
  voices_.sample_rate = static_cast<float>(sample_rate_);
  // Stored before the worker is spawned, which gets pointers to these three shared values and
  // reads them whenever it runs a job.
  split_shared_.store(project_.split);
  worker_ = EngineWorker::spawn(
      changes_, {&split_shared_, &sensitivity_shared_, &preview_revision_}, std::move(conversions));
}

// After the largest value the count goes on at 1, so stepping never gives 0.
void PluginProcessor::advance_generation() noexcept {
  generation_ = generation_ == UINT64_MAX ? 1 : generation_ + 1;
}

// Rebuilds the player's sequence from project_ and origin_beats_, so both must be set before the
// call. An empty project still gives a sequence with a new revision, without notes and at 120 BPM,
// which replaces the old notes.
void PluginProcessor::publish_preview() {
  const std::uint64_t revision = preview_revision_.fetch_add(1, std::memory_order_acq_rel) + 1;
  vst3::PreviewSequence sequence;
  if (!project_.notes.empty()) {
    sequence = project_.preview_sequence(revision, origin_beats_);
  } else {
    sequence.revision = revision;
    sequence.tempo = 120.0;
  }
  auto shared = std::make_shared<const vst3::PreviewSequence>(std::move(sequence));
  // The player gets a plain pointer and sequence_ does the owning. It is switched over first
  // because the assignment below may free the sequence it was using.
  player_.set_sequence(shared.get());
  sequence_ = std::move(shared);
}

void PluginProcessor::set_input_mode(InputMode mode) {
  // Choosing the current mode again must not abort a running take.
  if (mode == input_mode_) return;
  abort_capture();
  input_mode_ = mode;
  changed();
}

// Voices keep sounding after the synth is turned off if the player still has content, because
// process_block renders them for either reason. Callers report the change themselves.
void PluginProcessor::set_synth(bool on) {
  synth_ = on;
  if (!on && !player_.has_content()) voices_.silence();
}

void PluginProcessor::start_capture() {
  notice_.reset();
  // Uses the tempo and meter of the transport as last set, normally by the latest block.
  worker_->start_take(sample_rate_, transport_.tempo, transport_.numerator, transport_.denominator);
}

void PluginProcessor::abort_capture() {
  worker_->abort_take();
  busy_text_.reset();
}

void PluginProcessor::finish_capture() {
  if (capturing()) worker_->finish_take();
}

// Switches turn on at 0.5. Ids 0 and 1 return early because set_input_mode and the worker report
// their own changes, and an unknown id changes nothing.
void PluginProcessor::set_parameter(std::uint32_t id, double raw) {
  const float value = sanitized(raw);
  switch (id) {
    case 0:
      set_input_mode(value >= 0.5f ? InputMode::Midi : InputMode::Audio);
      return;
    case 1:
      // Acts only on a change of state, so a host that repeats 1.0 during a take does not restart
      // it.
      if (value >= 0.5f && !capturing()) start_capture();
      if (value < 0.5f && capturing()) finish_capture();
      return;
    case 2:
      midi_out_ = value >= 0.5f;
      break;
    case 3:
      set_synth(value >= 0.5f);
      break;
    case 4:
      audio_thru_ = value >= 0.5f;
      break;
    case 5:
      synth_level_ = value;
      break;
    default:
      return;
  }
  changed();
}

double PluginProcessor::get_parameter(std::uint32_t id) const {
  switch (id) {
    case 0:
      return input_mode_ == InputMode::Midi ? 1.0 : 0.0;
    case 1:
      return capturing() ? 1.0 : 0.0;
    case 2:
      return midi_out_ ? 1.0 : 0.0;
    case 3:
      return synth_ ? 1.0 : 0.0;
    case 4:
      return audio_thru_ ? 1.0 : 0.0;
    case 5:
      return synth_level_;
    default:
      return 0.0;
  }
}

void PluginProcessor::setup_processing(std::uint32_t sample_rate) {
  sample_rate_ = clamp_rate(sample_rate);
  voices_.sample_rate = static_cast<float>(sample_rate_);
  // Voices started at the old rate are cut instead of going on at the new one.
  voices_.silence();
}

void PluginProcessor::reset_playback() {
  std::array<vst3::HostMidiEvent, 1> discard{};
  // The empty span gives the player no room for note-offs: its notes are reset, but nothing is
  // sent out. active_notes_ is likewise cleared, not released.
  player_.all_notes_off(std::span(discard).first(0), 0);
  active_notes_.clear();
  thru_mode_ = false;
  voices_.silence();
}

// Handles one block in a fixed order: take over a new preview, update the transport, write the dry
// signal, capture, collect the block's events, render the voices and track the MIDI output.
// Returns the number of events written to out_events. Uneven output channels are cut to the
// shorter one, and a block without frames does nothing at all.
std::size_t PluginProcessor::process_block(std::span<const float> in_left,
                                           std::span<const float> in_right,
                                           std::span<float> out_left, std::span<float> out_right,
                                           std::span<const vst3::HostMidiEvent> in_events,
                                           const vst3::TransportSnapshot& host,
                                           std::span<vst3::HostMidiEvent> out_events) noexcept {
  const std::size_t frames = std::min(out_left.size(), out_right.size());
  if (frames == 0) return 0;
  out_left = out_left.first(frames);
  out_right = out_right.first(frames);
  WorkerShared& shared = worker_->shared();

  // After the swap newer holds the old sequence. Retiring it leaves the freeing to free_retired,
  // which the worker's threads and drain_results call, so this callback does not release the
  // memory itself.
  if (SharedPreview newer = shared.preview.take()) {
    player_.set_sequence(newer.get());
    std::swap(sequence_, newer);
    shared.preview.retire(std::move(newer));
  }
  transport_ = host.sanitized();
  // A host that jumps while stopped moves the editor's playhead; playback
  // takes the playhead over again.
  if (transport_.playing) {
    pending_seek_.reset();
  } else if (transport_.position_valid && last_host_position_ &&
             std::abs(transport_.position - *last_host_position_) > 0.0001) {
    // The host's position counts from its own start, the preview's from origin_beats_. With an
    // origin of 4, a jump to 12 seeks to beat 8, and a jump to 2 gives 0.
    pending_seek_ = std::max(0.0, transport_.position - origin_beats_);
  }
  if (transport_.position_valid) {
    last_host_position_ = transport_.position;
  } else {
    // Forgetting the position keeps the next valid one from being taken for a jump.
    last_host_position_.reset();
  }
  voices_.sample_rate = static_cast<float>(transport_.sample_rate);

  const bool has_input = !in_left.empty();
  // Each branch fills both outputs, so no old buffer content is left in them. A missing or short
  // right channel is replaced by the left one.
  if (!has_input || !audio_thru_ || in_left.size() < frames) {
    std::fill(out_left.begin(), out_left.end(), 0.0f);
    std::fill(out_right.begin(), out_right.end(), 0.0f);
  } else if (in_right.size() >= frames) {
    std::copy_n(in_left.begin(), frames, out_left.begin());
    std::copy_n(in_right.begin(), frames, out_right.begin());
  } else {
    std::copy_n(in_left.begin(), frames, out_left.begin());
    std::copy_n(in_left.begin(), frames, out_right.begin());
  }

  const auto block = static_cast<std::uint32_t>(frames);
  in_events = in_events.first(std::min(in_events.size(), kMaxBlockEvents));
  bool thru;
  if (shared.capturing.load(std::memory_order_acquire)) {
    // A block without enough left input skips the audio capture, but its MIDI is still recorded
    // below.
    if (in_left.size() >= frames) {
      const auto left = in_left.first(frames);
      const auto right = in_right.size() >= frames ? in_right.first(frames) : left;
      shared.audio_capture.write_block(left, right, block, transport_);
    }
    shared.midi_capture.update_transport(transport_);
    for (const vst3::HostMidiEvent& e : in_events) {
      shared.midi_capture.record_event(e.note_on, e.channel, e.pitch, e.velocity_7bit(), e.offset,
                                       transport_);
    }
    // The capture moves on by the block only after the events are recorded, as their offsets count
    // from the block's start.
    shared.midi_capture.advance(block, transport_);
    thru = true;
  } else {
    // With no notes to play, incoming MIDI goes straight through, as it does during a take.
    thru = !sequence_ || sequence_->notes.empty();
  }

  std::size_t out_count = 0;
  std::size_t events = 0;
  const std::span<vst3::HostMidiEvent> scratch(block_events_);
  // On a switch between playing through and playing the sequence, the notes still held from the
  // old mode are released at offset 0. Otherwise their note-offs would never come, since the
  // source that started them is no longer read. The releases go both to the voices through scratch
  // and to the host through out_events.
  if (thru != thru_mode_) {
    events = player_.all_notes_off(scratch, 0);
    out_count = active_notes_.release_all(out_events, 0);
    thru_mode_ = thru;
  }
  if (thru) {
    for (const vst3::HostMidiEvent& e : in_events) {
      // Releases from a mode switch may already fill part of scratch; events that no longer fit
      // are left out.
      if (events < scratch.size()) scratch[events++] = e;
    }
  } else {
    const bool wanted = synth_ || midi_out_ || player_.has_content();
    events += player_.process(block, transport_, wanted, false, scratch.subspan(events));
    // Kept for status, which shows this position while the preview runs.
    if (player_.preview_active()) preview_heard_ = player_.status().playhead;
  }
  const std::span<const vst3::HostMidiEvent> block_events = scratch.first(events);

  if (player_.has_content() || synth_) {
    for (const vst3::HostMidiEvent& e : block_events) {
      if (e.note_on) {
        voices_.note_on(e.pitch, e.velocity_7bit());
      } else {
        // A note-off releases each active voice of that pitch, whatever channel it came from.
        for (PreviewVoice& v : voices_.voices) {
          if (v.active && v.note == e.pitch) v.releasing = true;
        }
      }
    }
    voices_.render(out_left, out_right, synth_level_);
  } else {
    voices_.silence();
  }
  // Called even with MIDI out off, since it gets the switch as an argument. out_count tells it how
  // many releases already stand at the front of out_events.
  return active_notes_.track(midi_out_, block_events, out_events, out_count);
}

// If encoding fails the host gets an empty vector. The split is written next to the project as
// well, and restore_state goes by that separate value.
std::vector<std::uint8_t> PluginProcessor::serialize_state() {
  PluginStateWire wire;
  wire.input_mode = input_mode_;
  wire.midi_out_enabled = midi_out_;
  wire.synth_enabled = synth_;
  wire.audio_thru_enabled = audio_thru_;
  wire.synth_level = synth_level_;
  wire.origin_beats = origin_beats_;
  wire.sensitivity = sensitivity_;
  wire.split = project_.split;
  wire.project = project_;
  wire.preview_patch = static_cast<std::uint8_t>(voices_.patch);
  auto bytes =
      encode_plugin_state(vst3::kKeyboardTranscriptionStateMagic, kDovrelStateVersion, wire);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Accepts two kinds of data: a host stem import, which starts a transcription job, and a saved
// plug-in state. The stem decoder has three outcomes: an error, an empty value meaning the bytes
// are something else, or a stem.
std::expected<void, std::string> PluginProcessor::restore_state(
    std::span<const std::uint8_t> bytes) {
  auto stem = vst3::decode_host_stem_import(bytes);
  if (!stem) return std::unexpected(vst3::error_text(stem.error()));
  if (*stem) {
    const auto& tempo = (*stem)->tempo_bpm;
    // A missing or out-of-range tempo leaves the transport's own tempo in use for the job.
    if (tempo && base::kHostTempoRange.holds(*tempo)) {
      transport_.tempo = *tempo;
    }
    import_stem((*stem)->audio_path, static_cast<float>(transport_.tempo));
    return {};
  }
  auto wire = decode_plugin_state(bytes);
  if (!wire) return std::unexpected(vst3::error_text(wire.error()));
  // A crafted host project may hold bad notes: refuse it like a JSON error.
  if (auto valid = wire->project.validate(); !valid) {
    return std::unexpected(std::string(error_text(valid.error())));
  }
  // All checks on a saved state come before this point, so a refused one leaves the session and a
  // running take as they were.
  abort_capture();
  input_mode_ = wire->input_mode;
  midi_out_ = wire->midi_out_enabled;
  synth_ = wire->synth_enabled;
  audio_thru_ = wire->audio_thru_enabled;
  synth_level_ = wire->synth_level;
  origin_beats_ = wire->origin_beats;
  sensitivity_ = wire->sensitivity;
  sensitivity_shared_.store(sensitivity_);
  voices_.patch = preview_patch_from(wire->preview_patch);
  project_ = std::move(wire->project);
  project_.split = wire->split;
  split_shared_.store(project_.split);
  advance_generation();
  // Comes after the project and the origin are in place, because the sequence is built from both.
  publish_preview();
  notice_.reset();
  status_text_ = project_.notes.empty() ? std::string(kReadyText)
                                        : "Restored " + project_.title + " (" +
                                              std::to_string(project_.notes.size()) + " notes)";
  changed();
  return {};
}

// Takes over finished results and returns whether the worker is still busy. A notice leaves the
// project untouched; a transcription replaces it along with its origin and status.
bool PluginProcessor::poll_worker() {
  for (WorkerResult& r : worker_->drain_results()) {
    busy_text_.reset();
    if (auto* notice = std::get_if<WorkerResult::Notice>(&r.value)) {
      notice_ = std::move(notice->text);
    } else {
      auto& done = std::get<WorkerResult::Transcribed>(r.value);
      project_ = std::move(done.project);
      split_shared_.store(project_.split);
      origin_beats_ = std::max(0.0, done.origin_beats);
      advance_generation();
      // Audio in which nothing was found is said where the editor shows notices.
      notice_.reset();
      // Compared and copied before the next line moves the text away.
      if (done.status == kNoKeyboardNotesText) notice_ = done.status;
      status_text_ = std::move(done.status);
      // The worker's own preview may already be playing. This one gets a new revision and uses the
      // origin just limited to 0 or more.
      publish_preview();
    }
    changed();
  }
  const bool busy = worker_->busy();
  if (!busy) busy_text_.reset();
  return busy;
}

// The project is copied only if the caller's generation differs from the current one, which keeps
// frequent calls cheap. The other fields are filled in on every call, apart from the busy and
// playhead ones, which depend on the state.
ProcessorStatus PluginProcessor::status(std::uint64_t known_generation) {
  ProcessorStatus s;
  if (known_generation != generation_) {
    s.project = project_;
    s.has_project = true;
  }
  s.status_text = status_text_;
  WorkerShared& shared = worker_->shared();
  if (worker_->busy()) {
    s.busy_text = busy_text_.value_or("Transcribing single keyboard audio…");
    s.progress = shared.progress.snapshot();
  }
  s.captured_seconds = shared.audio_capture.captured_seconds();
  s.captured_frames = shared.audio_capture.written();
  s.captured_note_ons = shared.midi_capture.note_on_count();
  s.tempo = transport_.tempo;
  // The playhead is set only while the host is stopped. A running preview shows the position last
  // heard, a stopped one a pending seek, and without either the preview clock counts. With 480
  // ticks to a beat, 2.5 beats give 1200.
  if (!transport_.playing) {
    double beats = player_.preview_clock();
    if (player_.preview_active()) {
      beats = preview_heard_.value_or(beats);
    } else if (pending_seek_) {
      beats = *pending_seek_;
    }
    s.playhead_ticks =
        static_cast<std::uint64_t>(std::llround(std::max(0.0, beats) * project_.clock.ppq()));
  }
  s.input_peak = shared.audio_capture.peak();
  s.numerator = transport_.numerator;
  s.denominator = transport_.denominator;
  s.sample_rate = sample_rate_;
  s.host_playing = transport_.playing;
  s.preview_playing = player_.preview_active();
  s.notice = notice_;
  s.change_counter = change_counter();
  s.generation = generation_;
  s.origin_beats = origin_beats_;
  s.synth_level = synth_level_;
  s.sensitivity = sensitivity_;
  s.input_mode = input_mode_;
  s.preview_patch = voices_.patch;
  s.capturing = capturing();
  s.midi_out = midi_out_;
  s.synth = synth_;
  s.audio_thru = audio_thru_;
  s.has_source = source_.has_value();
  return s;
}

// Common path for jobs from a file. abort_capture has to come before busy_text_ is set, because it
// clears that text, and it also keeps a running take from being left open beside the job.
void PluginProcessor::start_job(InputMode mode, std::string busy, WorkerJob job,
                                RememberedSource source) {
  abort_capture();
  notice_.reset();
  source_ = std::move(source);
  input_mode_ = mode;
  busy_text_ = std::move(busy);
  worker_->submit(std::move(job));
  changed();
}

void PluginProcessor::transcribe_audio_file(const std::filesystem::path& path) {
  WorkerJob job;
  job.kind = WorkerJob::Kind::AudioFile;
  job.path = path;
  // The 120 only fills the tempo field: retranscribe passes a remembered tempo on for host stems
  // alone.
  start_job(InputMode::Audio, "Transcribing keyboard audio file…", std::move(job),
            {path, RememberedSource::Kind::AudioFile, 120.0f});
}

void PluginProcessor::import_midi_file(const std::filesystem::path& path) {
  WorkerJob job;
  job.kind = WorkerJob::Kind::MidiFile;
  job.path = path;
  start_job(InputMode::Midi, "Importing MIDI keyboard file…", std::move(job),
            {path, RememberedSource::Kind::MidiFile, 120.0f});
}

void PluginProcessor::import_stem(const std::filesystem::path& path, float tempo) {
  WorkerJob job;
  job.kind = WorkerJob::Kind::HostStem;
  job.path = path;
  job.tempo = tempo;
  start_job(InputMode::Audio, "Transcribing full keyboard track…", std::move(job),
            {path, RememberedSource::Kind::HostStem, tempo});
}

// Runs the source it was last given again. [ui thread]
void PluginProcessor::retranscribe() {
  if (!source_) return;
  // A copy, because start_job overwrites source_ while the path is still being passed down.
  const RememberedSource s = *source_;
  switch (s.kind) {
    case RememberedSource::Kind::MidiFile:
      import_midi_file(s.path);
      break;
    case RememberedSource::Kind::HostStem:
      import_stem(s.path, s.tempo);
      break;
    case RememberedSource::Kind::AudioFile:
      transcribe_audio_file(s.path);
      break;
  }
}

// The preview starts or stops; it never starts while the host plays. [ui thread]
void PluginProcessor::toggle_playback() {
  const bool playing = player_.preview_active();
  // While the host plays this yields false, so a toggle can only stop the preview then.
  player_.set_preview_active(transport_.playing ? false : !playing);
  // Started, the preview plays from its clock; paused, the playhead stands where it
  // stopped, not at a seek asked for while it played.
  pending_seek_.reset();
  preview_heard_.reset();
  player_.set_preview_clock(std::max(0.0, player_.preview_clock()));
  if (!player_.preview_active() && !synth_ && !player_.has_content()) voices_.silence();
  changed();
}

// [ui thread]
void PluginProcessor::stop_playback() {
  // Stops in place: the clock is kept, and only a negative one is raised to 0.
  player_.set_preview_active(false);
  pending_seek_.reset();
  preview_heard_.reset();
  player_.set_preview_clock(std::max(0.0, player_.preview_clock()));
  if (!synth_) voices_.silence();
  changed();
}

// Moves the preview clock to the command's tick, never before the start. [ui thread]
void PluginProcessor::seek(const command::Seek& c) {
  // At 480 ticks to a beat, tick 960 is beat 2. A result that is not finite moves nothing.
  const double beats = static_cast<double>(c.ticks) / project_.clock.ppq();
  if (std::isfinite(beats)) {
    player_.set_preview_clock(std::max(beats, 0.0));
    // Set along with the clock because status prefers a pending seek. The heard position is
    // dropped, or a running preview would go on showing the old place until the next block.
    pending_seek_ = std::max(beats, 0.0);
    preview_heard_.reset();
  }
  changed();
}

// [ui thread]
void PluginProcessor::replace_project(command::ReplaceProject& c) {
  // Normalized first, so the split, the project and the preview all come from the tidied version.
  // The origin stays as it was, unlike in new_project.
  c.project.normalize();
  split_shared_.store(c.project.split);
  project_ = std::move(c.project);
  advance_generation();
  publish_preview();
  changed();
}

// An empty session that keeps the keyboard split. [ui thread]
void PluginProcessor::new_project() {
  // Saved because the assignment below replaces the whole project. The shared split needs no
  // store, as its value does not change.
  const std::uint8_t split = project_.split;
  project_ = Project(std::string(kSessionTitle));
  project_.split = split;
  advance_generation();
  // Reset before publishing, since the new sequence is built with the origin.
  origin_beats_ = 0.0;
  publish_preview();
  changed();
}

// Half a second of the note, its pitch and velocity kept in MIDI range. [ui thread]
void PluginProcessor::audition_note(const command::AuditionNote& c) {
  vst3::AuditionRequest request;
  request.pitch = std::min<std::uint8_t>(c.pitch, 127);
  // At least 1, because MIDI reads a note-on with velocity 0 as a note-off.
  request.velocity = std::clamp<std::uint8_t>(c.velocity, 1, 127);
  request.duration_ms = 500;
  player_.audition().queue(request);
}

void PluginProcessor::handle_command(ProcessorCommand cmd) {
  // Waiting results are taken in first, so the command works on the newest project. Otherwise a
  // finished transcription could overwrite an edit made by this very command at the next poll.
  poll_worker();
  std::visit(Overloaded{
                 [&](command::SetInputMode& c) { set_input_mode(c.mode); },
                 [&](command::StartCapture&) { start_capture(); },
                 [&](command::FinishCapture&) { finish_capture(); },
                 [&](command::AbortCapture&) { abort_capture(); },
                 [&](command::CancelJob&) {
                   worker_->cancel();
                   // Cleared at once, as a cancelled job sends no result that would clear it.
                   busy_text_.reset();
                   changed();
                 },
                 [&](command::Retranscribe&) { retranscribe(); },
                 [&](command::OpenAudioFile& c) { transcribe_audio_file(c.path); },
                 [&](command::OpenMidiFile& c) { import_midi_file(c.path); },
                 [&](command::SetMidiOut& c) {
                   midi_out_ = c.on;
                   changed();
                 },
                 [&](command::SetSynth& c) {
                   set_synth(c.on);
                   changed();
                 },
                 [&](command::SetAudioThru& c) {
                   audio_thru_ = c.on;
                   changed();
                 },
                 [&](command::SetSynthLevel& c) {
                   synth_level_ = std::isfinite(c.value) ? std::clamp(c.value, 0.0f, 1.0f) : 0.0f;
                   changed();
                 },
                 [&](command::SetSensitivity& c) {
                   // The same limits as in the worker's run_one, so the value shown is the one a
                   // job uses.
                   sensitivity_ = std::isfinite(c.value) ? std::clamp(c.value, 0.1f, 0.95f) : 0.1f;
                   sensitivity_shared_.store(sensitivity_);
                   changed();
                 },
                 [&](command::ResetOrigin&) {
                   origin_beats_ = 0.0;
                   // The origin is part of the sequence, so changing it calls for a new one.
                   publish_preview();
                   changed();
                 },
                 [&](command::TogglePlayback&) { toggle_playback(); },
                 [&](command::StopPlayback&) { stop_playback(); },
                 [&](command::Seek& c) { seek(c); },
                 [&](command::ReplaceProject& c) { replace_project(c); },
                 [&](command::NewProject&) { new_project(); },
                 [&](command::AuditionNote& c) { audition_note(c); },
                 [&](command::DismissNotice&) {
                   notice_.reset();
                   changed();
                 },
                 [&](command::SetPreviewPatch& c) {
                   voices_.patch = preview_patch_from(c.patch);
                   changed();
                 },
             },
             cmd);
}

}  // namespace dovrel
