/*
 * Tests the shared vocabulary of a separation: error texts, stem names and progress events. Two
 * parsers read stem names by different rules: SeparatorStem::parse keeps unknown names as Custom,
 * while parse_stem_kind refuses them with an error. The progress test records what report_progress
 * hands to the callback of a request.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/separator_stem.h"
#include "demix/stem_kind.h"

using namespace demix;
using Kind = SeparationError::Kind;

namespace {

TEST(SeparationError, DisplayTexts) {
  struct Case {
    SeparationError error;
    std::string text;
  };
  // Errors built by with_text put the prefix of their kind before the text; the others form the
  // sentence from their own values.
  const Case cases[] = {
      {SeparationError::cancelled(), "operation cancelled"},
      {SeparationError::with_text(Kind::Io, "No space left on device"),
       "io error: No space left on device"},
      {SeparationError::with_text(Kind::InvalidInput,
                                  "universal stem separation requires non-empty audio"),
       "invalid input: universal stem separation requires non-empty audio"},
      {SeparationError::unsupported_sample_rate(48000), "unsupported sample rate: 48000"},
      {SeparationError::audio_allocation("stem buffers", 1024),
       "audio allocation failed for stem buffers (1024 bytes requested)"},
      {SeparationError::insufficient_scratch_storage("/tmp/scratch", 1000, 10),
       "insufficient scratch storage at /tmp/scratch: 1000 bytes required, 10 available"},
      {SeparationError::model_integrity("ab", "cd"),
       "model integrity check failed, expected ab, actual cd"},
      {SeparationError::with_text(Kind::StemNotFound, "drums"), "stem not found: drums"},
      {SeparationError::with_text(Kind::BackendUnavailable, "x"), "backend unavailable: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(SeparatorStem, ParsesModelOutputNames) {
  using L = SeparatorStem::Label;
  struct Case {
    const char* name;
    L label;
    std::optional<StemKind> kind;
  };
  // Matching ignores case, and keys and keyboard are other names for Piano. Piano maps to
  // StemKind::Keyboard, so a label and its kind can differ in name.
  const Case cases[] = {
      {"vocals", L::Vocals, StemKind::Vocals},  {"DRUMS", L::Drums, StemKind::Drums},
      {"bass", L::Bass, StemKind::Bass},        {"Other", L::Other, StemKind::Other},
      {"guitar", L::Guitar, StemKind::Guitar},  {"piano", L::Piano, StemKind::Keyboard},
      {"keys", L::Piano, StemKind::Keyboard},   {"KEYBOARD", L::Piano, StemKind::Keyboard},
      {"Accompaniment", L::Custom, std::nullopt}, {"", L::Custom, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = SeparatorStem::parse(c.name);
    EXPECT_EQ(s.label, c.label) << c.name;
    EXPECT_EQ(s.stem_kind(), c.kind) << c.name;
  }
  // A custom stem keeps the text as given, with its capitals.
  EXPECT_EQ(SeparatorStem::parse("Accompaniment").custom, "Accompaniment");
  // The four characters a, quote, b, backslash become six inside the outer quotes, since quote and
  // backslash are escaped.
  EXPECT_EQ(SeparatorStem::parse("a\"b\\").debug_name(), "Custom(\"a\\\"b\\\\\")");
  // The Accompaniment label set directly maps to Other, while parsing the same word gives Custom
  // and no kind.
  EXPECT_EQ((SeparatorStem{SeparatorStem::Label::Accompaniment, {}}).stem_kind(), StemKind::Other);
}

TEST(StemKind, ParsesAliasesAndRefusesOthers) {
  EXPECT_EQ(parse_stem_kind("Vocal"), StemKind::Vocals);
  EXPECT_EQ(parse_stem_kind("keyboards"), StemKind::Keyboard);
  EXPECT_EQ(parse_stem_kind("GUITARS"), StemKind::Guitar);
  // Here the word is an alias of Other, unlike in SeparatorStem::parse.
  EXPECT_EQ(parse_stem_kind("accompaniment"), StemKind::Other);
  EXPECT_EQ(parse_stem_kind("Flute").error(), "unknown stem: Flute");
  // The name of each listed kind must parse back to it, so a kind added to the list needs its name
  // in the parser too.
  for (auto k : kAllStemKinds) EXPECT_EQ(parse_stem_kind(stem_kind_name(k)), k);
}

TEST(ReportProgress, ClampsAndStopsAfterCancel) {
  std::vector<SeparationProgress> seen;
  SeparationRequest request;
  request.progress = [&](const SeparationProgress& p) { seen.push_back(p); };
  request.cancel = pcm::CancelToken();
  report_progress(request, SeparationStage::Preparing, 1.7f);
  // NaN needs care: its comparisons with the limits are false, so a plain clamp would pass it on.
  // It must arrive as 0.
  report_progress(request, SeparationStage::Verifying, NAN);
  report_progress(request, SeparationStage::Verifying, -3.0f);
  request.cancel->cancel();
  // Sent after the cancel, so it must not reach the callback: three of the four events are seen.
  report_progress(request, SeparationStage::Finished, 1.0f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].fraction, 1.0f);
  EXPECT_EQ(seen[0].stage, SeparationStage::Preparing);
  EXPECT_FALSE(seen[0].completed.has_value());
  EXPECT_EQ(seen[1].fraction, 0.0f);
  EXPECT_EQ(seen[2].fraction, 0.0f);
  SeparationRequest silent;
  report_progress(silent, SeparationStage::Finished, 1.0f);  // no callback: nothing happens
}

}  // namespace
