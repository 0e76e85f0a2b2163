/*
 * Copies the state the editor shows into one EditorSnapshot held by value, so the caller needs no
 * further access to the engine. Job figures come from the worker's shared state, position and
 * preview flags from the player, and the rest from the engine's own fields. Both entry points run
 * take_messages first and then build the copy; they differ in whether the score goes along.
 */
#include <algorithm>

#include "base/tempo_range.h"
#include "brisquel/domain/score_rules.h"
#include "brisquel/service/pluginproc/melody_engine.h"

namespace brisquel {

EditorSnapshot MelodyEngine::build_snapshot(bool with_score) const {
  const WorkerShared& s = worker_->shared();
  EditorSnapshot out;
  if (with_score && score_) out.score = *score_;
  out.preset_id = synth_.preset_id();
  out.title = title_;
  out.status = status_;
  const bool busy = worker_->busy();
  if (busy) {
    out.job_line = std::string(job_text_.value_or("Transcribing melody audio…"));
    const vst3::JobProgressSnapshot p = s.progress.snapshot();
    ProgressView v;
    v.has_fraction = p.fraction_known;
    // The fraction is capped at 1 and reads 0 while it is unknown, so has_fraction has to be
    // checked first.
    v.fraction = p.fraction_known ? std::min(p.fraction, 1.0f) : 0.0f;
    v.elapsed_seconds = p.elapsed_seconds;
    // Stages run from 0 to 4; a higher value is shown as 0.
    v.stage = p.stage < 5 ? p.stage : 0;
    out.job_progress = v;
  }
  out.notice = notice_;
  out.settings_revision = settings_revision_->load(std::memory_order_acquire);
  out.score_revision = score_revision_;
  out.captured_seconds = s.audio_capture.captured_seconds();
  out.captured_midi_events = s.captured_midi_events.load(std::memory_order_relaxed);
  out.captured_midi_notes = s.midi_capture.note_on_count();
  out.origin_beats = origin_beats_;
  out.transport_tempo = transport_.tempo;
  const vst3::PlayerStatus status = player_.status();
  // A seek position that is set wins over the player's own playhead.
  const std::optional<double> position = seek_position_ ? seek_position_ : status.playhead;
  if (last_live_ && transport_.playing && transport_.position_valid) {
    // A running take (or a score without notes) passes the host's notes through and
    // leaves the player still: while the host rolls the clock follows its position.
    out.playhead_seconds = std::max(transport_.position, 0.0) * 60.0 /
                           std::max(transport_.tempo, base::kScoreTempoRange.lowest);
  } else if (position) {
    const double tempo = score_ ? effective_tempo(*score_) : transport_.tempo;
    // Beats become seconds: 8 beats at tempo 120 give 4 seconds. The range's lowest tempo bounds
    // the divisor.
    out.playhead_seconds =
        std::max(*position, 0.0) * 60.0 / std::max(tempo, base::kScoreTempoRange.lowest);
  }
  out.input_peak = s.audio_capture.peak();
  out.synth_level = synth_level_;
  out.numerator = transport_.numerator;
  out.denominator = transport_.denominator;
  out.sample_rate = sample_rate_;
  out.input_mode = input_mode_;
  out.capture_armed = worker_->armed();
  out.midi_out_enabled = midi_out_enabled_;
  out.synth_enabled = synth_enabled_;
  out.audio_thru_enabled = audio_thru_enabled_;
  out.host_playing = status.host_playing;
  out.previewing = status.preview_active;
  out.has_last_job = last_job_.has_value();
  return out;
}

EditorSnapshot MelodyEngine::snapshot_if_changed(std::uint64_t known_score_revision) {
  take_messages();
  // The comparison follows take_messages, so a revision changed by that call already counts here.
  // Any difference, higher or lower, brings the score along.
  return build_snapshot(known_score_revision != score_revision_);
}

EditorSnapshot MelodyEngine::snapshot_full() {
  take_messages();
  return build_snapshot(true);
}

}  // namespace brisquel
