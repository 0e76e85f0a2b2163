// The saved plug-in state and the stem hand-over.

#include <gtest/gtest.h>

#include <string>

#include "brisquel/domain/score_rules.h"
#include "engine_fixture.h"
#include "vst3/host_stem_import.h"
#include "vst3/state_blob.h"

namespace brisquel {
namespace {

using testing::BodyControl;
using testing::parts_with;
using testing::score_of;
using testing::wait_until;

// Cuts off the 10-byte header, which starts with a four-byte magic and the version, and returns
// the JSON text behind it.
std::string payload(const std::vector<std::uint8_t>& blob) {
  EXPECT_GE(blob.size(), 10u);
  return std::string(blob.begin() + 10, blob.end());
}

// Framing does not look into the JSON, so the tests can wrap incomplete or malformed text and
// leave the refusal to the reader.
std::vector<std::uint8_t> blob_of(std::string_view json) {
  return *vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 1, json);
}

// Compared byte for byte, so field order and number spelling count: the level is written as the
// short float form 0.78, not as the longer decimal the same float has when widened to a double.
constexpr std::string_view kFresh =
    R"({"inputMode":"audio","midiOutEnabled":true,"synthEnabled":false,"audioThruEnabled":true,)"
    R"("synthLevel":0.78,"originBeats":0.0,"presetId":"qvx-unison-lead","title":"Melody Session",)"
    R"("score":null})";

TEST(ThreadedPluginState, AFreshSaveIsExact) {
  MelodyEngine e(48000);
  const std::vector<std::uint8_t> blob = e.save_state();
  ASSERT_GE(blob.size(), 10u);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "BSQ1");
  // The version is stored low byte first, so version 1 reads 1, 0.
  EXPECT_EQ(blob[4], 1);
  EXPECT_EQ(blob[5], 0);
  EXPECT_EQ(payload(blob), kFresh);
}

TEST(ThreadedPluginState, SaveAndRestoreRoundTrip) {
  MelodyEngine a(48000);
  // Parameter 0 at 1.0 selects MIDI input and parameter 5 is the synth level, as the restored
  // engine shows below.
  a.set_parameter(0, 1.0f);
  // Small enough to need an exponent. The payload must spell it 1e-7, and the restored float must
  // be exactly equal, so fixed decimals that round it to zero would fail.
  a.set_parameter(5, 1e-7f);
  a.apply_command(command::SelectPreset{"qvx-fm-bell"});
  a.apply_command(command::ReplaceScore{score_of(3, 96.0)});
  const std::vector<std::uint8_t> blob = a.save_state();
  EXPECT_NE(payload(blob).find(R"("synthLevel":1e-7,)"), std::string::npos) << payload(blob);

  MelodyEngine b(48000);
  // Read before the restore, because restoring must count as exactly one score change.
  const std::uint64_t revision = b.score_revision();
  ASSERT_TRUE(b.restore_state(blob).has_value());
  EXPECT_EQ(b.input_mode(), InputMode::MidiInput);
  EXPECT_EQ(b.synth_level(), 1e-7f);
  EXPECT_EQ(b.preset_id(), "qvx-fm-bell");
  // Restoring normalises the score, so the expectation goes through the same normalize_score()
  // before it is compared.
  SingleTrackScore expect = *a.score();
  normalize_score(expect);
  EXPECT_EQ(b.score(), expect);
  EXPECT_EQ(b.score_revision(), revision + 1);
  EXPECT_EQ(b.status(), "Restored Melody Session (3 notes)");
  EXPECT_EQ(b.player_content()->notes.size(), 3u);
  // A second generation: saving what was restored must give the same bytes again, so repeated
  // saves and loads of a project do not drift.
  MelodyEngine c(48000);
  ASSERT_TRUE(c.restore_state(b.save_state()).has_value());
  EXPECT_EQ(c.save_state(), b.save_state());
}

TEST(ThreadedPluginState, TheWireRecordKeepsEveryFieldOffItsDefault) {
  // A field the reader drops comes back as its default; every value here differs from
  // it, and each field read back is compared with the one written.
  PluginStateWire wire;
  wire.inputMode = InputMode::MidiInput;
  wire.midiOutEnabled = false;
  wire.synthEnabled = true;
  wire.audioThruEnabled = false;
  // This level and the origin below are exact in binary, so plain equality after the trip through
  // decimal text is a fair test.
  wire.synthLevel = 0.25f;
  wire.originBeats = 6.5;
  wire.presetId = "qvx-fm-bell";
  wire.title = "Evening";
  wire.score = score_of(3, 96.0);
  // Runs the JSON writer, the framing and the decoder without an engine, so a failure here points
  // at the codec and not at the restore logic tested next.
  auto back = decode_plugin_state(blob_of(plugin_state_to_json(wire)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->inputMode, wire.inputMode);
  EXPECT_EQ(back->midiOutEnabled, wire.midiOutEnabled);
  EXPECT_EQ(back->synthEnabled, wire.synthEnabled);
  EXPECT_EQ(back->audioThruEnabled, wire.audioThruEnabled);
  EXPECT_EQ(back->synthLevel, wire.synthLevel);
  EXPECT_EQ(back->originBeats, wire.originBeats);
  EXPECT_EQ(back->presetId, wire.presetId);
  EXPECT_EQ(back->title, wire.title);
  // The decoder is expected to hand back the normalised form, so the written score is normalised
  // before the comparison.
  SingleTrackScore expect = *wire.score;
  normalize_score(expect);
  EXPECT_EQ(back->score, expect);
}

TEST(ThreadedPluginState, TheEngineRestoresEveryFieldOffItsDefault) {
  // A field the restore drops stays at the engine's default; every value here
  // differs from it. Saved again, the state is the one restored, and the score
  // plays from the restored origin on the host's time line.
  PluginStateWire wire;
  wire.inputMode = InputMode::MidiInput;
  wire.midiOutEnabled = false;
  wire.synthEnabled = true;
  wire.audioThruEnabled = false;
  wire.synthLevel = 0.25f;
  wire.originBeats = 6.5;
  wire.presetId = "qvx-fm-bell";
  wire.title = "Evening";
  wire.score = score_of(3, 96.0);
  // Done before the state is written, because the last check compares whole JSON texts and a
  // change made by normalising during the restore would show up as a difference.
  normalize_score(*wire.score);
  MelodyEngine e(48000);
  ASSERT_TRUE(e.restore_state(blob_of(plugin_state_to_json(wire))).has_value());
  EXPECT_EQ(e.origin_beats(), 6.5);
  // The origin lives in two places, the engine's own value and the content handed to the player; a
  // restore that updated just the first would play the score at the wrong beat.
  EXPECT_EQ(e.player_content()->origin, 6.5);
  auto saved = decode_plugin_state(e.save_state());
  ASSERT_TRUE(saved) << saved.error();
  // Comparing the two JSON texts covers all written fields at once, with no list of fields to keep
  // up to date here.
  EXPECT_EQ(plugin_state_to_json(*saved), plugin_state_to_json(wire));
}

// Out-of-range numbers are pulled to the nearest limit instead of being refused: level 3.5 becomes
// 1.0 and origin -2.0 becomes 0.0. The preset id and the score may be left out; the id then falls
// back to the default preset, and without a score the status stays the general ready text.
TEST(ThreadedPluginState, LoadRules) {
  const std::string base =
      R"("inputMode":"midi","midiOutEnabled":false,"synthEnabled":true,"audioThruEnabled":false,)";
  MelodyEngine e(48000);
  ASSERT_TRUE(
      e.restore_state(blob_of("{" + base + R"("synthLevel":3.5,"originBeats":-2.0,"title":"T"})"))
          .has_value());
  EXPECT_EQ(e.synth_level(), 1.0f);
  EXPECT_EQ(e.origin_beats(), 0.0);
  EXPECT_EQ(e.preset_id(), "qvx-unison-lead");
  EXPECT_EQ(e.status(), "Ready · Single Audio or Single-Track MIDI");
  // Switches read back as parameters with 1.0 for on and 0.0 for off.
  EXPECT_EQ(e.get_parameter(3), 1.0f);
  EXPECT_EQ(e.get_parameter(4), 0.0f);
}

TEST(ThreadedPluginState, ARestoredScoreIsNormalised) {
  SingleTrackScore s = score_of(1);
  // The copy keeps the pitch of the first note and gets its own id and times, which makes the two
  // notes clash on one pitch.
  MidiNote twin = s.notes[0];
  twin.id = 2;
  twin.startS = 0.2;
  twin.endS = 0.9;
  s.notes.push_back(twin);
  PluginStateWire wire;
  wire.title = "Overlap";
  wire.score = s;
  MelodyEngine e(48000);
  ASSERT_TRUE(e.restore_state(blob_of(plugin_state_to_json(wire))).has_value());
  ASSERT_TRUE(e.score().has_value());
  SingleTrackScore expect = s;
  normalize_score(expect);
  EXPECT_EQ(*e.score(), expect);
  // Without this check the test would also pass if normalising changed nothing; the restored notes
  // must really differ from the ones written.
  EXPECT_NE(e.score()->notes, s.notes);
}

TEST(ThreadedPluginState, RefusalsLeaveTheEngineUntouched) {
  // These three pieces are joined into one JSON object. The head leaves the outer object open, the
  // note piece leaves its note open so that a bend can be added, and the tail closes the note, the
  // list, the score and the object.
  const std::string ok_head =
      R"({"inputMode":"audio","midiOutEnabled":true,"synthEnabled":false,"audioThruEnabled":true,"synthLevel":0.5,"originBeats":1.0,)";
  const std::string note_head =
      R"("title":"x","score":{"sourceDurationS":1.0,"notes":[{"id":1,"midiPitch":60,"velocity":90,"startS":0.0,"endS":0.5)";
  const std::string score_tail = R"(}],"transcriptionVersion":"v","sourceFingerprint":"f"}})";
  // Apart from the blob that is too short, the cases are correctly framed or wrong in one header
  // field, so each refusal has one cause. The three bytes are a correct start of the magic, which
  // shows that length is judged first.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string starts;
  } cases[] = {
      {"three bytes", {'B', 'S', 'Q'}, "plugin state buffer is too short"},
      {"other magic", *vst3::frame_plugin_state({'L', 'D', 'M', '1'}, 1, kFresh),
       "plugin state magic mismatch"},
      {"version 2", *vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 2, kFresh),
       "unsupported plugin state version 2"},
      {"no title", blob_of(ok_head + R"("presetId":"p"})"),
       "plugin state codec error: missing field `title`"},
      {"title twice", blob_of(ok_head + R"("title":"a","title":"b"})"),
       "plugin state codec error: duplicate field `title`"},
      {"null level",
       blob_of(
           R"({"inputMode":"audio","midiOutEnabled":true,"synthEnabled":false,"audioThruEnabled":true,"synthLevel":null,"originBeats":1.0,"title":"t"})"),
       "plugin state codec error: invalid type: null"},
      {"note without bend", blob_of(ok_head + note_head + score_tail),
       "plugin state codec error: missing field `bend`"},
  };
  for (const auto& c : cases) {
    MelodyEngine e(48000);
    const std::vector<std::uint8_t> before = e.save_state();
    auto r = e.restore_state(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.name;
    // Compares just the beginning of the message, so the codec may add further detail after it.
    EXPECT_EQ(r.error().substr(0, c.starts.size()), c.starts) << c.name << ": " << r.error();
    // Equality of the complete saved bytes shows that no field was applied before the error was
    // found, even when the bad field comes late in the JSON.
    EXPECT_EQ(e.save_state(), before) << c.name;
  }
  // The counterpart to the last case: with an empty bend list added, the same note is accepted, so
  // the missing field was the sole reason for the refusal. The tempo is absent as well and may be.
  MelodyEngine e(48000);
  EXPECT_TRUE(
      e.restore_state(blob_of(ok_head + note_head + R"(,"bend":[])" + score_tail)).has_value());
  EXPECT_EQ(e.title(), "x");
  EXPECT_EQ(e.score()->notes.size(), 1u);
}

// A host project may hold a state no engine wrote. A score its own rules call
// unclean, or a text with a NUL in it, is refused with its text, and the engine
// stays at its defaults (the host keeps the saved bytes).
TEST(ThreadedPluginState, AStateBeyondTheScoreRulesIsRefused) {
  const auto state = [](std::string_view score, std::string_view title = "T",
                        std::string_view preset = "qvx-fm-bell") {
    std::string json =
        R"({"inputMode":"midi","midiOutEnabled":false,"synthEnabled":true,"audioThruEnabled":false,)"
        R"("synthLevel":0.5,"originBeats":1.0,"presetId":")";
    json += preset;
    json += R"(","title":")";
    json += title;
    json += R"(","score":)";
    json += score;
    json += "}";
    return blob_of(json);
  };
  // A score of `notes` (a JSON array's inside) and a tempo.
  const auto score = [](std::string_view notes, std::string_view tempo = "null",
                        std::string_view fingerprint = "f") {
    // Numbers are passed as text so that a case controls the exact spelling, such as the twenty
    // digits of 2^64 for the tempo.
    return std::string(R"({"sourceDurationS":1.0,"tempoBpm":)") + std::string(tempo) +
           R"(,"notes":[)" + std::string(notes) +
           R"(],"transcriptionVersion":"v","sourceFingerprint":")" + std::string(fingerprint) +
           R"("})";
  };
  const auto note = [](std::string_view end, std::string_view bend = "") {
    return std::string(R"({"id":1,"midiPitch":60,"velocity":90,"startS":0.0,"endS":)") +
           std::string(end) + R"(,"bend":[)" + std::string(bend) + "]}";
  };
  // `count` notes `step` seconds apart, each with `points` bend points.
  const auto notes = [](std::size_t count, double step, std::size_t points = 0) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      // A note lasts half a step, so neighbours on the same pitch do not touch. With 100,001 notes
      // at 0.03 s the last one starts at 3000 s, well within the 3600 s limit, which leaves the
      // note count as the one rule broken.
      const double start = static_cast<double>(i) * step;
      if (i > 0) out += ',';
      out += R"({"id":)" + std::to_string(i) + R"(,"midiPitch":60,"velocity":90,"startS":)" +
             std::to_string(start) + R"(,"endS":)" + std::to_string(start + step / 2) +
             R"(,"bend":[)";
      // Point p lies at p/points of the note's length, so the last stays before its end: with 12
      // points in 0.05 s it comes about 0.046 s after the start. For 20,000 notes that makes
      // 240,000 points and a text of roughly 10 million characters, between the two size limits
      // named in the table.
      for (std::size_t p = 0; p < points; ++p) {
        if (p > 0) out += ',';
        out += R"({"timeS":)" +
               std::to_string(start +
                              step / 2 * static_cast<double>(p) / static_cast<double>(points)) +
               R"(,"semitones":0.5})";
      }
      out += "]}";
    }
    return out;
  };
  // Values on a limit are accepted and pair with refused ones beyond it: an end at 3600 s, tempos
  // of 20 and 300, and a bend of -2 semitones exactly at the note's end. The bend limit is thus on
  // the size of the bend, whatever its sign.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* refusal;  // nullptr: restored
  } cases[] = {
      {"a note ending at 1.1e11 s", state(score(note("1.1e11"))),
       "A note of the melody ends after 3600 seconds."},
      {"a note ending at 3600 s", state(score(note("3600.0"))), nullptr},
      {"100,001 notes", state(score(notes(100'001, 0.03))),
       "The melody holds more than 100,000 notes."},
      {"a bend point after the note's end",
       state(score(note("1.0", R"({"timeS":0.5,"semitones":1.0},{"timeS":1.5,"semitones":0.0})"))),
       "A pitch bend of the melody lies outside its note."},
      {"a bend of 2^64 semitones",
       state(score(note("1.0", R"({"timeS":0.5,"semitones":18446744073709551616})"))),
       "A pitch bend of the melody exceeds 2 semitones."},
      {"a bend of 2 semitones at the note's end",
       state(score(note("1.0", R"({"timeS":1.0,"semitones":-2.0})"))), nullptr},
      {"a tempo of 2^64", state(score(note("1.0"), "18446744073709551616")),
       "The melody's tempo lies outside 20 to 300 BPM."},
      {"a tempo below zero", state(score(note("1.0"), "-1.0")),
       "The melody's tempo lies outside 20 to 300 BPM."},
      {"a tempo of 20", state(score(note("1.0"), "20.0")), nullptr},
      {"a tempo of 300", state(score(note("1.0"), "300.0")), nullptr},
      {"NUL in the title", state("null", R"(Lead\u0000Take)"),
       "The title contains a NUL character."},
      {"NUL in the preset id", state("null", "T", R"(qvx\u0000fm-bell)"),
       "The preset id contains a NUL character."},
      {"NUL in the fingerprint", state(score(note("1.0"), "null", R"(f\u0000)")),
       "A text of the melody contains a NUL character."},
      // Within the score's rules and the 16 MiB framing, but more than the 8 MiB a
      // host stores.
      {"20,000 notes of 12 bend points", state(score(notes(20'000, 0.1, 12))),
       "The melody is too large to be saved with the project."},
  };
  for (const auto& c : cases) {
    MelodyEngine e(48000);
    const std::vector<std::uint8_t> fresh = e.save_state();
    auto r = e.restore_state(c.bytes);
    // An accepted case is checked by its title, which a fresh engine does not have, and then skips
    // the refusal checks.
    if (c.refusal == nullptr) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
      EXPECT_EQ(e.title(), "T") << c.name;
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    // The complete text is compared here, since these sentences are fixed and carry no parser
    // detail.
    EXPECT_EQ(r.error(), c.refusal) << c.name;
    EXPECT_EQ(e.save_state(), fresh) << c.name;
    EXPECT_FALSE(e.score().has_value()) << c.name;
  }
}

// Takes the same restore_state() entry as a saved state, but the blob starts a transcription job.
// A tempo of 330 is not taken over: transport and job both stay at 120, as when no tempo is given,
// while 96 reaches both.
TEST(ThreadedPluginState, AStemHandOverQueuesAFullTrackJob) {
  const struct {
    std::optional<float> tempo;
    double transport_after;
    float job_tempo;
  } cases[] = {{330.0f, 120.0, 120.0f}, {96.0f, 96.0, 96.0f}, {std::nullopt, 120.0, 120.0f}};
  for (const auto& c : cases) {
    // Shared with the engine's parts, so the test can read which tempo the job received. The
    // values are read with load() because the job runs outside this thread.
    auto control = std::make_shared<BodyControl>();
    MelodyEngine e(48000, parts_with(control));
    vst3::HostStemImport stem{"/stems/vocals.wav", c.tempo, "Vocals"};
    ASSERT_TRUE(e.restore_state(*vst3::write_host_stem_import(stem)).has_value());
    EXPECT_EQ(e.transport().tempo, c.transport_after);
    // Checked straight after the restore, before any message is taken, so the job must already be
    // announced when restore_state() returns.
    EXPECT_EQ(*e.job_text(), "Transcribing full melody track…");
    // take_messages() has to run on every poll: the finished score reaches the engine through it,
    // and merely waiting for the score would time out.
    ASSERT_TRUE(wait_until([&] {
      e.take_messages();
      return e.score().has_value();
    }));
    // Holds even for the case without a tempo, because the job is then given the transport's own
    // 120.
    EXPECT_TRUE(control->last_has_tempo.load());
    EXPECT_EQ(control->last_tempo.load(), c.job_tempo);
    EXPECT_EQ(e.title(), "vocals");  // the job's title, not the hand-over's
  }
  MelodyEngine e(48000);
  // A cut-off hand-over is refused with the same text as a cut-off saved state; five bytes are
  // less than a complete header.
  auto r = e.restore_state(std::vector<std::uint8_t>{'H', 'S', 'I', 'M', 1});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "plugin state buffer is too short");
}

}  // namespace
}  // namespace brisquel
