/*
 * Turns the output of a mix chain into meter data and pushes it into the three rings of a
 * MeterChannel: level records, scope samples and meter readings. push_frame runs for each frame,
 * gathers peaks and gains over a short window and collects scope blocks; push_reading takes a
 * whole reading at a time. Each path calls note_change only when the data differs visibly from
 * what was last announced. Nothing waits for a reader: data that does not fit is dropped, and for
 * scope samples a flag records it.
 */
#include "nattle/realtime/meter_channel.h"

#include <cmath>

#include "base/invariant.h"

namespace nattle {
namespace {

// The floor of 1e-6 gives -120 dB for silence and keeps zero out of the logarithm. A NaN fails the
// comparison and also gives -120.
float level_db(float x) {
  return 20.0f * std::log10(x > 1e-6f ? x : 1e-6f);
}

// The larger magnitude; a NaN never wins.
float louder(float peak, float x) {
  const float m = std::abs(x);
  return m > peak ? m : peak;
}

// A NaN fails the comparison, so the gain held so far stays.
float smaller_gain(float gain, float g) {
  return g < gain ? g : gain;
}

// What a meter can show: dB and LUFS below -100 are the floor, and steps under 0.05
// (dB, LUFS, correlation) are invisible. Slow tails far below the floor (a filter
// still ringing out at -112 dBFS) therefore count as rest.
constexpr float kShownFloor = -100.0f;
constexpr float kShownStep = 0.05f;

float shown(float v) {
  return v < kShownFloor ? kShownFloor : v;
}

// NaN is handled first because a comparison with it is false, which would hide a change between
// NaN and a number. Two NaNs count as equal. Clamping before subtracting also makes -112 and -105
// equal, both shown as -100.
bool differs(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) != std::isnan(b);
  return std::abs(shown(a) - shown(b)) > kShownStep;
}

bool differs(const LevelRecord& a, const LevelRecord& b) {
  return differs(a.momentary, b.momentary) || differs(a.short_term, b.short_term) ||
         differs(a.input_peak_db, b.input_peak_db) ||
         differs(a.stage_level_db, b.stage_level_db) ||
         differs(level_db(a.output_left_peak), level_db(b.output_left_peak)) ||
         differs(level_db(a.output_right_peak), level_db(b.output_right_peak)) ||
         differs(level_db(a.output_mid_peak), level_db(b.output_mid_peak)) ||
         differs(a.output_peak_db, b.output_peak_db) ||
         differs(a.dynamics_reduction_db, b.dynamics_reduction_db) ||
         differs(a.limiter_reduction_db, b.limiter_reduction_db);
}

// A scope block shows something when a sample reaches -100 dBFS.
bool audible(const std::array<ScopeFrame, kScopeBlock>& block) {
  constexpr float kFloor = 1e-5f;
  for (const ScopeFrame& f : block)
    if (std::abs(f.input_left) > kFloor || std::abs(f.input_right) > kFloor ||
        std::abs(f.output_left) > kFloor || std::abs(f.output_right) > kFloor)
      return true;
  return false;
}

}  // namespace

MeterChannel::MeterChannel(std::uint64_t sample_capacity, std::uint64_t snapshot_capacity,
                           std::uint64_t level_capacity)
    : samples_(sample_capacity), snapshots_(snapshot_capacity), levels_(level_capacity) {
  // push_frame stores a block only when all of it fits, so a smaller ring could never take one.
  if (sample_capacity < kScopeBlock) base::fail_invariant("scope ring smaller than one block");
}

MeterPublisher::MeterPublisher(double rate) noexcept {
  // A NaN would pass both comparisons of the clamp below and reach lround, whose result is then
  // unspecified.
  if (std::isnan(rate)) rate = 48000.0;
  rate = rate < 8000.0 ? 8000.0 : rate > 384000.0 ? 384000.0 : rate;
  rate_ = std::uint32_t(std::lround(rate));
}

// The neutral starting values: 0 for the running maxima and 1, meaning no reduction, for the
// running minima.
void MeterPublisher::restart_window() noexcept {
  input_peak_ = stage_peak_ = out_left_ = out_right_ = out_mid_ = 0.0f;
  dynamics_gain_ = limiter_gain_ = 1.0f;
}

void MeterPublisher::push_frame(MeterChannel& channel, const fx::mixbus::MixChain& chain) noexcept {
  const fx::mixbus::StereoFrame in = chain.delayed_dry(), out = chain.last_output();
  input_peak_ = louder(louder(input_peak_, in.left), in.right);
  stage_peak_ = louder(stage_peak_, chain.stage_level());
  out_left_ = louder(out_left_, out.left);
  out_right_ = louder(out_right_, out.right);
  out_mid_ = louder(out_mid_, (out.left + out.right) / 2.0f);
  const fx::mixbus::GainReduction gr = chain.gain_reduction();
  dynamics_gain_ = smaller_gain(dynamics_gain_, gr.compressor);
  limiter_gain_ = smaller_gain(limiter_gain_, gr.limiter);

  // Adding 100 per frame closes a window 100 times a second: every 480 frames at 48000.
  // Subtracting the rate instead of zeroing keeps the remainder, so at 11025 the windows alternate
  // between 110 and 111 frames without drifting.
  counter_ += 100;
  if (counter_ >= rate_) {
    counter_ -= rate_;
    const fx::mixbus::MeterReading reading = chain.meter_reading();
    LevelRecord record{reading[fx::mixbus::kMomentary],
                       reading[fx::mixbus::kShortTerm],
                       level_db(input_peak_),
                       level_db(stage_peak_),
                       out_left_,
                       out_right_,
                       out_mid_,
                       level_db(out_left_ > out_right_ ? out_left_ : out_right_),
                       -level_db(dynamics_gain_),
                       -level_db(limiter_gain_)};
    // Compares with the last announced record, not the previous one, so slow drift adds up: two
    // steps of 0.03 dB are 0.06 dB away and get announced.
    if (differs(record, shown_record_)) {
      channel.note_change();
      shown_record_ = record;
    }
    (void)channel.levels().push(std::move(record));  // lost when it does not fit
    restart_window();
  }

  block_[block_fill_++] = {in.left, in.right, out.left, out.right};
  if (block_fill_ == kScopeBlock) {
    block_fill_ = 0;
    const bool sound = audible(block_);
    // The first silent block after sound is announced too, so that a display can fall to rest;
    // further silent blocks are not.
    if (sound || block_audible_) channel.note_change();
    block_audible_ = sound;
    auto& ring = channel.samples();
    // A block goes in whole or is dropped whole, which keeps the ring's contents aligned to
    // blocks.
    const bool room = ring.capacity() - ring.size() >= kScopeBlock;
    if (!room || ring.push_slice(block_) != kScopeBlock) channel.set_frames_dropped();
  }
}

void MeterPublisher::push_reading(MeterChannel& channel,
                                  const fx::mixbus::MeterReading& reading) noexcept {
  // Until one reading has been announced there is nothing to compare with, so the first one counts
  // as a change.
  bool changed = !reading_shown_;
  for (std::size_t i = 0; i < reading.values.size() && !changed; ++i)
    changed = differs(reading.values[i], shown_reading_.values[i]);
  if (changed) {
    channel.note_change();
    shown_reading_ = reading;
    reading_shown_ = true;
  }
  (void)channel.snapshots().push(fx::mixbus::MeterReading(reading));
}

}  // namespace nattle
