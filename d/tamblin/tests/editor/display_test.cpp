// The display strip's texts: clock, level, key, tempo, position badge and chord
// sections, worked out from the session.

#include "views/display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamblin::views {
namespace {

using base::Language;

// A session with an audio path counts as having a song, which decides whether a missing tempo
// reads as still being estimated.
PracticeSession song() {
  PracticeSession s;
  s.currentAudioPath = "/music/song.wav";
  return s;
}

TEST(DisplayTexts, ClockAndLevel) {
  // 61234 ms is 1 minute, 1 second and 234 ms, shown to a tenth. Minutes are not carried into
  // hours, so 100 of them take three digits.
  EXPECT_EQ(clock_text(61234), "01:01.2");
  EXPECT_EQ(clock_text(100ull * 60000), "100:00.0");
  EXPECT_EQ(clock_text(0), "00:00.0");
  struct Case {
    float level;
    const char* text;
  };
  // The level is 20 times its base-10 logarithm: 0.69 gives about -3.2. Zero, negative, NaN and
  // infinite levels all read as minus infinity. 1.0045 is about 0.04 dB and rounds to zero, so it
  // gets no plus sign.
  const Case cases[] = {
      {0.0f, "\u2212\u221E dB"}, {-1.0f, "\u2212\u221E dB"},
      {NAN, "\u2212\u221E dB"},  {INFINITY, "\u2212\u221E dB"},
      {1.0f, "0.0 dB"},          {1.02f, "+0.2 dB"},
      {0.69f, "-3.2 dB"},        {1.0045f, "0.0 dB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(level_db_text(Language::English, c.level), c.text) << c.level;
  EXPECT_EQ(level_db_text(Language::German, 0.69f), "-3,2 dB");
}

TEST(DisplayTexts, TempoFollowsTheSpeed) {
  PracticeSession s = song();
  s.bpm = 120.0f;
  s.speedFactor = 1.5;
  TempoSectionText t = tempo_section_text(Language::English, s);
  // 120 BPM at a speed of 1.5 plays at 180, and the second line then keeps the original. At a
  // speed of 1 the two agree, so the tip takes its place.
  EXPECT_EQ(t.value, "180");
  EXPECT_EQ(t.second_line, "Original \u00B7 120 BPM");
  s.bpm = 118.3f;
  s.speedFactor = 1.0;
  t = tempo_section_text(Language::German, s);
  EXPECT_EQ(t.value, "118,3");
  EXPECT_EQ(t.second_line, "Das Tempo folgt der Wiedergabegeschwindigkeit.")
      << "the tip, in the editor's language";
  s.bpm.reset();
  t = tempo_section_text(Language::English, s);
  // There is a song but no tempo yet, so it is pending. The empty session below has nothing to
  // wait for and shows a dash.
  EXPECT_TRUE(t.pending);
  EXPECT_EQ(t.value, "Estimating…");
  EXPECT_EQ(tempo_section_text(Language::English, PracticeSession{}).value, "\u2014");
  // The analysis ended without a tempo: no more estimating.
  t = tempo_section_text(Language::English, s, false);
  EXPECT_FALSE(t.pending);
  EXPECT_EQ(t.value, "\u2014");
}

TEST(DisplayTexts, KeyCaptionIsTheRoundedShift) {
  PracticeSession s;
  s.pitchShift = -2.5f;
  KeySectionText k = key_section_text(Language::English, s);
  // A half rounds away from zero, so -2.5 reads as -3.
  EXPECT_EQ(k.shift, "-3 st");
  EXPECT_EQ(k.value, "\u2014");
  EXPECT_TRUE(k.show_caption) << "a shift shows without a key";
  s.pitchShift = NAN;
  EXPECT_EQ(key_section_text(Language::English, s).shift, "Original") << "NaN counts as 0";
  s.pitchShift = 0.4f;
  k = key_section_text(Language::English, s);
  EXPECT_EQ(k.shift, "Original");
  // A shift of 0.4 rounds to none and there is no key either, so nothing is left for a caption or
  // a summary.
  EXPECT_FALSE(k.show_caption);
  EXPECT_FALSE(k.summary);
  s.keySignature = KeySignature{"C", "major", 0.9f};
  s.pitchShift = 2.0f;
  k = key_section_text(Language::English, s);
  EXPECT_EQ(k.shift, "+2 st");
  EXPECT_EQ(k.tone, DisplayTone::Primary);
  EXPECT_EQ(*k.summary, k.value + " \u00B7 +2 st");
}

// The key reads in the program's language, from the catalog.
TEST(DisplayTexts, KeyNameInTheProgramsLanguage) {
  PracticeSession s;
  s.keySignature = KeySignature{"C", "major", 0.9f};
  const struct {
    Language language;
    const char* major;
  } cases[] = {
      {Language::English, "C Maj"}, {Language::German, "C-Dur"}, {Language::French, "C majeur"}};
  for (const auto& c : cases) EXPECT_EQ(key_section_text(c.language, s).value, c.major);
  s.keySignature = KeySignature{"D", "minor", 0.9f};
  s.pitchShift = 2.0f;
  // The name is that of the shifted key: D minor raised by 2 semitones is E minor.
  EXPECT_EQ(key_section_text(Language::German, s).value, "E-Moll");
  // German readers take "B" for B flat: B major is "H-Dur", B flat major "B-Dur".
  s.keySignature = KeySignature{"C", "major", 0.9f};
  // One semitone down from C passes below the start of the octave and has to wrap round to B.
  s.pitchShift = -1.0f;
  EXPECT_EQ(key_section_text(Language::German, s).value, "H-Dur");
  EXPECT_EQ(key_section_text(Language::English, s).value, "B Maj");
  s.pitchShift = -2.0f;
  EXPECT_EQ(key_section_text(Language::German, s).value, "B-Dur");
}

TEST(DisplayTexts, BypassWinsThePositionBadge) {
  PracticeSession s = song();
  s.playerState.positionMs = 61234;
  s.loopRegion = LoopRegion{1000, 5000, true};
  s.hostSync = true;
  s.bypass = true;
  // Bypass, host sync and a loop are all on at once, and the test takes them away in turn to show
  // the order: bypass first, then host sync, then the loop.
  PositionSectionText p = position_section_text(Language::English, s, true);
  EXPECT_EQ(p.value, "01:01.2");
  EXPECT_EQ(*p.badge, "BYPASS ACTIVE");
  EXPECT_EQ(p.badge_tone, DisplayTone::Warning);
  s.bypass = false;
  EXPECT_EQ(*position_section_text(Language::English, s, true).badge, "DAW HOST SYNC");
  // The session still asks for host sync, but the last argument says there is no host transport,
  // so the loop's badge comes through. The position need not lie inside the loop.
  p = position_section_text(Language::English, s, false);
  EXPECT_EQ(*p.badge, "00:01.0 \u2013 00:05.0") << "no host transport: the loop";
  EXPECT_EQ(p.summary, "01:01.2 /  00:00.0 \u00B7 00:01.0 \u2013 00:05.0");
  s.loopRegion->enabled = false;
  EXPECT_FALSE(position_section_text(Language::English, s, false).badge);
}

TEST(DisplayTexts, ChordSectionFindsTheMarkerAfterThePosition) {
  const std::vector<ChordMarker> markers{
      {"C", "1", 1000, 0x91, true},
      {"Am7", "6m7", 2000, 0x211, true},
      {"F", "4", 3000, 0x221, false},
  };
  // At 1500 the first marker after the position is Am7 at 2000, and it becomes the value. The
  // caption names the marker following it.
  ChordSectionText t = chord_section_text(Language::English, markers, 1500);
  EXPECT_EQ(t.value, "Am7");
  EXPECT_EQ(*t.caption, "Next  F");
  EXPECT_EQ(*t.degree, "Degree 6m7");
  EXPECT_EQ(t.hover, "Am7 \u00B7 Degree 6m7 \u00B7 Next  F");
  t = chord_section_text(Language::English, markers, 2500);
  EXPECT_EQ(t.value, "\u2014") << "the found marker is only the next one";
  EXPECT_EQ(*t.caption, "Next  F");
  // With only two markers left, Am7 is still found but nothing follows it, so the caption becomes
  // the end text.
  t = chord_section_text(Language::English, std::span(markers).first(2), 1500);
  EXPECT_EQ(*t.caption, "END");
  EXPECT_TRUE(t.caption_is_end);
  // Past the last marker none is found, and caption and notes stay empty.
  t = chord_section_text(Language::English, markers, 9000);
  EXPECT_FALSE(t.caption);
  EXPECT_FALSE(t.notes);
}

// A comparison with NaN is false, so a plain maximum would depend on the order of its arguments.
// NaN is therefore tried on either side.
TEST(DisplayTexts, OutputPeakSkipsANaNChannel) {
  EXPECT_EQ(output_peak(NAN, 0.5f), 0.5f);
  EXPECT_EQ(output_peak(0.7f, 0.5f), 0.7f);
  EXPECT_EQ(output_peak(0.2f, NAN), 0.2f);
}

}  // namespace
}  // namespace tamblin::views
