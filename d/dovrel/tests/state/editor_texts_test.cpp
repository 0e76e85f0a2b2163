// The editor's own frame texts: the clock, the progress labels by stage, the status
// line's cases and which languages get the Chinese forms.

#include "state/editor_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

using base::Language;

TEST(EditorTexts, ClockSeconds) {
  // Tenths are cut off, not rounded: 59.99 stays at 00:59.9 instead of turning into a full minute,
  // and 75.25 is one minute and 15.2. Negative values and NaN show zero. Minutes are not carried
  // into hours, so 6000 seconds read 100:00.0.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {75.25, "01:15.2"},        {0.0, "00:00.0"},   {-4.0, "00:00.0"},
      {std::nan(""), "00:00.0"}, {59.99, "00:59.9"}, {6000.0, "100:00.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_clock_seconds(c.seconds), c.text) << c.seconds;
  // Far too large saturates instead of wrapping into a small time.
  EXPECT_NE(format_clock_seconds(std::numeric_limits<double>::infinity()), "00:00.0");
}

TEST(EditorTexts, ChineseFormsForEveryZhLanguageOnly) {
  const struct {
    Language language;
    bool chinese;
  } cases[] = {{Language::ChineseSimplified, true},
               {Language::ChineseTraditional, true},
               {Language::Japanese, false},
               {Language::English, false},
               {Language::Korean, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(localized_status_zh(c.language), c.chinese) << c.language;
    // Empty facts lead to the ready line. Only its difference from the English text is checked for
    // Chinese, not its wording; Japanese and Korean get the English line.
    const std::string ready = status_line_text(c.language, {});
    EXPECT_EQ(ready == "Ready \u00b7 Click Capture on this track or Transcribe Track", !c.chinese)
        << c.language;
  }
}

TEST(EditorTexts, ProgressByStage) {
  const char* stages[] = {"Preparing keyboard track\u2026", "Decoding keyboard audio\u2026",
                          "Transcribing keyboard notes & chords\u2026",
                          "Engraving grand staff & chords\u2026",
                          "Syncing live MIDI timeline\u2026"};
  // The stage number picks the label. German stands for the languages without their own forms and
  // must give the English text, while Traditional Chinese must differ at every stage.
  for (std::uint8_t stage = 0; stage < 5; ++stage) {
    vst3::JobProgressSnapshot p;
    p.stage = stage;
    EXPECT_EQ(progress_text(Language::German, true, p), stages[stage]);
    EXPECT_NE(progress_text(Language::ChineseTraditional, true, p), stages[stage]);
  }
  // A running job with no progress snapshot yet still gets a general label; without a job there is
  // no text at all.
  EXPECT_EQ(progress_text(Language::English, true, std::nullopt),
            "Transcribing full keyboard track\u2026");
  EXPECT_EQ(progress_text(Language::English, false, std::nullopt), std::nullopt);
}

TEST(EditorTexts, StatusLineFirstMatchWins) {
  // The facts are given by position: job running, capturing, captured MIDI notes, captured
  // seconds, title, notes in the score. Each case removes what decided the one before it, so the
  // next rule shows: with 3 captured notes the line counts notes, with 0 it falls back to 2.5
  // seconds. In the last case the title is still set, but a score of 0 notes reads as ready.
  const struct {
    const char* what;
    StatusLineFacts facts;
    const char* text;
  } cases[] = {
      {"job over capture",
       {true, true, 3, 2.5, "Song", 4},
       "Transcribing full keyboard track\u2026"},
      {"midi capture", {false, true, 3, 2.5, "Song", 4}, "Capturing MIDI: 3 notes"},
      {"audio capture", {false, true, 0, 2.5, "Song", 4}, "Capturing track: 2.5s"},
      {"notes", {false, false, 0, 0, "My Song", 4}, "My Song \u00b7 4 notes \u00b7 Live MIDI sync"},
      {"ready",
       {false, false, 0, 0, "My Song", 0},
       "Ready \u00b7 Click Capture on this track or Transcribe Track"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(status_line_text(Language::English, c.facts), c.text) << c.what;
}

TEST(EditorTexts, StatusMessageWithAndWithoutDetail) {
  // The first field is a catalog key, and the catalog supplies the sentence. A detail is appended
  // after a colon exactly as given.
  const ostrel::Catalog catalog = dovrel_catalog(Language::English);
  EXPECT_EQ(status_message_text({"error.write", std::nullopt}, catalog),
            "Could not write the file.");
  EXPECT_EQ(status_message_text({"error.export", "Disk full: /x.pdf"}, catalog),
            "Could not export the score: Disk full: /x.pdf");
}

}  // namespace
}  // namespace dovrel
