/*
 * Checks the editor's one-line texts by filling an EngineSnapshot by hand and comparing exact
 * strings, so a change of wording, spacing or rounding fails here. The bool passed to the text
 * functions picks Chinese over English. Tests that reuse one snapshot build on the fields set
 * earlier, so the order of their steps matters.
 */
#include "state/editor/editor_texts.h"

#include <gtest/gtest.h>

namespace zephyne::editor {
namespace {

// A score with `hits` events spaced 100 apart: 3 gives 0, 100 and 200, and 0 gives a score that is
// present but empty.
onset::DrumScore groove(std::size_t hits) {
  onset::DrumScore score;
  score.title = "Shuffle";
  score.tempoBpm = 92.5f;
  for (std::size_t i = 0; i < hits; ++i) score.events.push_back({"h", i * 100});
  return score;
}

TEST(EditorTexts, TheStatusLineTellsTheBusiestStateFirst) {
  struct Case {
    const char* what;
    EngineSnapshot s;
    std::string english, chinese;
  };
  EngineSnapshot busy;
  busy.busy_text = "anything";
  // Capturing is set as well, so this row passes only if busy outranks it.
  busy.capturing = true;
  EngineSnapshot midi;
  midi.capturing = true;
  midi.captured_notes = 7;
  EngineSnapshot audio;
  audio.capturing = true;
  // Shown to one decimal: 2.46 becomes 2.5s. With no notes captured, the line counts seconds
  // instead.
  audio.captured_seconds = 2.46;
  EngineSnapshot scored;
  scored.score = groove(3);
  EngineSnapshot empty_score;
  // A score without events reads as ready, not as "0 hits".
  empty_score.score = groove(0);
  const Case cases[] = {
      {"busy", busy, "Transcribing full drum track…", "正在转写全轨鼓谱…"},
      {"midi", midi, "Capturing MIDI: 7 notes", "正在采集 MIDI：7 音符"},
      {"audio", audio, "Capturing track: 2.5s", "正在采集音轨：2.5s"},
      {"score", scored, "Shuffle · 3 hits · Live MIDI sync",
       "Shuffle · 3 个鼓点 · 编辑实时同步 MIDI"},
      {"no hits", empty_score, "Ready · Click Capture on this track or Transcribe Track",
       "就绪 · 点击「采集」录制当前轨道，或使用「转写全轨」"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_line(c.s, false), c.english) << c.what;
    EXPECT_EQ(status_line(c.s, true), c.chinese) << c.what;
  }
}

TEST(EditorTexts, JobStagesAndTheBusyFallback) {
  EngineSnapshot s;
  EXPECT_FALSE(job_stage_text(s, false));
  s.busy_text = "x";
  EXPECT_EQ(job_stage_text(s, false), "Transcribing full drum track…");
  const std::pair<std::uint8_t, const char*> stages[] = {
      {0, "Preparing drum track…"},        {1, "Decoding drum audio…"},
      {2, "Detecting drum hits & tempo…"}, {3, "Engraving five-line drum score…"},
      {4, "Syncing live MIDI timeline…"},
  };
  for (const auto& [stage, text] : stages) {
    // busy_text is still "x", so a known stage must win over the fallback.
    s.progress = vst3::JobProgressSnapshot{.stage = stage};
    // As a bare uint8_t the stage would print as a character.
    EXPECT_EQ(job_stage_text(s, false), text) << int(stage);
  }
  // Relies on the progress left by the loop's last pass.
  s.progress->stage = 2;
  EXPECT_EQ(job_stage_text(s, true), "正在智能识别底鼓、军鼓与镲片…");
}

TEST(EditorTexts, ErrorsTitlesAndTempo) {
  EngineSnapshot s;
  EXPECT_FALSE(error_line(s, true));
  const std::pair<const char*, const char*> errors[] = {
      {"Drum analysis failed: No confident drum onsets were found.",
       "未检测到明显的鼓点，请确认音轨正在播放或包含鼓声后重试"},
      {"No audio was captured. Play audio through the track while Capture is active.",
       "未采集到音频，请在宿主播放音轨时点击「采集」"},
      {"Audio decode failed: bad file", "Audio decode failed: bad file"},
  };
  for (const auto& [english, chinese] : errors) {
    s.error_text = english;
    EXPECT_EQ(error_line(s, false), english);
    EXPECT_EQ(error_line(s, true), chinese);
  }
  s.tempo = 131.0;
  EXPECT_EQ(title_text(s, false), "Drum Session");
  EXPECT_EQ(title_text(s, true), "鼓组轨道");
  EXPECT_EQ(tempo_line(s, "VST3"), "131 BPM · VST3   ");
  // From here the score's title and tempo replace the defaults, though s.tempo is still 131.
  s.score = groove(1);
  EXPECT_EQ(title_text(s, true), "Shuffle");
  EXPECT_EQ(tempo_line(s, "VST3"), "92 BPM · VST3   ");  // 92.5 rounds to even
  EXPECT_TRUE(chinese_ui(base::Language::ChineseTraditional));
  EXPECT_FALSE(chinese_ui(base::Language::Japanese));
}

}  // namespace
}  // namespace zephyne::editor
