// The status line, tempo line, stage label and progress values of a frame.

#include "state/editor/status_line.h"

#include <gtest/gtest.h>

#include <limits>

namespace grumbolt {
namespace {

// Each input sets more than one state could use, which pins the precedence: the job wins over its
// 5 notes, and the MIDI count wins over the 9.0 captured seconds. With no notes the ready text
// replaces the title.
TEST(GrumboltStatusLine, FirstMatchingStateNamesTheLine) {
  struct Case {
    const char* name;
    StatusInputs in;
    std::string_view line;
  };
  StatusInputs job;
  job.job_label = "transcribe";
  job.note_count = 5;
  StatusInputs midi;
  midi.capture_active = true;
  midi.captured_midi_notes = 12;
  midi.captured_seconds = 9.0;
  // Seconds are shown with one decimal, so 3.54 reads "3.5s".
  StatusInputs audio;
  audio.capture_active = true;
  audio.captured_seconds = 3.54;
  StatusInputs ready;
  ready.title = "Grumbolt Session";
  StatusInputs idle;
  idle.title = "Groove";
  idle.note_count = 42;
  // The language cases reuse earlier inputs and change only the locale: Traditional Chinese
  // expects the line in simplified characters, and German expects the English one.
  StatusInputs zh_hant = audio;
  zh_hant.language = Locale::ZhHant;
  StatusInputs de_ready = ready;
  de_ready.language = Locale::De;
  StatusInputs zh_idle = idle;
  zh_idle.language = Locale::ZhHans;
  const Case cases[] = {
      {"job", job, "Transcribing full bass track…"},
      {"MIDI capture", midi, "Capturing MIDI: 12 notes"},
      {"audio capture", audio, "Capturing track: 3.5s"},
      {"no notes", ready, "Ready · Click Capture on this track or Transcribe Track"},
      {"idle", idle, "Groove · 42 notes · Live MIDI sync"},
      {"Traditional Chinese", zh_hant, "正在采集音轨： 3.5s"},
      {"German", de_ready, "Ready · Click Capture on this track or Transcribe Track"},
      {"Simplified Chinese", zh_idle, "Groove · 42 音符 · 编辑实时同步 MIDI"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_texts(c.in).status_line, c.line) << c.name;
}

// The two exact halves tell the rounding modes apart: 96.5 goes down to 96 and 97.5 up to 98,
// while rounding halves up would give 97 for the first. The three trailing spaces are part of the
// expected text.
TEST(GrumboltStatusLine, TempoRoundsHalvesToEven) {
  struct Case {
    double tempo;
    std::string_view line;
  };
  const Case cases[] = {{97.4, "97 BPM · VST3   "},
                        {97.6, "98 BPM · VST3   "},
                        {96.5, "96 BPM · VST3   "},
                        {97.5, "98 BPM · VST3   "},
                        {120.0, "120 BPM · VST3   "}};
  for (const Case& c : cases) {
    StatusInputs in;
    in.tempo = c.tempo;
    EXPECT_EQ(status_texts(in).tempo_line, c.line) << c.tempo;
  }
}

TEST(GrumboltStatusLine, StageLabelAndProgressValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected fraction is always a plain number: 0 whenever has_fraction is false, even if the
  // snapshot carries 0.5.
  struct Case {
    const char* name;
    bool job;
    std::optional<vst3::JobProgressSnapshot> progress;
    std::optional<std::string_view> label;
    bool has_fraction;
    float fraction;
    float elapsed;
  };
  // The edge cases: 1.5 is clamped to 1, a NaN fraction becomes 0 yet still counts as present, and
  // stage 9 falls back to the text of stage 0 while its elapsed 2 seconds are kept. A job without
  // progress takes the transcribing text as its label.
  const Case cases[] = {
      {"no job", false, std::nullopt, std::nullopt, false, 0.0f, 0.0f},
      {"job without progress", true, std::nullopt, "Transcribing full bass track…", false, 0.0f,
       0.0f},
      {"decoding", true, vst3::JobProgressSnapshot{true, 0.25f, 3.0f, 1}, "Decoding bass audio…",
       true, 0.25f, 3.0f},
      {"syncing", true, vst3::JobProgressSnapshot{true, 1.5f, 1.0f, 4},
       "Syncing live MIDI timeline…", true, 1.0f, 1.0f},
      {"stage out of range", true, vst3::JobProgressSnapshot{false, 0.5f, 2.0f, 9},
       "Preparing bass track…", false, 0.0f, 2.0f},
      {"non-finite fraction", true, vst3::JobProgressSnapshot{true, nan, 2.0f, 2},
       "Analyzing bass pitch & groove…", true, 0.0f, 2.0f},
  };
  for (const Case& c : cases) {
    StatusInputs in;
    // The job label alone decides whether a job is running; its wording does not reach the stage
    // label.
    if (c.job) in.job_label = "job";
    in.progress = c.progress;
    const StatusTexts t = status_texts(in);
    EXPECT_EQ(t.job_running, c.job) << c.name;
    EXPECT_EQ(t.stage_label, c.label) << c.name;
    EXPECT_EQ(t.has_fraction, c.has_fraction) << c.name;
    // NaN compares unequal to everything, itself included, so this would fail if the NaN input
    // were passed through.
    EXPECT_EQ(t.fraction, c.fraction) << c.name;
    EXPECT_EQ(t.elapsed_seconds, c.elapsed) << c.name;
  }
  // Called directly to cover the locales: Traditional Chinese shares the simplified text, and
  // French falls back to English.
  EXPECT_EQ(stage_text(3, Locale::ZhHant), "正在生成贝斯六线谱与指法…");
  EXPECT_EQ(stage_text(0, Locale::Fr), "Preparing bass track…");
}

// Without an error the field stays empty rather than holding an empty string, and a given text
// comes back unchanged.
TEST(GrumboltStatusLine, ErrorTextIsPassedOn) {
  StatusInputs in;
  EXPECT_FALSE(status_texts(in).error.has_value());
  in.error = "Decoding failed";
  EXPECT_EQ(status_texts(in).error, "Decoding failed");
}

}  // namespace
}  // namespace grumbolt
