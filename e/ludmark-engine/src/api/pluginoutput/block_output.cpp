/*
 * Fills a plug-in's stereo output one block at a time. Each call to process first takes over newly
 * finished renders and queued commands, then lets either the host's transport or the stopped-host
 * preview pick the source: the live input, the corrected render or the original take. That source
 * then passes through the effect chain, the crossfade, the audition tone and the output gain, in
 * that order. Settings and meters are exchanged through atomics in PluginShared, while position_,
 * the fade state and the last output samples carry over from block to block. Sudden changes of
 * source call start_crossfade, which blends from the last sample sent out.
 */
#include "ludmark/api/pluginoutput/block_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "base/tempo_range.h"

namespace ludmark {
namespace {

// Relaxed order makes each setting an independent value: a block may see the new value of one and
// the old value of another. Renders therefore arrive through the handoff and not behind one of
// these flags.
constexpr auto kRelaxed = std::memory_order_relaxed;

// A read position within this many frames of a whole frame is that frame: the
// beat arithmetic that places a take on the timeline leaves tiny remainders, and
// a block read from a whole frame at speed 1 is a plain copy of the render.
constexpr double kWholeFrameSlack = 0.001;

void zero(std::span<float> out) noexcept {
  std::fill(out.begin(), out.end(), 0.0f);
}

// memmove: hosts may hand the same memory as input and output.
void copy_samples(std::span<const float> from, std::span<float> to) noexcept {
  // The length copied is that of the output, so the input must be at least as long; callers trim
  // it with first().
  if (to.empty() || from.data() == to.data()) return;
  std::memmove(to.data(), from.data(), to.size() * sizeof(float));
}

float abs_peak(std::span<const float> samples) noexcept {
  float peak = 0.0f;
  for (const float s : samples) {
    const float a = std::fabs(s);
    if (a > peak) peak = a;  // false for NaN, so NaN samples never count
  }
  // The cap bounds the meter value alone, so an infinite sample reads as 1.5 while the audio keeps
  // it.
  return std::min(peak, 1.5f);
}

// Output frames of an `n`-frame block, starting `position` seconds into the take
// (negative: before it) and reading it at `speed`, that come before the take's
// first frame; `n` when the take does not begin inside the block.
std::size_t frames_before_take(double position, double speed, std::uint32_t rate,
                               std::size_t n) noexcept {
  // A NaN position fails this test and the comparison below, so it yields n, which the caller
  // takes as "no render in this block".
  if (position >= 0.0) return 0;
  // At rate 48000 and speed 1, a position of -0.001 s gives 48 frames. Without the slack, a
  // remainder that makes it 48.0000005 would round up to 49 and skip a frame.
  const double frames = std::ceil(-position * rate / speed - kWholeFrameSlack);
  return frames < static_cast<double>(n) ? static_cast<std::size_t>(frames) : n;
}

}  // namespace

void copy_input_to_output(InputChannel left, InputChannel right, std::span<float> out_left,
                          std::span<float> out_right) noexcept {
  // Each input is checked against both output lengths, because the left one may have to feed both
  // sides. An input that is too short counts as absent.
  const bool left_usable =
      left && left->size() >= out_left.size() && left->size() >= out_right.size();
  const bool right_usable =
      right && right->size() >= out_left.size() && right->size() >= out_right.size();
  if (left_usable && right_usable) {
    copy_samples(left->first(out_left.size()), out_left);
    copy_samples(right->first(out_right.size()), out_right);
  } else if (left_usable) {
    // Right first: the left output may alias the left input.
    copy_samples(left->first(out_right.size()), out_right);
    copy_samples(left->first(out_left.size()), out_left);
  } else {
    zero(out_left);
    zero(out_right);
  }
}

// The floor of 8000 keeps a zero sample rate from dividing by zero. read_buffer_block uses the
// same floor, so a time in seconds means the same frame in both.
double buffer_duration(const pcm::AudioBuffer& buffer) noexcept {
  const double rate = std::max<std::uint32_t>(buffer.sample_rate, 8000);
  return static_cast<double>(buffer.frames()) / rate;
}

// Turns the start time into a fractional source frame and advances it by a fixed step per output
// frame. Output past the last source frame is silent. A negative start is read as 0, so a caller
// whose take begins inside the block must skip the leading frames itself.
void read_buffer_block(const pcm::AudioBuffer& buffer, double start, std::uint32_t output_rate,
                       double speed, std::span<float> out_left,
                       std::span<float> out_right) noexcept {
  const std::size_t n = std::min(out_left.size(), out_right.size());
  const std::uint64_t c = buffer.channels();
  // Demanding at least one whole frame here keeps frames - 1 below from wrapping round.
  if (c == 0 || buffer.samples.size() < c || output_rate == 0) {
    zero(out_left);
    zero(out_right);
    return;
  }
  const std::uint64_t frames = buffer.samples.size() / c;
  const float* samples = buffer.samples.data();
  // Mono plays on both sides, and channels after the second are not read.
  const std::uint64_t right_channel = c == 1 ? 0 : 1;
  auto at = [&](std::uint64_t frame, std::uint64_t channel) noexcept {
    return buffer.planar ? samples[channel * frames + frame] : samples[frame * c + channel];
  };

  const double source_rate = std::max<std::uint32_t>(buffer.sample_rate, 8000);
  // std::clamp would pass NaN through, hence the test for a finite speed first. The lower bound
  // keeps the step above zero.
  const double clamped_speed = std::isfinite(speed) ? std::clamp(speed, 0.25, 2.5) : 1.0;
  // A 44100 Hz take played at 48000 Hz and speed 1 advances 0.91875 source frames per output
  // frame.
  const double step = clamped_speed * source_rate / output_rate;
  double p = (std::isfinite(start) ? std::max(start, 0.0) : 0.0) * source_rate;
  const double end = static_cast<double>(frames);

  // The plain copy needs both a step of 1 and a whole starting frame. A step error below 1e-6 adds
  // up to less than 0.001 frame over 1000 frames, so ignoring it is inaudible.
  if (std::fabs(step - 1.0) < 1e-6 && std::fabs(p - std::round(p)) < kWholeFrameSlack) {
    const double first = std::round(p);
    for (std::size_t k = 0; k < n; ++k) {
      const double frame = first + static_cast<double>(k);
      // Compared as a double before the cast: a very large start would not fit the integer type.
      if (frame >= end) {
        out_left[k] = 0.0f;
        out_right[k] = 0.0f;
        continue;
      }
      const auto f = static_cast<std::uint64_t>(frame);
      out_left[k] = at(f, 0);
      out_right[k] = at(f, right_channel);
    }
    return;
  }

  for (std::size_t k = 0; k < n; ++k, p += step) {
    const double floor_p = std::floor(p);
    if (floor_p >= end) {
      out_left[k] = 0.0f;
      out_right[k] = 0.0f;
      continue;
    }
    const auto i = static_cast<std::uint64_t>(floor_p);
    // Neighbours outside the take are replaced by its first or last frame. At frame 0 the earlier
    // neighbour is frame 0 itself; at the last frame both later ones are that frame.
    const std::uint64_t i0 = i == 0 ? 0 : i - 1;
    const std::uint64_t i2 = std::min(i + 1, frames - 1);
    const std::uint64_t i3 = std::min(i + 2, frames - 1);
    const float x = static_cast<float>(p - floor_p);
    // Catmull-Rom interpolation through four frames: x = 0 gives p1 exactly and x near 1
    // approaches p2. It can overshoot its inputs: 0, 1, 1, 0 at x = 0.5 gives 1.125.
    auto cubic = [&](std::uint64_t channel) noexcept {
      const float p0 = at(i0, channel), p1 = at(i, channel), p2 = at(i2, channel),
                  p3 = at(i3, channel);
      return 0.5f * (2.0f * p1 + (p2 - p0) * x + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * x * x +
                     (3.0f * p1 - p0 - 3.0f * p2 + p3) * x * x * x);
    };
    out_left[k] = cubic(0);
    out_right[k] = cubic(right_channel);
  }
}

// Each of the three shared objects may be null; the methods that use them test for that first.
BlockOutput::BlockOutput(std::uint32_t rate, std::shared_ptr<CommandQueue> commands,
                         std::shared_ptr<RenderHandoff> handoff,
                         std::shared_ptr<RetireQueue> retire)
    : chain_(static_cast<float>(rate)),
      commands_(std::move(commands)),
      handoff_(std::move(handoff)),
      retire_(std::move(retire)) {}

// This reaches the chain only. process takes its own rate from shared.output_rate() on each block,
// so a change of rate has to reach both.
void BlockOutput::set_sample_rate(std::uint32_t rate) noexcept {
  chain_.set_sample_rate(static_cast<float>(rate));
}

// Forgets timing, tone and fade but keeps the renders, position_ and the loop. A running fade is
// cut off, not finished.
void BlockOutput::reset_playback() noexcept {
  preview_playing_ = false;
  host_sync_active_ = false;
  sync_rate_ = 1.0;
  tone_remaining_ = tone_total_ = 0;
  tone_phase_ = 0.0f;
  anchor_valid_ = false;
  expected_valid_ = false;
  last_musical_valid_ = false;
  crossfade_remaining_ = 0;
  chain_.reset();
}

// Lets go of the renders directly instead of through retire, so if these were the last references
// the memory is freed on the calling thread.
void BlockOutput::drop_playback() noexcept {
  original_.reset();
  corrected_.reset();
  corrected_chosen_ = false;
  expected_valid_ = false;
  preview_playing_ = false;
  start_crossfade();
}

// The corrected render decides the length when there is one. With no render the result is 0, so
// every seek then lands on 0.
double BlockOutput::active_duration() const noexcept {
  if (corrected_) return buffer_duration(*corrected_);
  if (original_) return buffer_duration(*original_);
  return 0.0;
}

// Passes the buffer to the retire queue so that a large deallocation need not happen during an
// audio block.
void BlockOutput::retire(SharedBuffer& buffer) noexcept {
  if (!buffer) return;
  if (!retire_ || !retire_->try_send(buffer)) buffer.reset();  // refused: freed here
}

// The held pair is the end of the previous block, updated only at the end of process. Several
// calls within one block therefore have the same effect as one.
void BlockOutput::start_crossfade() noexcept {
  held_left_ = last_left_;
  held_right_ = last_right_;
  crossfade_remaining_ = kCrossfadeFrames;
}

void BlockOutput::set_preview(PluginShared& shared, bool playing) noexcept {
  preview_playing_ = playing;
  shared.preview_playing.store(playing, kRelaxed);
}

// A pair may carry just one of the two renders; the other side then keeps what it has. The old
// buffer is retired before the move, since assigning over it could free it here.
void BlockOutput::pick_up() noexcept {
  if (!handoff_) return;
  std::optional<PlaybackPair> pair = handoff_->try_take();
  if (!pair) return;
  if (pair->original) {
    retire(original_);
    original_ = std::move(pair->original);
  }
  if (pair->corrected) {
    retire(corrected_);
    corrected_ = std::move(pair->corrected);
    // A fade is needed only if the replaced render may be sounding, either in host sync or in the
    // preview.
    if (corrected_chosen_ || preview_playing_) start_crossfade();
  }
}

// Runs before the block's source is chosen, so a command takes effect in the same block. The
// toggling commands are ignored while the host plays, because the host's transport then decides
// what is heard.
void BlockOutput::apply_command(const PlaybackCommand& command, PluginShared& shared,
                                std::uint32_t rate, bool host_playing) noexcept {
  const bool has_buffer = original_ || corrected_;
  auto seek = [&](double t) {
    // The order of arguments matters: std::max(0.0, NaN) returns 0.0, whereas the reverse returns
    // NaN, which std::min would turn into the full duration.
    position_ = std::min(active_duration(), std::max(0.0, t));  // NaN lands on 0
    shared.position.store(position_, kRelaxed);
  };
  using Tag = PlaybackCommand::Tag;
  switch (command.tag) {
    case Tag::ClearLoop:
      loop_set_ = false;
      break;
    case Tag::SetLoop:
      loop_set_ = true;
      loop_start_ = command.first_seconds();
      loop_end_ = command.second_seconds();
      break;
    // Stopping gives up both renders but leaves position_ and the loop as they were.
    case Tag::Stop:
      retire(original_);
      retire(corrected_);
      corrected_chosen_ = false;
      expected_valid_ = false;
      set_preview(shared, false);
      start_crossfade();
      break;
    case Tag::SetPlaying: {
      // A request to play with no render counts as a request to stop. Repeating the current state
      // does nothing, so it causes no needless fade.
      const bool playing = command.a != 0 && has_buffer;
      if (playing != preview_playing_) {
        set_preview(shared, playing);
        start_crossfade();
      }
      break;
    }
    case Tag::TogglePlaying:
      if (!host_playing && has_buffer) {
        set_preview(shared, !preview_playing_);
        start_crossfade();
      }
      break;
    case Tag::Seek:
      seek(command.first_seconds());
      start_crossfade();
      break;
    case Tag::SeekAndToggle:
      if (!host_playing && has_buffer) {
        seek(command.first_seconds());
        set_preview(shared, !preview_playing_);
        start_crossfade();
      }
      break;
    case Tag::Audition: {
      const float note = command.first_float();
      const float reference = command.second_float();
      // A tone of a non-finite pitch would fill the output with NaN.
      if (!std::isfinite(note) || !std::isfinite(reference)) break;
      // Equal temperament around note 69: note 81 with reference 440 gives 440 * 2^(12/12) = 880
      // Hz.
      tone_frequency_ = std::clamp(reference, 400.0f, 480.0f) *
                        std::exp2((std::clamp(note, 24.0f, 96.0f) - 69.0f) / 12.0f);
      tone_phase_ = 0.0f;
      // The tone lasts 0.28 s, which is 13440 frames at 48000 Hz. A new audition replaces one that
      // is still sounding.
      tone_total_ = tone_remaining_ = static_cast<std::uint64_t>(rate) * 28 / 100;
      break;
    }
  }
}

// Returns the play position in seconds after this block.
double BlockOutput::process(PluginShared& shared, vst3::AudioCapture& capture, InputChannel in_left,
                            InputChannel in_right, std::span<float> out_left,
                            std::span<float> out_right, const vst3::TransportSnapshot& transport,
                            std::optional<std::int64_t> host_sample_position) noexcept {
  const std::size_t n = std::min(out_left.size(), out_right.size());
  // An empty block leaves renders and commands queued for the next one, and the code below may
  // rely on having a last sample.
  if (n == 0) return position_;
  out_left = out_left.first(n);
  out_right = out_right.first(n);
  const std::uint32_t rate = shared.output_rate();

  // Renders come before commands, so a play command that arrives together with the first render
  // finds something to play.
  pick_up();
  if (commands_) {
    while (std::optional<PlaybackCommand> command = commands_->try_receive())
      apply_command(*command, shared, rate, transport.playing);
  }

  vst3::TransportSnapshot t = transport.sanitized();
  t.sample_rate = rate;
  shared.host_playing.store(t.playing, kRelaxed);
  shared.host_tempo.store(t.tempo, kRelaxed);
  shared.set_time_signature(t.numerator, t.denominator);

  const bool bypass = shared.bypass.load(kRelaxed);
  const bool capturing = capture.armed();
  // The capture must read the input before any output is written, since both may be the same
  // memory.
  if (capturing && !bypass && in_left) {
    capture.write_block(*in_left, in_right ? *in_right : std::span<const float>{},
                        static_cast<std::uint32_t>(n), t);
  }

  const double origin_beats = shared.origin_beats.load(kRelaxed);
  const double origin = std::isfinite(origin_beats) && origin_beats > 0.0 ? origin_beats : 0.0;
  const double locked = shared.locked_tempo.load(kRelaxed);
  // A locked tempo within range wins over the host's. The result is clamped because later code
  // divides by it.
  const double reference_tempo =
      base::kHostTempoRange.clamp(base::kHostTempoRange.holds(locked) ? locked : t.tempo);

  if (t.playing) {
    play_host_synced(shared, capturing, in_left, in_right, out_left, out_right, t,
                     host_sample_position, rate, origin, reference_tempo);
  } else {
    play_preview(shared, in_left, in_right, out_left, out_right, t, rate, origin, reference_tempo);
  }

  // The fade follows the chain so that it also smooths the chain switching on or off. The audition
  // tone comes after both and is neither processed nor faded by them, but the gain still applies
  // to it.
  run_chain(shared, capturing, out_left, out_right);
  apply_crossfade(out_left, out_right);
  // Bypass skips the call altogether, so a tone in progress pauses and resumes afterwards.
  if (!bypass) mix_audition(out_left, out_right, rate);

  const float gain_setting = shared.output_gain.load(kRelaxed);
  const float gain = bypass                        ? 1.0f
                     : std::isfinite(gain_setting) ? std::clamp(gain_setting, 0.0f, 2.0f)
                                                   : 1.0f;
  if (std::fabs(gain - 1.0f) > 1e-4f) {
    for (float& s : out_left) s *= gain;
    for (float& s : out_right) s *= gain;
  }
  shared.peak_left.store(abs_peak(out_left), kRelaxed);
  shared.peak_right.store(abs_peak(out_right), kRelaxed);
  last_left_ = out_left[n - 1];
  last_right_ = out_right[n - 1];
  shared.position.store(position_, kRelaxed);
  return position_;
}

// Works out where in the take the block starts and how fast to read. With an origin only beats are
// used; with a locked tempo, beats if they are valid; otherwise the sample position, then beats.
// If none is usable, playback continues from position_ at speed 1.
void BlockOutput::play_host_synced(PluginShared& shared, bool capturing, InputChannel in_left,
                                   InputChannel in_right, std::span<float> out_left,
                                   std::span<float> out_right, const vst3::TransportSnapshot& t,
                                   std::optional<std::int64_t> host_sample_position,
                                   std::uint32_t rate, double origin,
                                   double reference_tempo) noexcept {
  const std::size_t n = out_left.size();
  if (preview_playing_) set_preview(shared, false);
  host_sync_active_ = true;

  // Some hosts report sample position 0 during playback; only trust a zero
  // when the musical position agrees that the song is at its start.
  const bool sample_usable = host_sample_position && (*host_sample_position != 0 ||
                                                      !t.position_valid || t.position <= 0.01);
  double position = position_;
  double speed = 1.0;
  auto from_beats = [&] {
    // To the sample: a block read from a rounded beat position would start a few
    // frames off, and differently each block.
    position = (t.exact_position() - origin) * 60.0 / reference_tempo;
    speed = std::clamp(t.tempo / reference_tempo, 0.25, 2.5);
    last_musical_valid_ = true;
    last_musical_ = t.position;
  };
  const double locked = shared.locked_tempo.load(kRelaxed);
  const bool locked_valid = base::kHostTempoRange.holds(locked);

  if (origin > 1e-6) {
    if (t.position_valid) from_beats();
  } else if (locked_valid && t.position_valid) {
    from_beats();
  } else if (sample_usable) {
    const std::int64_t sample = *host_sample_position;
    if (anchor_valid_ && sample > anchor_position_ && anchor_length_ != 0) {
      // Compares how far the host moved with the length of the previous block: 256 samples after a
      // block of 512 is a rate of 0.5. Ratios outside 0.2 to 2.6 count as jumps and leave the rate
      // alone, and ones within 0.005 of 1 snap to 1, which allows the plain copy.
      const double ratio =
          static_cast<double>(sample - anchor_position_) / static_cast<double>(anchor_length_);
      if (ratio >= 0.2 && ratio <= 2.6)
        sync_rate_ = std::fabs(ratio - 1.0) <= 0.005 ? 1.0 : std::clamp(ratio, 0.25, 2.5);
    }
    anchor_valid_ = true;
    anchor_position_ = sample;
    anchor_length_ = n;
    if (t.position_valid) {
      last_musical_valid_ = true;
      last_musical_ = t.position;
    }
    position = static_cast<double>(sample) / rate;
    speed = sync_rate_;
  } else if (t.position_valid) {
    from_beats();
  }

  // A take that begins inside this block: the input plays up to its first frame,
  // and the render from that frame on.
  const std::size_t lead = frames_before_take(position, speed, rate, n);
  // At 48000 Hz and speed 1, a position of -0.001 s in a 128-frame block gives a lead of 48, and
  // the other 80 frames read the render from time 0.
  const double start = lead == 0 ? position : position + speed * static_cast<double>(lead) / rate;
  const bool has_input = in_left.has_value() || in_right.has_value();
  // The input passes through unchanged unless the render covers the start and there are edits to
  // hear. Without any input the render plays even when there are no edits.
  const bool choose_corrected = !shared.compare_original.load(kRelaxed) &&
                                !shared.bypass.load(kRelaxed) && !capturing && lead < n &&
                                corrected_ && start < buffer_duration(*corrected_) &&
                                (shared.has_edits.load(kRelaxed) || !has_input);
  // The fade of a switch runs from the block's start; where the take begins inside
  // the block, the input plays on there and the render starts on the input's own
  // sample, so nothing is faded.
  const bool switches_inside = choose_corrected && lead > 0;
  // Besides a change of source, a position more than 4 ms from where the last block ended is a
  // jump and needs a fade.
  if ((choose_corrected != corrected_chosen_ && !switches_inside) ||
      (choose_corrected && expected_valid_ && std::fabs(position - expected_position_) > 0.004))
    start_crossfade();
  corrected_chosen_ = choose_corrected;

  if (choose_corrected) {
    if (lead > 0)
      copy_input_to_output(in_left, in_right, out_left.first(lead), out_right.first(lead));
    read_buffer_block(*corrected_, start, rate, speed, out_left.subspan(lead),
                      out_right.subspan(lead));
  } else {
    copy_input_to_output(in_left, in_right, out_left, out_right);
  }

  // The expected position stays negative ahead of the take, so the jump test holds there too; only
  // position_ is limited to 0.
  expected_position_ = position + speed * static_cast<double>(n) / rate;
  expected_valid_ = true;
  position_ = std::max(0.0, expected_position_);
}

void BlockOutput::play_preview(PluginShared& shared, InputChannel in_left, InputChannel in_right,
                               std::span<float> out_left, std::span<float> out_right,
                               const vst3::TransportSnapshot& t, std::uint32_t rate, double origin,
                               double reference_tempo) noexcept {
  const std::size_t n = out_left.size();
  // The first stopped block after host playback discards the sync state, so the next start is not
  // compared with a position from before the stop.
  if (host_sync_active_) {
    host_sync_active_ = false;
    corrected_chosen_ = false;
    anchor_valid_ = false;
    expected_valid_ = false;
    sync_rate_ = 1.0;
  }
  if (t.position_valid) {
    // A jump of the host cursor while stopped moves the preview there.
    if (last_musical_valid_ && std::fabs(t.position - last_musical_) > 1e-4) {
      if (preview_playing_) set_preview(shared, false);
      position_ = std::max(0.0, (t.exact_position() - origin) * 60.0 / reference_tempo);
    }
    last_musical_valid_ = true;
    last_musical_ = t.position;
  }

  // Comparing with a missing original gives an empty source, not the corrected render; the preview
  // then stops in silence.
  const SharedBuffer& source = shared.compare_original.load(kRelaxed) ? original_
                               : corrected_                           ? corrected_
                                                                      : original_;
  // Bypass does not end the preview: position_ stands still and playback goes on from there
  // afterwards.
  if (!preview_playing_ || shared.bypass.load(kRelaxed)) {
    copy_input_to_output(in_left, in_right, out_left, out_right);
    return;
  }
  if (!source) {
    set_preview(shared, false);
    zero(out_left);
    zero(out_right);
    return;
  }

  const double d = buffer_duration(*source);
  double range_start = 0.0;
  double range_end = d;
  if (loop_set_) {
    // The loop ends may come in either order: 8 s and 5 s in a longer take play 5 to 8. Ranges of
    // 20 ms or less are ignored.
    const double a = std::clamp(std::min(loop_start_, loop_end_), 0.0, d);
    const double b = std::clamp(std::max(loop_start_, loop_end_), 0.0, d);
    if (a + 0.02 < b) {  // false for NaN bounds: the whole recording plays
      range_start = a;
      range_end = b;
    }
  }
  // The chosen source may be shorter than the one position_ was set for, so it is limited again
  // here.
  const double position = std::min(std::max(d, 0.0), std::max(0.0, position_));
  read_buffer_block(*source, position, rate, 1.0, out_left, out_right);
  const double next = position + static_cast<double>(n) / rate;
  // The range end is tested once per block. A position before range_start is not moved; playback
  // simply runs on into the range.
  if (next < range_end) {
    position_ = next;
  } else if (shared.loop.load(kRelaxed) && range_end > range_start + 0.02) {
    position_ = range_start;
    start_crossfade();
  } else {
    position_ = std::min(range_end, d);
    set_preview(shared, false);
  }
}

void BlockOutput::run_chain(const PluginShared& shared, bool capturing, std::span<float> out_left,
                            std::span<float> out_right) noexcept {
  // Bit 0 is the on switch and the remaining bits hold the preset index plus one, 0 meaning none:
  // 7 is enabled with preset 2. A single load keeps the two parts consistent.
  const std::uint64_t selection = shared.dsp_selection.load(kRelaxed);
  const bool enabled = (selection & 1u) != 0;
  const std::uint64_t code = selection >> 1;
  if (enabled && code != 0) {
    const std::size_t preset = static_cast<std::size_t>(code - 1);
    // The index is remembered only when the chain accepts it; a refused one keeps the previous
    // preset and is tried again next block.
    if (chain_preset_ != preset && chain_.select_preset(preset) != nullptr) {
      chain_preset_ = preset;
      if (chain_active_) start_crossfade();
    }
  }
  const bool runs = enabled && !capturing && !shared.compare_original.load(kRelaxed) &&
                    !shared.bypass.load(kRelaxed);
  if (runs) {
    if (!chain_active_) {
      chain_.reset();
      start_crossfade();
      chain_active_ = true;
    }
    chain_.process(out_left, out_right);
  } else if (chain_active_) {
    chain_.reset();
    start_crossfade();
    chain_active_ = false;
  }
}

void BlockOutput::apply_crossfade(std::span<float> out_left, std::span<float> out_right) noexcept {
  for (std::size_t i = 0; i < out_left.size() && crossfade_remaining_ > 0; ++i) {
    // The weight starts at 0, so the first faded sample equals the held one and there is no step.
    // A block shorter than the fade leaves the rest to the next block.
    const float w = 1.0f - static_cast<float>(crossfade_remaining_) / kCrossfadeFrames;
    out_left[i] = out_left[i] * w + held_left_ * (1.0f - w);
    out_right[i] = out_right[i] * w + held_right_ * (1.0f - w);
    --crossfade_remaining_;
  }
}

void BlockOutput::mix_audition(std::span<float> out_left, std::span<float> out_right,
                               std::uint32_t rate) noexcept {
  if (tone_remaining_ == 0) return;
  const std::uint64_t elapsed = tone_total_ - tone_remaining_;  // at the block start
  // The fade-in lasts 1/80 s, 600 frames at 48000 Hz; the minimum of 1 avoids dividing by zero at
  // tiny rates.
  const float fade_in_frames = static_cast<float>(std::max<std::uint32_t>(rate / 80, 1));
  const float step = 2.0f * std::numbers::pi_v<float> * tone_frequency_ / static_cast<float>(rate);
  for (std::size_t i = 0; i < out_left.size() && tone_remaining_ > 0; ++i) {
    const float fade_in = std::min(static_cast<float>(elapsed + i) / fade_in_frames, 1.0f);
    // Stays at 1 until 65% of the tone is left, then falls linearly: at 48000 Hz that covers the
    // last 8736 of 13440 frames.
    const float fade_out = std::min(
        static_cast<float>(tone_remaining_) / (0.65f * static_cast<float>(tone_total_)), 1.0f);
    const float sample = std::sin(tone_phase_) * 0.18f * fade_in * fade_out;
    out_left[i] += sample;
    out_right[i] += sample;
    // Wrapping keeps the phase small, where a float is still precise, and storing it lets the sine
    // continue smoothly into the next block.
    tone_phase_ = std::fmod(tone_phase_ + step, 2.0f * std::numbers::pi_v<float>);
    --tone_remaining_;
  }
}

}  // namespace ludmark
