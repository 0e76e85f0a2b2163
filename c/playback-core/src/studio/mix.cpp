/*
 * Turns the per-track scratch buffers of one chunk into the final stereo output.
 * process_studio_chunk runs the inserts first, then mix_master_and_tap sums the tracks into main
 * and send pairs, runs them through the master bus and writes left and right. The validity of a
 * frame's record picks its path: full processing, plain insert pass-through while stopped, or
 * silence. The finished output then goes to the master tap and, when a meter ring exists, to the
 * meters.
 */
#include <algorithm>
#include <cmath>

#include "playback/studio.h"
#include "sync/invariant.h"

namespace playback {

namespace {

float finite_or_zero(float v) noexcept {
  return std::isfinite(v) ? v : 0.0f;
}

// Peak falls by the factor c per sample unless the new sample is higher: with c 0.9 and a held
// peak of 0.5, an input of 0.2 gives 0.45. The mean square is a one-pole average with the same c.
void meter(float x, float& peak, float& mean_square, float c) noexcept {
  peak = std::max(std::fabs(x), peak * c);
  mean_square = mean_square * c + (1.0f - c) * x * x;
}

// Strips and sums of every track into the main and send pairs.
void mix_tracks(Studio& s, std::span<GainSmoother> gains, std::span<const StudioFrame> records,
                bool metering) noexcept {
  const std::size_t c = records.size();
  for (std::size_t j = 0; j < s.track_count(); ++j) {
    StemStrip& strip = s.strips[j];
    GainSmoother& gain = gains[j];
    // While stopped, a track is heard only if it has an insert, and then without its gain, pan,
    // low cut or send.
    const bool pass_insert = s.inserts[j] != nullptr && s.pass_when_stopped;
    const bool low_cut = strip.low_cut_active();
    // A NaN send level would silence every track's send: it counts as 0.
    const float send = finite_or_zero(strip.send);
    const float* in_l = s.scratch_left[j].data();
    const float* in_r = s.scratch_right[j].data();
    float level = 0.0f;
    for (std::size_t k = 0; k < c; ++k) {
      float l = finite_or_zero(in_l[k]);
      float r = finite_or_zero(in_r[k]);
      if (records[k].valid) {
        // The gain glides only over valid frames, so it holds its place while the transport is
        // stopped.
        const float g = gain.step();
        if (low_cut) {
          l = run_biquad_f32(strip.low_cut, strip.memory[0], l);
          r = run_biquad_f32(strip.low_cut, strip.memory[1], r);
        }
        const float pl = l * strip.pan_left;
        const float pr = r * strip.pan_right;
        // The strip meters read after pan but before the track gain, whereas the stem level below
        // includes the gain.
        meter(pl, strip.peak[0], strip.mean_square[0], strip.meter_coefficient);
        meter(pr, strip.peak[1], strip.mean_square[1], strip.meter_coefficient);
        if (metering)
          level = std::max(level, std::fabs(g) * std::max(std::fabs(pl), std::fabs(pr)));
        s.main_left[k] += g * pl;
        s.main_right[k] += g * pr;
        s.send_left[k] += g * send * pl;
        s.send_right[k] += g * send * pr;
      } else if (pass_insert) {
        s.main_left[k] += l;
        s.main_right[k] += r;
      }
    }
    // Tracks beyond kMeterTracks are still mixed, they just have no level slot.
    if (metering && j < kMeterTracks) s.stem_levels[j] = level;
  }
}

}  // namespace

void mix_master_and_tap(Studio& s, StudioGains gains, const StudioChunk& chunk,
                        std::span<float> left, std::span<float> right) noexcept {
  const std::size_t c = chunk.frames;
  if (c > s.frames.size() || c > s.main_left.size())
    channel::fail_invariant("studio chunk longer than its buffers");
  if (left.size() < c || right.size() < c)
    channel::fail_invariant("studio output shorter than the chunk");
  if (gains.tracks.size() < s.track_count())
    channel::fail_invariant("fewer gains than studio tracks");
  // mix_tracks reads the scratch through raw pointers with no bounds check, so the lengths have to
  // be settled here.
  for (std::size_t i = 0; i < s.track_count(); ++i)
    if (s.scratch_left[i].size() < c || s.scratch_right[i].size() < c)
      channel::fail_invariant("studio scratch shorter than the chunk");

  const std::span<const StudioFrame> records(s.frames.data(), c);
  const bool metering = s.meters && s.meters->ring() != nullptr;
  s.stem_levels.fill(0.0f);
  // mix_tracks adds into these four buffers, so what the previous chunk left there must be cleared
  // first.
  std::fill_n(s.main_left.begin(), c, 0.0f);
  std::fill_n(s.main_right.begin(), c, 0.0f);
  std::fill_n(s.send_left.begin(), c, 0.0f);
  std::fill_n(s.send_right.begin(), c, 0.0f);

  mix_tracks(s, gains.tracks, records, metering);

  for (std::size_t k = 0; k < c; ++k) {
    const StudioFrame& record = records[k];
    if (record.valid) {
      const float a = record.master_gain;
      // The master gain can make a sum non-finite even though the inputs were cleaned, so the
      // product is checked again before it enters the bus.
      const StereoFrame main{finite_or_zero(s.main_left[k] * a),
                             finite_or_zero(s.main_right[k] * a)};
      const StereoFrame send{finite_or_zero(s.send_left[k] * a),
                             finite_or_zero(s.send_right[k] * a)};
      StereoFrame y = s.bus.process(main, send);
      if (gains.master_processor) gains.master_processor->process(y.left, y.right);
      // The fade-in advances on valid frames only, so stopped frames use up none of it.
      const float f = s.fade_in.step();
      left[k] = y.left * record.edge_gain * f;
      right[k] = y.right * record.edge_gain * f;
    } else if (chunk.insert_ran && s.pass_when_stopped) {
      // Stopped frames have no gain taken from their record, so the master smoother is stepped
      // here, or unity is used when none was given.
      const float m = gains.master ? gains.master->step() : 1.0f;
      left[k] = finite_or_zero(s.main_left[k] * m);
      right[k] = finite_or_zero(s.main_right[k] * m);
    } else {
      left[k] = 0.0f;
      right[k] = 0.0f;
    }
  }

  // The tap runs after the output is final, so it receives edge gain and fade as heard. A chunk
  // that neither rendered nor ended is passed on only if the studio passes audio when stopped.
  if (s.master_tap)
    s.master_tap->push_block(left.first(c), right.first(c), records, chunk.rendered || chunk.ended,
                             s.pass_when_stopped);

  if (metering)
    push_meter_block(*s.meters, left.first(c), right.first(c), s.stem_levels,
                     master_bus_gain_reduction(s.bus));
}

bool process_studio_chunk(Studio& studio, const InsertTransport& transport, std::size_t frames,
                          bool ended, StudioGains gains, std::span<float> left,
                          std::span<float> right) noexcept {
  // The inserts must run before the mix, because their result decides whether stopped frames may
  // pass through.
  const bool ran = run_inserts(studio, transport, frames, ended);
  const StudioChunk chunk{frames, transport.any_valid != 0, ran, ended};
  mix_master_and_tap(studio, gains, chunk, left, right);
  return ran;
}

}  // namespace playback
