/*
 * Synthesizes plucked-string takes to test find_pluck_times, which returns the strike times in
 * seconds, and start_notes_at_plucks, which fits transcribed notes to such times. struck_take sums
 * the strikes into one mono buffer, so the true strike times are known in advance and the results
 * are held to within kPlaceS of them. The note tests feed hand-written pluck times first, and the
 * last test joins both functions on one synthesized line.
 */
#include "grumbolt/service/transcribe/postprocess/pluck_starts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace grumbolt {
namespace {

// One struck string: a fundamental and its octave at half the level, rising in
// 2 ms, fading by 14 dB a second and released over 10 ms at the end; slid in
// from `from_hz` to `hz` over `glide_s` when they differ, and swelling and
// falling by `tremolo_db` five times a second when it is not 0 (two strings
// beating, a chorus).
struct Strike {
  // Designated initializers set just the fields a case varies, so these defaults describe the
  // plain strike: half a second at 41.2 Hz.
  double at_s = 0.0;
  double length_s = 0.5;
  double hz = 41.2;
  double peak = 0.5;
  double from_hz = 0.0;  // 0: no slide
  double glide_s = 0.09;
  double tremolo_db = 0.0;
};

constexpr double kAttackS = 0.002;
constexpr double kReleaseS = 0.010;
// Exponent of the decay: exp(-1.6) over one second is 20 x 1.6 x log10(e) = 13.9 dB.
constexpr double kFadePerS = 1.6;
constexpr double kTremoloHz = 5.0;

// The depth m of 1 + m sin(...) that swings by `db` from trough to crest.
double tremolo_depth(double db) {
  // For 5 dB the ratio is 1.778 and the depth 0.778 / 2.778 = 0.28; check: 1.28 / 0.72 = 1.778.
  // For 0 dB the depth is 0 and the tremolo factor stays 1.
  const double ratio = std::pow(10.0, db / 20.0);
  return (ratio - 1.0) / (ratio + 1.0);
}

pcm::AudioBuffer struck_take(const std::vector<Strike>& strikes, std::uint32_t rate,
                             double length_s = 2.0, double gain = 1.0) {
  std::vector<float> x(static_cast<std::size_t>(length_s * rate), 0.0f);
  for (const Strike& s : strikes) {
    double phase = 0.0;
    const auto first = static_cast<std::size_t>(s.at_s * rate);
    const auto count = static_cast<std::size_t>(s.length_s * rate);
    // A strike that runs past the end of the take is cut there.
    for (std::size_t i = 0; i < count && first + i < x.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      // Runs from 0 to 1 during the slide and stays at 1 afterwards, or from the outset when there
      // is no slide.
      const double glide = s.from_hz > 0.0 && t < s.glide_s ? t / s.glide_s : 1.0;
      const double hz = s.from_hz > 0.0 ? s.from_hz + (s.hz - s.from_hz) * glide : s.hz;
      // The phase is accumulated sample by sample because the frequency may change; computing it
      // as hz x t would make the wave jump during a slide.
      phase += 2.0 * std::numbers::pi * hz / rate;
      const double rise = std::min(t / kAttackS, 1.0);
      // Falls from 1 to 0 over the last 10 ms, so the end of a strike makes no click that could
      // pass for a pluck.
      const double release = std::clamp((s.length_s - t) / kReleaseS, 0.0, 1.0);
      const double tremolo =
          1.0 + tremolo_depth(s.tremolo_db) * std::sin(2.0 * std::numbers::pi * kTremoloHz * t);
      const double level = s.peak * gain * rise * release * tremolo * std::exp(-kFadePerS * t);
      // Adding instead of assigning lets a new strike sound over one that is still ringing.
      x[first + i] += static_cast<float>(level * (std::sin(phase) + 0.5 * std::sin(2.0 * phase)));
    }
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), rate);
}

// Plucks are placed to within two level steps of the strike.
constexpr double kPlaceS = 0.005;

TEST(FindPluckTimes, EachStrikeIsOnePluckAtEveryLevelAndRate) {
  struct Case {
    const char* label;
    std::vector<Strike> strikes;
    std::vector<double> plucks;
  };
  // The first two strikes end at 0.84 s, which leaves a gap before 0.9. The ringing case keeps its
  // soft string sounding until 1.4 s, across the louder strike at 0.7. The faint strike has a peak
  // of 0.5 x 10^-2.5 = 0.0016 and must yield no pluck.
  const Case cases[] = {
      {"two strikes of E1 with a release between",
       {{.at_s = 0.3, .length_s = 0.54}, {.at_s = 0.9, .length_s = 0.54}},
       {0.3, 0.9}},
      {"a slide into A1 from F#1", {{.at_s = 0.4, .hz = 55.0, .from_hz = 46.2}}, {0.4}},
      {"a strike over a string still ringing",
       {{.at_s = 0.2, .length_s = 1.2, .peak = 0.15}, {.at_s = 0.7, .hz = 49.0}},
       {0.2, 0.7}},
      {"a strike 50 dB below the loudest is noise",
       {{.at_s = 0.2}, {.at_s = 1.2, .peak = 0.5 * std::pow(10.0, -50.0 / 20.0)}},
       {0.2}},
      {"a strike at the take's start", {{.at_s = 0.0, .length_s = 1.0}}, {0.0}},
      {"a string beating by 5 dB is struck once",
       {{.at_s = 0.3, .length_s = 1.5, .tremolo_db = 5.0}},
       {0.3}},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t rate : {22050u, 44100u, 48000u}) {
      // The second gain is -24 dB, a factor of about 0.063. The same plucks are expected, so
      // detection has to depend on levels relative to the take, not on absolute ones.
      for (const double gain : {1.0, std::pow(10.0, -24.0 / 20.0)}) {
        const std::vector<double> got = find_pluck_times(struck_take(c.strikes, rate, 2.0, gain));
        const std::string where = std::string(c.label) + " at " + std::to_string(rate) + " Hz";
        ASSERT_EQ(got.size(), c.plucks.size()) << where << ", gain " << gain;
        for (std::size_t i = 0; i < got.size(); ++i)
          EXPECT_NEAR(got[i], c.plucks[i], kPlaceS) << where << ", pluck " << i;
      }
    }
  }
}

TEST(FindPluckTimes, ReadsEveryChannelOfEveryLayout) {
  // The strike goes into the second channel beside a silent first one, so a reader of the first
  // channel alone would find nothing.
  const pcm::AudioBuffer mono = struck_take({{.at_s = 0.5}}, 44100, 1.0);
  const std::vector<float> silence(mono.samples.size(), 0.0f);
  std::vector<float> planar = silence;
  // Planar data holds the whole first channel and then the whole second; the interleaved copy
  // below alternates silence and strike sample by sample.
  planar.insert(planar.end(), mono.samples.begin(), mono.samples.end());
  std::vector<float> interleaved;
  for (float x : mono.samples) interleaved.insert(interleaved.end(), {0.0f, x});
  for (const bool is_planar : {true, false}) {
    const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), is_planar ? planar : interleaved,
                                  44100, is_planar);
    const std::vector<double> got = find_pluck_times(stereo);
    ASSERT_EQ(got.size(), 1u) << is_planar;
    EXPECT_NEAR(got[0], 0.5, kPlaceS) << is_planar;
  }
}

TEST(FindPluckTimes, BrokenSamplesCountAsSilence) {
  pcm::AudioBuffer no_rate = struck_take({{.at_s = 0.5}}, 44100, 1.0);
  // A rate of 0 gives samples no time, so the result is empty even though the strike is in the
  // data.
  no_rate.sample_rate = 0;
  EXPECT_TRUE(find_pluck_times(no_rate).empty());
  EXPECT_TRUE(find_pluck_times(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {}, 44100)).empty());
  std::vector<float> broken(44100, std::nanf(""));
  EXPECT_TRUE(
      find_pluck_times(pcm::AudioBuffer(pcm::ChannelLayout::mono(), broken, 44100)).empty());
  // Samples that are no numbers count as silence: the strike is still found.
  pcm::AudioBuffer spoiled = struck_take({{.at_s = 0.5}}, 44100, 1.0);
  // Sample 100 lies in the silence before the strike at sample 22050, and sample 30000 inside its
  // ringing.
  spoiled.samples[100] = std::numeric_limits<float>::infinity();
  spoiled.samples[30000] = std::nanf("");
  const std::vector<double> found = find_pluck_times(spoiled);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0], 0.5, kPlaceS);
  // No channels: samples but no frames.
  EXPECT_TRUE(
      find_pluck_times(pcm::AudioBuffer(pcm::ChannelLayout::multi(0), {0.5f}, 44100)).empty());
}

// Converts a start and end in milliseconds to the start and duration in seconds of a
// TranscribedNote, with a fixed velocity of 90.
TranscribedNote ms_note(double start, double end, std::uint8_t pitch = 28) {
  return {start / 1000.0, (end - start) / 1000.0, pitch, 90};
}

TEST(StartNotesAtPlucks, EachNoteStartsAtItsOwnPluck) {
  // The end is a point in time, not a length.
  struct Span {
    double start, end;  // ms
    std::uint8_t pitch = 28;
  };
  struct Case {
    const char* label;
    std::vector<Span> notes;
    std::vector<double> plucks;  // ms
    std::vector<Span> out;
  };
  // Plucks 101 ms before or 31 ms after a start are out of reach. An earlier pluck pulls the start
  // back, a later one just marks the note as plucked. In the copy case {836, 917} lasts 81 ms, has
  // no pluck of its own and touches a plucked note of the same pitch, so it goes. Of starts 1000
  // and 1050, pluck 1028 is nearer the second (22 against 28), which then trims the first; 1018 is
  // nearer the first and moves nothing.
  const Case cases[] = {
      {"a slide reported once its pitch settled", {{2172, 2428, 30}}, {2130}, {{2130, 2428, 30}}},
      {"a pluck just after the start leaves the start", {{1000, 1300}}, {1020}, {{1000, 1300}}},
      {"a pluck 101 ms early belongs to no note", {{1000, 1300}}, {899}, {{1000, 1300}}},
      {"a pluck 31 ms late belongs to no note", {{1000, 1300}}, {1031}, {{1000, 1300}}},
      {"the early copy of a plucked note is dropped",
       {{300, 836, 42}, {836, 917}, {917, 1219}},
       {300, 915},
       {{300, 836, 42}, {915, 1219}}},
      {"a copy 31 ms before the note is kept",
       {{836, 886}, {917, 1219}},
       {915},
       {{836, 886}, {915, 1219}}},
      {"a copy of another pitch is kept",
       {{836, 917, 40}, {917, 1219}},
       {915},
       {{836, 915, 40}, {915, 1219}}},
      {"a note of 201 ms is no copy", {{716, 917}, {917, 1219}}, {915}, {{716, 915}, {915, 1219}}},
      {"a copy before a note without a pluck is kept",
       {{836, 917}, {917, 1219}},
       {},
       {{836, 917}, {917, 1219}}},
      {"a plucked note before a repeat is kept",
       {{836, 917}, {917, 1219}},
       {830, 915},
       {{830, 915}, {915, 1219}}},
      {"one pluck goes to the nearer note: the later",
       {{1000, 1050, 40}, {1050, 1400}},
       {1028},
       {{1000, 1028, 40}, {1028, 1400}}},
      {"one pluck goes to the nearer note: the earlier",
       {{1000, 1050, 40}, {1050, 1400}},
       {1018},
       {{1000, 1050, 40}, {1050, 1400}}},
      {"a pluck after the start still marks a note as plucked",
       {{836, 917}, {917, 1219}},
       {930},
       {{917, 1219}}},
  };
  for (const Case& c : cases) {
    std::vector<TranscribedNote> notes;
    for (const Span& s : c.notes) notes.push_back(ms_note(s.start, s.end, s.pitch));
    std::vector<double> plucks;
    for (const double p : c.plucks) plucks.push_back(p / 1000.0);
    const std::vector<TranscribedNote> got = start_notes_at_plucks(notes, plucks);
    ASSERT_EQ(got.size(), c.out.size()) << c.label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Compared in milliseconds with a small tolerance, since the values went through seconds and
      // back.
      EXPECT_NEAR(got[i].start * 1000.0, c.out[i].start, 1e-6) << c.label << ", note " << i;
      // The end is rebuilt from start and duration, so a note whose start moves back must grow by
      // the same amount to keep its end.
      EXPECT_NEAR((got[i].start + got[i].duration) * 1000.0, c.out[i].end, 1e-6)
          << c.label << ", note " << i;
      EXPECT_EQ(got[i].pitch, c.out[i].pitch) << c.label << ", note " << i;
      EXPECT_EQ(got[i].velocity, 90) << c.label;
    }
  }
}

// The take's own plucks: a line whose second note is reported late and whose
// third has an early copy comes out one note a strike, each at its strike.
TEST(StartNotesAtPlucks, ALineOfStrikesGivesOneNoteAStrike) {
  // The second strike slides up from 36.7 Hz and its note is reported 75 ms late, at 975. The note
  // 1436..1518 is the early copy of the third: 82 ms long, the same pitch and 64 ms ahead of the
  // strike at 1.5 s, too far for that pluck to be its own.
  const pcm::AudioBuffer take =
      struck_take({{.at_s = 0.3, .length_s = 0.54, .hz = 82.4},
                   {.at_s = 0.9, .length_s = 0.54, .hz = 41.2, .from_hz = 36.7},
                   {.at_s = 1.5, .length_s = 0.45, .hz = 41.2}},
                  44100);
  const std::vector<TranscribedNote> got = start_notes_at_plucks(
      {ms_note(312, 840, 40), ms_note(975, 1436), ms_note(1436, 1518), ms_note(1518, 1950)},
      find_pluck_times(take));
  ASSERT_EQ(got.size(), 3u);
  // The strikes are evenly spaced, so the expected starts are 0.3, 0.9 and 1.5 s.
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i].start, 0.3 + 0.6 * static_cast<double>(i), kPlaceS) << i;
}

}  // namespace
}  // namespace grumbolt
