/*
 * Checks the value types shared by the transport and the event code. Snapshots are cleaned up by
 * sanitized(), and exact_position() chooses between the host's beats and beats worked out from its
 * sample count. Events convert velocities to and from seven bits and are put in a fixed order
 * within a block.
 */
#include "vst3/transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using vst3::HostMidiEvent;
using vst3::TransportSnapshot;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TransportSnapshot, SanitisesEveryField) {
  struct Case {
    TransportSnapshot in;
    TransportSnapshot out;
  };
  // Tempo is held to 20 to 300, the rate to 8000 to 384000 and the numerator to 1 to 16. A tempo
  // that is not finite becomes 120, and a position that is not finite becomes 0 and loses its
  // valid flag. Denominators 1, 6 and 32 become 4, while a negative position is kept.
  const Case cases[] = {
      {{kNaN, kInf, 0, 0, 1, true, true}, {120.0, 0.0, 8000, 1, 4, true, false}},
      {{10.0, 3.5, 8000, 17, 6, false, true}, {20.0, 3.5, 8000, 16, 4, false, true}},
      {{1000.0, -2.0, 500000, 3, 16, false, false}, {300.0, -2.0, 384000, 3, 16, false, false}},
      {{-kInf, -kInf, 8001, 16, 32, false, true}, {120.0, 0.0, 8001, 16, 4, false, false}},
      {{140.0, 1.0, 44100, 7, 8, true, true}, {140.0, 1.0, 44100, 7, 8, true, true}},
      {{90.0, 1.0, 48000, 2, 2, true, true}, {90.0, 1.0, 48000, 2, 2, true, true}},
  };
  for (const auto& c : cases) {
    const TransportSnapshot t = c.in.sanitized();
    EXPECT_EQ(t.tempo, c.out.tempo);
    EXPECT_EQ(t.position, c.out.position);
    EXPECT_EQ(t.sample_rate, c.out.sample_rate);
    EXPECT_EQ(t.numerator, c.out.numerator);
    EXPECT_EQ(t.denominator, c.out.denominator);
    EXPECT_EQ(t.playing, c.out.playing);
    EXPECT_EQ(t.position_valid, c.out.position_valid);
  }
  EXPECT_DOUBLE_EQ((TransportSnapshot{120.0, 0.0, 48000}).beats_per_sample(), 2.0 / 48000.0);
}

// A host that writes its musical position in ticks of 1/`ticks` quarter note, rounded
// down, as Ardour 7 does with 1920.
double rounded_beats(std::int64_t sample, double tempo, std::uint32_t rate, double ticks) {
  // Sample 104192 at 120 BPM and 48 kHz is 4.34133 beats, or 8335.36 ticks of 1/1920; rounded down
  // to 8335 that gives 4.34115.
  return std::floor(static_cast<double>(sample) * tempo / 60.0 / rate * ticks) / ticks;
}

TEST(TransportSnapshot, ExactPositionFollowsTheSamplesOnlyWhereTheHostRoundsItsBeats) {
  struct Case {
    const char* name;
    double tempo;
    std::uint32_t rate;
    std::int64_t sample;
    double position;
    bool sample_valid;
    bool from_samples;  // else the host's own position
  };
  // Samples win where both positions agree to within the rounding. Sample 480000 gives 20 beats
  // against the host's 20.5, too far apart to be rounding, so the host's position stands.
  const Case cases[] = {
      {"1920 ticks, 120 BPM", 120.0, 48000, 104192, rounded_beats(104192, 120.0, 48000, 1920.0),
       true, true},
      {"1920 ticks, 97 BPM, 44.1 kHz", 97.0, 44100, 440333,
       rounded_beats(440333, 97.0, 44100, 1920.0), true, true},
      {"480 ticks", 120.0, 48000, 104192, rounded_beats(104192, 120.0, 48000, 480.0), true, true},
      {"an exact host", 140.0, 48000, 77777, 77777.0 * 140.0 / 60.0 / 48000.0, true, true},
      {"a tempo change earlier in the song", 120.0, 48000, 480000, 20.5, true, false},
      {"no sample position", 120.0, 48000, 104192, rounded_beats(104192, 120.0, 48000, 1920.0),
       false, false},
      {"sample position 0 while the song plays on", 120.0, 48000, 0, 3.0, true, false},
  };
  for (const Case& c : cases) {
    TransportSnapshot t{c.tempo, c.position, c.rate, 4, 4, true, true, c.sample_valid, c.sample};
    const double from_samples = static_cast<double>(c.sample) * c.tempo / 60.0 / c.rate;
    EXPECT_DOUBLE_EQ(t.exact_position(), c.from_samples ? from_samples : c.position) << c.name;
  }
}

TEST(HostMidiEvent, ConvertsVelocities) {
  struct Case {
    bool note_on;
    float velocity;
    std::uint8_t seven_bit;
  };
  // A note-on gives at least 1, because MIDI reads a note-on with velocity 0 as a note-off. 0.5 x
  // 127 = 63.5 rounds up to 64, and a note-off gives 0 whatever its velocity.
  const Case cases[] = {{true, 0.001f, 1},
                        {true, 2.0f, 127},
                        {true, 0.5f, 64},
                        {true, -1.0f, 1},
                        {true, std::numeric_limits<float>::quiet_NaN(), 1},
                        {false, 0.8f, 0}};
  for (const auto& c : cases) {
    HostMidiEvent e{0, c.velocity, 0, 60, c.note_on};
    EXPECT_EQ(e.velocity_7bit(), c.seven_bit) << c.velocity;
  }
  EXPECT_EQ(vst3::velocity_from_7bit(0), 1.0f / 127.0f);
  EXPECT_EQ(vst3::velocity_from_7bit(127), 1.0f);
  EXPECT_EQ(vst3::velocity_from_7bit(200), 1.0f);
  // The channel keeps its low four bits and the pitch its low seven.
  EXPECT_EQ(vst3::make_note_on(3, 0x1F, 0xFF, 0.5f), (HostMidiEvent{3, 0.5f, 0x0F, 0x7F, true}));
}

TEST(SortBlockEvents, OrdersByOffsetThenOffBeforeOnThenChannelAndPitch) {
  std::vector<HostMidiEvent> events = {
      {10, 0.5f, 0, 60, true}, {10, 0.0f, 0, 60, false}, {3, 0.5f, 2, 10, true},
      {10, 0.0f, 1, 5, false}, {10, 0.0f, 0, 61, false}, {3, 0.7f, 2, 10, true},
  };
  vst3::sort_block_events(events);
  // At offset 10 the note-off for pitch 60 precedes its note-on; the other way round, the off
  // would cut the new note. The off on channel 1 also precedes the on on channel 0, so kind ranks
  // above channel.
  const std::vector<HostMidiEvent> expected = {
      {3, 0.5f, 2, 10, true},   {3, 0.7f, 2, 10, true},  // equal keys keep their order
      {10, 0.0f, 0, 60, false}, {10, 0.0f, 0, 61, false},
      {10, 0.0f, 1, 5, false},  {10, 0.5f, 0, 60, true},
  };
  EXPECT_EQ(events, expected);
}

}  // namespace
