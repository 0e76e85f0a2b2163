/*
 * Builds and tears down the engine, maps numbered host parameters onto its settings, and swaps the
 * content the player reads. Settings changes advance a shared revision through bump, and
 * publish_score advances a second counter for player content; the worker is given both. Parameter
 * writes from the UI and from the audio block meet in write_parameter, which differs between them
 * only in how a capture is started.
 */
#include <algorithm>
#include <cmath>

#include "brisquel/service/pluginproc/melody_engine.h"

namespace brisquel {
namespace {

std::uint32_t clamp_rate(std::uint32_t rate) noexcept {
  // A rate of 0 becomes 8000, so later code does not have to deal with a zero rate.
  return std::clamp<std::uint32_t>(rate, 8000, 384000);
}

float working_value(float value) noexcept {
  // Infinity is treated like NaN and gives 0, not 1.
  return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

MelodyEngine::MelodyEngine(std::uint32_t sample_rate, EngineParts parts)
    : settings_revision_(std::make_shared<std::atomic<std::uint64_t>>(1)),
      player_generation_(std::make_shared<std::atomic<std::uint64_t>>(1)),
      synth_(clamp_rate(sample_rate), std::move(parts.voices)),
      sample_rate_(clamp_rate(sample_rate)),
      events_(std::make_unique<std::array<vst3::HostMidiEvent, kBlockEvents>>()),
      scratch_events_(std::make_unique<std::array<vst3::HostMidiEvent, kBlockEvents>>()) {
  transport_.sample_rate = sample_rate_;
  worker_ = std::make_unique<WorkerHandle>("brq-plugin-worker", settings_revision_,
                                           player_generation_, std::move(parts.bodies),
                                           parts.thread_starter);
}

MelodyEngine::~MelodyEngine() {
  // The threads stop before the content and the player they may still touch.
  worker_.reset();
  // The player was given a bare pointer into content_, so it is cleared before the members are
  // destroyed.
  player_.set_sequence(nullptr);
}

void MelodyEngine::bump() noexcept {
  settings_revision_->fetch_add(1, std::memory_order_acq_rel);
}

float MelodyEngine::get_parameter(std::uint16_t id) const noexcept {
  switch (id) {
    case 1: return worker_->armed() ? 1.0f : 0.0f;
    case 2: return midi_out_enabled_ ? 1.0f : 0.0f;
    case 3: return synth_enabled_ ? 1.0f : 0.0f;
    case 4: return audio_thru_enabled_ ? 1.0f : 0.0f;
    case 5: return synth_level_;
    // Id 0 and unknown ids both read as the input mode, whereas write_parameter ignores unknown
    // ids.
    default: return input_mode_ == InputMode::MidiInput ? 1.0f : 0.0f;
  }
}

void MelodyEngine::set_parameter(std::uint16_t id, float value) {
  write_parameter(id, value, false);
}

void MelodyEngine::set_parameter_from_block(std::uint16_t id, float value) noexcept {
  write_parameter(id, value, true);
}

void MelodyEngine::set_input_mode(InputMode mode) noexcept {
  // Setting the current mode again must not cancel a running capture.
  if (mode == input_mode_) return;
  worker_->cancel_capture();
  job_text_.reset();
  input_mode_ = mode;
  bump();
}

void MelodyEngine::reset_synth_when_unused() noexcept {
  if (!player_.has_content()) synth_.reset();
}

void MelodyEngine::write_parameter(std::uint16_t id, float value, bool from_block) noexcept {
  const float v = working_value(value);
  // Switches turn on from the middle of the range: 0.5 is on, 0.49 is off.
  const bool on = v >= 0.5f;
  switch (id) {
    case 0:
      set_input_mode(on ? InputMode::MidiInput : InputMode::AudioInput);
      return;
    case 1: {
      const bool armed = worker_->armed();
      // Acts only on a change, so a host repeating the same value neither restarts nor stops a
      // capture twice.
      if (on && !armed) {
        const vst3::TransportSnapshot& t = transport_;
        if (from_block) {
          // Clearing the notice may free its text: the intake does it.
          notice_clear_pending_ = true;
          worker_->start_capture_from_block(t.sample_rate, t.tempo, t.numerator, t.denominator);
        } else {
          notice_.reset();
          worker_->start_capture(t.sample_rate, t.tempo, t.numerator, t.denominator);
        }
      } else if (!on && armed) {
        worker_->stop_capture();
      }
      // Returns without bump, unlike the plain switches below.
      return;
    }
    case 2: midi_out_enabled_ = on; break;
    case 3:
      synth_enabled_ = on;
      if (!on) reset_synth_when_unused();
      break;
    case 4: audio_thru_enabled_ = on; break;
    case 5: synth_level_ = v; break;
    default: return;
  }
  bump();
}

void MelodyEngine::set_sample_rate(std::uint32_t rate) {
  sample_rate_ = clamp_rate(rate);
  // The transport keeps a copy of the rate that captures are started with, so both change
  // together.
  transport_.sample_rate = sample_rate_;
  synth_.set_sample_rate(sample_rate_);
}

void MelodyEngine::reset_playback() noexcept {
  (void)player_.all_notes_off(*scratch_events_, 0);
  player_.set_preview_active(false);
  midi_out_.clear();
  // The next block that runs live then counts as a change and releases held notes.
  last_live_ = false;
  synth_sounding_ = false;
  synth_.reset();
}

void MelodyEngine::publish_score() {
  // The counter advances first, so the new content carries the new generation, even when there is
  // no score.
  const std::uint64_t g = increment_revision(*player_generation_);
  PlayerContent next =
      score_ ? build_player_content(*score_, g, origin_beats_) : empty_player_content(g);
  // Content a job left for the audio thread is older than this one.
  worker_->discard_pending_content();
  // The old content lives in this local until the function ends, after the player has moved to the
  // new one.
  PlayerContent old = std::exchange(content_, std::move(next));
  player_.set_sequence(content_.get());
}

}  // namespace brisquel
