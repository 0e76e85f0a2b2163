/*
 * Carries out the UI's commands on the engine's state and takes in what the worker sends back.
 * Each command first drains the worker's messages, then changes members, queues a job or publishes
 * new player content. File jobs share queue_file_job, which also remembers the job so that it can
 * be run again. Score changes go through install_score and then publish_score, which reads the
 * score and the origin, so both must be set before it.
 */
#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "brisquel/domain/score_rules.h"
#include "brisquel/service/pluginproc/melody_engine.h"

namespace brisquel {
namespace {

using base::Overloaded;

constexpr std::string_view kMidiImportText = "Importing MIDI melody file…";
constexpr std::string_view kAudioFileText = "Transcribing melody file…";
constexpr std::string_view kFullTrackText = "Transcribing full melody track…";

}  // namespace

void MelodyEngine::install_score(std::optional<SingleTrackScore> score) {
  // The revision moves with each installation, even when the score is cleared or equal to the last
  // one.
  score_ = std::move(score);
  score_revision_ = next_revision(score_revision_);
}

void MelodyEngine::queue_file_job(TranscriptionJob job, const LastJob& last,
                                  std::string_view text) {
  // A running capture is dropped first, since the input mode below may change under it.
  worker_->cancel_capture();
  job_text_.reset();
  input_mode_ = last.is_midi_import ? InputMode::MidiInput : InputMode::AudioInput;
  last_job_ = last;
  notice_.reset();
  // The text is set before the job is submitted; take_messages removes it with the next message or
  // once the worker is no longer busy.
  job_text_ = text;
  worker_->submit_job(std::move(job));
  bump();
}

void MelodyEngine::queue_audio_file(const std::filesystem::path& path) {
  // The 120 only fills the field: has_tempo is false, so a rerun does not read it.
  queue_file_job(TranscriptionJob{{}, AudioFileJob{path}}, LastJob{path, false, false, 120.0f},
                 kAudioFileText);
}

void MelodyEngine::queue_midi_import(const std::filesystem::path& path) {
  queue_file_job(TranscriptionJob{{}, MidiFileJob{path}}, LastJob{path, true, false, 120.0f},
                 kMidiImportText);
}

void MelodyEngine::queue_full_track(const std::filesystem::path& path, std::optional<float> tempo) {
  // The tempo is settled now and stored in LastJob, so a rerun uses the same value even if the
  // host's tempo has changed since.
  const float t = tempo ? *tempo : static_cast<float>(transport_.tempo);
  queue_file_job(TranscriptionJob{{}, FullTrackJob{t, path}}, LastJob{path, false, true, t},
                 kFullTrackText);
}

void MelodyEngine::apply_result(ResultMessage& m) {
  if (m.title) title_ = std::move(*m.title);
  // NaN needs its own test, because std::max(NaN, 0.0) returns the NaN. An origin of -2 becomes 0.
  origin_beats_ = std::isnan(m.origin_beats) ? 0.0 : std::max(m.origin_beats, 0.0);
  install_score(std::move(m.score));
  notice_.reset();
  status_ = std::move(m.status);
  // Comes after the score and origin are in place, because the player content is built from both.
  publish_score();
}

void MelodyEngine::take_messages() {
  // The flag is set when a capture is started from the audio block. It is honoured before the
  // messages are read, so a notice arriving now is not wiped with the old one.
  if (std::exchange(notice_clear_pending_, false)) notice_.reset();
  std::vector<EngineMessage> messages = worker_->drain_messages();
  for (EngineMessage& message : messages) {
    job_text_.reset();
    if (auto* notice = std::get_if<NoticeMessage>(&message)) {
      notice_ = std::move(notice->text);
    } else {
      apply_result(std::get<ResultMessage>(message));
    }
    bump();
  }
  // Also covers a worker that went idle without leaving a message.
  if (!worker_->busy()) job_text_.reset();
}

// The last transcription or import again, as it was queued. [ui thread]
void MelodyEngine::rerun_last_job() {
  if (!last_job_) return;
  // Copied out, because queue_file_job assigns last_job_ while the path is still being passed by
  // reference.
  const LastJob last = *last_job_;
  if (last.is_midi_import) {
    queue_midi_import(last.path);
  } else if (last.has_tempo) {
    queue_full_track(last.path, last.tempo);
  } else {
    queue_audio_file(last.path);
  }
}

// The preview starts or stops while the host is stopped; while it plays, the preview only
// stops. [ui thread]
void MelodyEngine::toggle_preview() {
  const bool playing = player_.status().host_playing;
  if (!playing) {
    player_.set_preview_active(!player_.preview_active());
    // Reads the state just set, so this branch runs when the preview was stopped, not when it was
    // started.
    if (!player_.preview_active()) {
      player_.set_preview_clock(std::max(player_.preview_clock(), 0.0));
      // With content loaded the synth is not reset here: while the host is stopped, process_block
      // goes on rendering it.
      if (!synth_enabled_) reset_synth_when_unused();
    }
  } else {
    player_.set_preview_active(false);
    player_.set_preview_clock(std::max(player_.preview_clock(), 0.0));
    if (!synth_enabled_) synth_.reset();
  }
  bump();
}

// [ui thread]
void MelodyEngine::stop_preview() {
  player_.set_preview_active(false);
  player_.set_preview_clock(std::max(player_.preview_clock(), 0.0));
  if (!synth_enabled_) synth_.reset();
  bump();
}

// Seconds into beats at the score's tempo (the host's without a score). [ui thread]
void MelodyEngine::seek_preview(const command::SeekPreview& c) {
  // At 120 beats per minute, 10 seconds become 120 / 60 * 10 = 20 beats. Negative seconds count as
  // 0, and a result that is not finite leaves the clock where it was.
  const double tempo = score_ ? effective_tempo(*score_) : transport_.tempo;
  const double beats = tempo / 60.0 * std::max(c.seconds, 0.0);
  if (std::isfinite(beats)) {
    player_.set_preview_clock(beats);
    // Kept until process_block has next run the player, which then clears it.
    seek_position_ = beats;
  }
  bump();
}

// One note queued for audition unless the queue is full. [ui thread]
void MelodyEngine::audition_note(const command::AuditionNote& c) {
  vst3::AuditionState& a = player_.audition();
  if (a.queued() >= kAuditionQueue) return;
  vst3::AuditionRequest r;
  r.pitch = std::min<std::uint8_t>(c.note, 127);
  // Velocity 0 is raised to 1, since MIDI reads a note-on with velocity 0 as a note-off. Values
  // over 127 are cut to 127.
  r.velocity = c.velocity == 0 ? 1 : std::min<std::uint8_t>(c.velocity, 127);
  r.duration_ms = kAuditionMs;
  (void)a.queue(r);
}

void MelodyEngine::apply_command(EngineCommand command) {
  // Results that are already waiting are applied before the command. Otherwise a ReplaceScore or
  // ClearScore could be overwritten by an older result at the next intake.
  take_messages();
  std::visit(Overloaded{
                 [&](command::SetInputMode& c) { set_input_mode(c.mode); },
                 [&](command::StartCapture&) {
                   notice_.reset();
                   worker_->start_capture(transport_.sample_rate, transport_.tempo,
                                          transport_.numerator, transport_.denominator);
                 },
                 [&](command::StopCapture&) { worker_->stop_capture(); },
                 [&](command::CancelCapture&) {
                   worker_->cancel_capture();
                   job_text_.reset();
                 },
                 [&](command::CancelJob&) {
                   worker_->cancel_jobs();
                   job_text_.reset();
                   bump();
                 },
                 [&](command::RerunLastJob&) { rerun_last_job(); },
                 [&](command::TranscribeAudioFile& c) { queue_audio_file(c.path); },
                 [&](command::ImportMidiFile& c) { queue_midi_import(c.path); },
                 [&](command::SetMidiOut& c) {
                   midi_out_enabled_ = c.on;
                   bump();
                 },
                 [&](command::SetPreviewSynth& c) {
                   synth_enabled_ = c.on;
                   if (!c.on) reset_synth_when_unused();
                   bump();
                 },
                 [&](command::SetAudioThru& c) {
                   audio_thru_enabled_ = c.on;
                   bump();
                 },
                 [&](command::SetSynthLevel& c) {
                   // A level of 1.4 becomes 1, while NaN and infinity become 0 rather than full
                   // level.
                   synth_level_ = std::isfinite(c.level) ? std::clamp(c.level, 0.0f, 1.0f) : 0.0f;
                   bump();
                 },
                 [&](command::SelectPreset& c) {
                   synth_.select_preset(c.id);
                   bump();
                 },
                 [&](command::ResetOrigin&) {
                   // The origin is part of the player content, so the content has to be published
                   // again for the change to be heard.
                   origin_beats_ = 0.0;
                   publish_score();
                   bump();
                 },
                 [&](command::TogglePreview&) { toggle_preview(); },
                 [&](command::StopPreview&) { stop_preview(); },
                 [&](command::SeekPreview& c) { seek_preview(c); },
                 [&](command::ReplaceScore& c) {
                   // The title and the origin stay as they are; ClearScore below also sets the
                   // origin back to 0.
                   install_score(std::move(c.score));
                   publish_score();
                   bump();
                 },
                 [&](command::ClearScore&) {
                   install_score(std::nullopt);
                   origin_beats_ = 0.0;
                   publish_score();
                   bump();
                 },
                 [&](command::AuditionNote& c) { audition_note(c); },
                 [&](command::ClearNotice&) {
                   notice_.reset();
                   bump();
                 },
             },
             command);
}

}  // namespace brisquel
