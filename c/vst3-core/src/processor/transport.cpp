// Transport sanitising, velocity conversion and block event order.

#include "vst3/transport.h"

#include <cmath>

#include "base/saturate.h"
#include "base/tempo_range.h"

namespace vst3 {

// Both limits are inclusive, and a rate of 0 becomes kLowestSampleRate.
std::uint32_t TransportSnapshot::sanitized_sample_rate(std::uint32_t rate) noexcept {
  if (rate <= kLowestSampleRate) return kLowestSampleRate;
  return rate > kHighestSampleRate ? kHighestSampleRate : rate;
}

double TransportSnapshot::sanitized_tempo(double tempo) noexcept {
  return base::kScoreTempoRange.clamp_or_default(tempo);
}

TransportSnapshot TransportSnapshot::sanitized() const noexcept {
  TransportSnapshot t = *this;
  t.sample_rate = sanitized_sample_rate(t.sample_rate);
  t.tempo = sanitized_tempo(t.tempo);
  // Clearing the valid flag as well keeps the substituted 0.0 from passing for a position the host
  // reported.
  if (!std::isfinite(t.position)) {
    t.position = 0.0;
    t.position_valid = false;
  }
  // The numerator ends up in 1..16: 0 becomes 1 and 20 becomes 16.
  if (t.numerator == 0) t.numerator = 1;
  if (t.numerator > 16) t.numerator = 16;
  // Other denominators fall back to 4, so 3 and 32 both give 4.
  if (t.denominator != 2 && t.denominator != 4 && t.denominator != 8 && t.denominator != 16) {
    t.denominator = 4;
  }
  return t;
}

// True when the sample count, converted to beats, agrees with the position within the rounding
// tolerance. A NaN position fails the comparison and gives false.
bool TransportSnapshot::position_from_samples() const noexcept {
  if (!sample_position_valid) return false;
  const double from_samples = static_cast<double>(sample_position) * beats_per_sample();
  return std::fabs(from_samples - position) <= kHostPositionRounding;
}

// The sample count replaces the position only when the two agree; otherwise the position stands,
// even if a sample count is present.
double TransportSnapshot::exact_position() const noexcept {
  return position_from_samples() ? static_cast<double>(sample_position) * beats_per_sample()
                                 : position;
}

// A note-on never yields 0, because MIDI reads a note-on with velocity 0 as a note-off. A velocity
// of 0.001 scales to 0.127, rounds to 0 and is raised to 1.
std::uint8_t HostMidiEvent::velocity_7bit() const noexcept {
  if (!note_on) return 0;
  float v = velocity;
  if (!(v > 0.0f)) v = 0.0f;  // NaN records like silence, then as the minimum
  if (v > 1.0f) v = 1.0f;
  const int r = base::saturating_round<int>(v * 127.0f);
  return static_cast<std::uint8_t>(r < 1 ? 1 : (r > 127 ? 127 : r));
}

// Inverse of velocity_7bit for 1..127. Here 0 gives 1/127 and 200 gives 1.0.
float velocity_from_7bit(std::uint8_t v) noexcept {
  const int c = v < 1 ? 1 : (v > 127 ? 127 : v);
  return static_cast<float>(c) / 127.0f;
}

// A negative offset moves to the block start, while channel and pitch wrap by masking: channel 17
// becomes 1 and pitch 130 becomes 2. The velocity is stored as given and bounded only when
// velocity_7bit reads it.
HostMidiEvent make_note_on(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch,
                           float velocity) noexcept {
  return HostMidiEvent{offset < 0 ? 0 : offset, velocity, static_cast<std::uint8_t>(channel & 0x0F),
                       static_cast<std::uint8_t>(pitch & 0x7F), true};
}

HostMidiEvent make_note_off(std::int32_t offset, std::uint8_t channel,
                            std::uint8_t pitch) noexcept {
  return HostMidiEvent{offset < 0 ? 0 : offset, 0.0f, static_cast<std::uint8_t>(channel & 0x0F),
                       static_cast<std::uint8_t>(pitch & 0x7F), false};
}

// A velocity of 0 still makes a note-on, at 1/127; it is not turned into a note-off.
HostMidiEvent make_note_on_7bit(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch,
                                std::uint8_t velocity) noexcept {
  return make_note_on(offset, channel, pitch, velocity_from_7bit(velocity));
}

// Sanitises both fields itself, so a raw snapshot can be passed. At 120 BPM and 48000 Hz, if
// neither is altered, the result is 120 / 60 / 48000, or 1/24000 beat per sample.
BeatRate beats_per_sample(const TransportSnapshot& snapshot) noexcept {
  const double rate = TransportSnapshot::sanitized_sample_rate(snapshot.sample_rate);
  const double tempo = TransportSnapshot::sanitized_tempo(snapshot.tempo);
  return {tempo / 60.0 / rate, rate};
}

namespace {
bool before(const HostMidiEvent& a, const HostMidiEvent& b) noexcept {
  if (a.offset != b.offset) return a.offset < b.offset;
  // At equal offsets note-offs come first, so a note repeated on the same sample ends before it
  // starts again.
  if (a.note_on != b.note_on) return !a.note_on;
  if (a.channel != b.channel) return a.channel < b.channel;
  return a.pitch < b.pitch;
}
}  // namespace

// Insertion sort: it works in place without allocating, and costs little when the events are
// nearly in order. Events that compare equal, such as two differing only in velocity, keep their
// order.
void sort_block_events(std::span<HostMidiEvent> events) noexcept {
  for (std::size_t i = 1; i < events.size(); ++i) {
    const HostMidiEvent e = events[i];
    std::size_t j = i;
    while (j > 0 && before(e, events[j - 1])) {
      events[j] = events[j - 1];
      --j;
    }
    events[j] = e;
  }
}

}  // namespace vst3
