// The status texts in the editor's language and the cached status line.

#include "views/status_texts.h"

#include <gtest/gtest.h>

#include "views/status_line.h"

namespace tamblin::views {
namespace {

using base::Language;

// Compares the texts for worker steps, engine phases and notices with their expected wording in
// several languages, then does the same for the status line. The status line is built into a cache
// that the caller owns and passes in on each call; its tests reuse one cache while they change the
// inputs, so a stale line would be noticed. This helper builds the step records, without counts
// and not as MP3 unless told otherwise.
StageRecord stage(WorkerStage s, std::optional<StageCounts> counts = std::nullopt,
                  bool mp3 = false) {
  return StageRecord{s, mp3, counts};
}

TEST(StatusTexts, WorkerStepsShowTheirCountsOrFormat) {
  struct Case {
    StageRecord step;
    const char* text;
  };
  // A count is shown when its total is above zero: 0/4 appears, 0/0 is left out. Harmony ignores
  // the counts it is given, and encoding names its format instead, WAV unless the MP3 flag is set.
  // Idle gives an empty text.
  const Case cases[] = {
      {stage(WorkerStage::Separate, StageCounts{3, 12}), "Separating six stems \u00B7 3/12"},
      {stage(WorkerStage::Separate, StageCounts{0, 0}), "Separating six stems"},
      {stage(WorkerStage::Separate), "Separating six stems"},
      {stage(WorkerStage::LoadStems, StageCounts{5, 6}), "Loading stems \u00B7 5/6"},
      {stage(WorkerStage::Mix, StageCounts{0, 4}), "Mixing stems \u00B7 0/4"},
      {stage(WorkerStage::Encode, std::nullopt, true), "Encoding \u00B7 MP3"},
      {stage(WorkerStage::Encode), "Encoding \u00B7 WAV"},
      {stage(WorkerStage::Harmony, StageCounts{1, 2}), "Analyzing chords and key"},
      {stage(WorkerStage::Idle), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(worker_step_text(Language::English, c.step), c.text);
  EXPECT_EQ(worker_step_text(Language::German, stage(WorkerStage::Chords, StageCounts{2, 9})),
            "Akkorde werden erkannt \u00B7 2/9");
}

TEST(StatusTexts, StatusAndNoticesUseTheCatalogButMessagesStayAsTheyAre) {
  EXPECT_EQ(engine_status_text(Language::English, EnginePhase::Ready), "Ready");
  EXPECT_EQ(engine_status_text(Language::English, EnginePhase::ProjectSaved), "Project saved");
  EXPECT_EQ(engine_notice_text(Language::English, {EngineNotice::Kind::Busy, {}}),
            "Another task is already running. Wait for it to finish.");
  EXPECT_EQ(engine_notice_text(Language::Japanese, {EngineNotice::Kind::WorkerOffline, {}}),
            "バックグラウンド処理を利用できません");
  // A Message notice carries its own text, which comes back unchanged in both languages, with no
  // catalog lookup.
  const EngineNotice message{EngineNotice::Kind::Message, "Probe failed: no such file"};
  for (const Language language : {Language::English, Language::Russian})
    EXPECT_EQ(engine_notice_text(language, message), message.text);
  // A default-constructed notice stands for no notice and gives an empty text.
  EXPECT_EQ(engine_notice_text(Language::English, {}), "");
}

TEST(StatusLine, JoinsRateSourceAndSpeedInTheLanguagesNumbers) {
  // The session builds up through the test. With no audio the middle part reads "Ready", with a
  // path "Mix", and with all stem paths set "6 Stems".
  PracticeSession session;
  StatusLineCache cache;
  EXPECT_EQ(status_line_text(cache, session, Language::English, 48'000, std::nullopt),
            "48.0 kHz \u00B7 Ready \u00B7 1.00\u00D7");
  session.currentAudioPath = "song.mp3";
  EXPECT_EQ(status_line_text(cache, session, Language::English, 44'100, std::nullopt),
            "44.1 kHz \u00B7 Mix \u00B7 1.00\u00D7");
  for (StemKind kind : kAllStemKinds) session.stemPaths.set(kind, "stem.wav");
  session.speedFactor = 0.65;
  EXPECT_EQ(status_line_text(cache, session, Language::English, 48'000, std::nullopt),
            "48.0 kHz \u00B7 6 Stems \u00B7 0.65\u00D7");
  // Only the language differs from the call before, and that must be enough to rebuild the line
  // with decimal commas.
  EXPECT_EQ(status_line_text(cache, session, Language::German, 48'000, std::nullopt),
            "48,0 kHz \u00B7 6 Stems \u00B7 0,65\u00D7");
  session.stemsStale = true;
  // A host label takes the place of the source text in the middle.
  EXPECT_EQ(status_line_text(cache, session, Language::English, 48'000, "VST3"),
            "48.0 kHz \u00B7 VST3 \u00B7 0.65\u00D7");
}

TEST(StatusLine, AnUnchangedFrameReturnsTheCachedLine) {
  PracticeSession session;
  StatusLineCache cache;
  // The function returns a reference, so the text is copied before the cached line is overwritten
  // below.
  const std::string* first = &status_line_text(cache, session, Language::English, 48'000, "VST3");
  const std::string copy = *first;
  cache.line = "kept";  // proves no formatting happens for equal inputs
  EXPECT_EQ(status_line_text(cache, session, Language::English, 48'000, "VST3"), "kept");
  // A new sample rate alone makes the cache outdated, and the planted "kept" is replaced by a
  // freshly built line.
  EXPECT_EQ(status_line_text(cache, session, Language::English, 96'000, "VST3"),
            "96.0 kHz \u00B7 VST3 \u00B7 1.00\u00D7");
  EXPECT_EQ(copy, "48.0 kHz \u00B7 VST3 \u00B7 1.00\u00D7");
}

}  // namespace
}  // namespace tamblin::views
