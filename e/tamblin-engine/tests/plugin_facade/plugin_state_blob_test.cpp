/*
 * Checks how a practice session becomes a plug-in state blob, the bytes TM01 followed by the
 * session's JSON, and how it is read back. Most tests call the blob functions directly: refusals
 * with their texts, a full round trip, values brought into range and a save that fails. The last
 * one takes the same path through an engine, where the lock and the load generation come into
 * play. It ends by poisoning the lock, so its steps must keep their order.
 */
#include "tamblin/plugin_state_blob.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../saved_session_fields.h"
#include "base/json.h"
#include "plugin_test_support.h"
#include "tamblin/plugin_engine_state.h"
#include "tamblin/session_json.h"

using namespace tamblin;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string json_text(const PracticeSession& session) {
  // The write result is dereferenced unchecked, so the session passed in must hold only texts the
  // JSON writer accepts.
  return *base::json::write(session_to_json(session));
}

// Every saved field set to something other than its default.
PracticeSession full_session() {
  // The values stay inside the ranges a restore enforces, so the round trip can expect them back
  // unchanged: a master volume of 1.5 is under the limit of 2, and the loop from 1000 to 4000 ms
  // fits the 10-second song.
  PracticeSession s = plugin_test::song_session(10'000);
  s.waveform = std::make_shared<const std::vector<WaveformPoint>>(
      std::vector<WaveformPoint>{{0, -0.5f, 0.5f, 0.25f}, {12, -0.25f, 0.75f, std::nullopt}});
  s.stemPaths.set(StemKind::Drums, "/songs/stems/drums.wav");
  s.stem_state_mut(StemKind::Bass) = StemState{0.5f, true, false};
  s.masterVolume = 1.5f;
  s.masterInsert = "bus";
  s.speedFactor = 0.75;
  s.pitchShift = -3.0f;
  s.bpm = 96.0f;
  s.keySignature = KeySignature{"A", "minor", 0.8f};
  ChordTimelineEvent chord;
  chord.timestamp = 0.5f;
  chord.endTimestamp = 2.0f;
  chord.chordName = "Am";
  chord.confidence = 0.9f;
  s.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>(1, chord);
  s.loopRegion = LoopRegion{1000, 4000, true};
  s.playerState = PlayerState{true, 2500};
  s.hostSync = true;
  s.inputThru = 0.25f;
  s.bypass = true;
  return s;
}

TEST(StateBlob, RefusesBadBlobsWithTheirTexts) {
  struct Case {
    std::vector<std::uint8_t> blob;
    const char* text;
  };
  // 4 bytes of magic plus kMaxStateBlobBytes - 3 spaces come to one byte over the limit, so the
  // limit covers the magic as well.
  const std::string too_long = "TM01" + std::string(kMaxStateBlobBytes - 3, ' ');
  // TM0 fails on its length before its magic matters, while TM01 alone passes both checks and
  // fails as an empty document. Columns count from the first byte after the magic: the x in
  // "TM01{} x" is at column 4, not 8.
  const Case cases[] = {
      {bytes("TM0"), "invalid TM01 state length"},
      {bytes(too_long), "invalid TM01 state length"},
      {bytes("HSIM{}"), "unexpected state magic header"},
      {bytes("tm01{}"), "unexpected state magic header"},
      {bytes("TM01"), "malformed TM01 JSON: EOF while parsing a value at line 1 column 1"},
      {bytes("TM01{} x"), "malformed TM01 JSON: trailing characters at line 1 column 4"},
      {bytes("TM01{\"masterVolume\":\"loud\"}"), "malformed TM01 JSON: "},
      {bytes(R"(TM01{"currentAudioPath":"/m/small.flac\u0000/x.wav"})"),
       "malformed TM01 JSON: invalid value: string \"/m/small.flac\\u0000/x.wav\", expected a "
       "path without NUL characters at line 1 column 21"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_state_blob(c.blob);
    ASSERT_FALSE(decoded) << c.text;
    // Only the start is compared, which leaves the rest of the text open for the "loud" case.
    EXPECT_TRUE(error_text(decoded.error()).starts_with(c.text)) << error_text(decoded.error());
  }
  // White space after the document is not "anything else".
  EXPECT_TRUE(decode_state_blob(bytes("TM01{}\n")));
  EXPECT_TRUE(decode_state_blob(bytes("TM01{} \t\r\n")));
}

TEST(StateBlob, SaveAndRestoreKeepEverythingButTheWaveform) {
  const PracticeSession live = full_session();
  auto blob = encode_state_blob(saved_state_session(live));
  ASSERT_TRUE(blob) << blob.error();
  ASSERT_EQ(std::string(blob->begin(), blob->begin() + 4), "TM01");
  // The key must still be written, with an empty list in place of the points.
  EXPECT_NE(std::string(blob->begin() + 4, blob->end()).find("\"waveform\":[],"),
            std::string::npos);

  auto restored = decode_state_blob(*blob);
  ASSERT_TRUE(restored) << error_text(restored.error());
  EXPECT_TRUE(restored->waveform->empty());
  PracticeSession expected = live;
  // The waveform is the one field meant to differ; taking over the restored empty list lets the
  // whole documents be compared.
  expected.waveform = restored->waveform;
  EXPECT_EQ(json_text(*restored), json_text(expected));
  test::expect_same_saved_fields(*restored, expected);
  EXPECT_EQ(live.waveform->size(), 2u);  // the live session keeps its overview
}

TEST(StateBlob, RestoredValuesAreBroughtIntoTheirRanges) {
  // Out-of-range numbers are clamped, not refused: 5 becomes 2 and -1 becomes 0.
  auto restored = decode_state_blob(bytes(R"(TM01{"speedFactor":5,"masterVolume":-1})"));
  ASSERT_TRUE(restored) << error_text(restored.error());
  EXPECT_EQ(restored->speedFactor, 2.0);
  EXPECT_EQ(restored->masterVolume, 0.0f);
}

// A text the JSON writer refuses (not UTF-8) is a failed save, not a blob of
// four bytes that no restore would take.
TEST(StateBlob, AWritingFailureIsReportedInsteadOfSavingTheBareMagic) {
  PracticeSession session = plugin_test::song_session();
  // The byte 0xFF cannot occur in valid UTF-8.
  session.masterInsert = std::string("bus\xFF");
  auto blob = encode_state_blob(saved_state_session(session));
  ASSERT_FALSE(blob);
  EXPECT_NE(blob.error().find("UTF-8"), std::string::npos) << blob.error();
}

TEST(StateBlob, StateCallsAnswerAPoisonedLockAndBadBlobsWithoutTouchingTheEngine) {
  plugin_test::FakeAudio audio;
  auto engine = make_plugin_engine(48000, audio.services());
  PluginEngineState& state = engine->state;
  ASSERT_TRUE(engine->lock.with_lock([&] { state.install_session(full_session()); }));
  auto saved = save_plugin_state(*engine);
  ASSERT_TRUE(saved);
  // Read after install_session, so the checks below see only the restores: a refused one leaves
  // the number alone, an accepted one adds exactly 1.
  const std::uint64_t generation = state.load_generation();

  auto refused = restore_plugin_state(*engine, bytes("HSIM{}"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StateCallError::Kind::Decode);
  EXPECT_EQ(refused.error().text, "unexpected state magic header");
  EXPECT_EQ(state.load_generation(), generation);

  ASSERT_TRUE(restore_plugin_state(*engine, *saved));
  EXPECT_EQ(state.load_generation(), generation + 1);
  EXPECT_EQ(state.session().masterVolume, 1.5f);

  // An exception leaving with_lock still reaches the caller, but it also poisons the lock. The
  // saves and restores after it answer Poisoned instead of using a state that an edit may have
  // left half changed.
  EXPECT_THROW(engine->lock.with_lock([] { throw std::runtime_error("failure inside an edit"); }),
               std::runtime_error);
  EXPECT_EQ(save_plugin_state(*engine).error().kind, StateCallError::Kind::Poisoned);
  EXPECT_EQ(restore_plugin_state(*engine, *saved).error().kind, StateCallError::Kind::Poisoned);
  // With a healthy lock this blob would be a Decode error; the poisoned lock takes precedence.
  EXPECT_EQ(restore_plugin_state(*engine, bytes("TM0")).error().kind,
            StateCallError::Kind::Poisoned);
}

}  // namespace
