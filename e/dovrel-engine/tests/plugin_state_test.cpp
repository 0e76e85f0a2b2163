/*
 * Builds plugin state buffers by hand, decodes them, and checks the resulting record or the error
 * text. A buffer is a ten-byte header, beginning with the magic, followed by a JSON payload. The
 * helpers layer up: a settings fragment is joined to a project, the JSON is framed, and the decode
 * result is reduced to a string. The cases move from faults in the frame, through faults in the
 * JSON record and values that are clamped, to an encode and decode round trip.
 */
#include "dovrel/service/plugin_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "dovrel/domain/project_json.h"

namespace dovrel {
namespace {

using vst3::PluginStateError;

// Framing doesn't parse the payload, so broken JSON can be passed in as well. The result is
// dereferenced unchecked, which suits payloads that are known to fit. Version 1 is the one the
// decoder accepts.
std::vector<std::uint8_t> frame(std::string_view json, std::uint16_t version = 1) {
  return *vst3::frame_plugin_state(vst3::kKeyboardTranscriptionStateMagic, version, json);
}

// The settings must be a non-empty run of members without a trailing comma, because the comma
// before "project" is added here. The closing brace is the last character, and the preview patch
// test relies on that.
std::string state_json(std::string_view settings) {
  return std::string("{") + std::string(settings) + R"(,"project":)" +
         *project_to_json(Project("Song")) + "}";
}

// The values are flat and hold no commas of their own, which with() needs to find where one ends.
constexpr std::string_view kSettings =
    R"("inputMode":"midi","midiOutEnabled":false,"synthEnabled":true,"audioThruEnabled":false,)"
    R"("synthLevel":0.5,"originBeats":4.0,"sensitivity":0.7,"split":64)";

// Swaps one setting. The key, up to and including its colon, is looked up, and the text from there
// to the next comma is replaced. For "split":5 there is no later comma, so the replacement runs to
// the end of the string. A key that kSettings lacks makes replace() throw std::out_of_range.
std::string with(std::string_view key_and_value) {
  std::string s(kSettings);
  const std::string key(key_and_value.substr(0, key_and_value.find(':') + 1));
  const auto at = s.find(key);
  const auto end = s.find(',', at);
  s.replace(at, (end == std::string::npos ? s.size() : end) - at, key_and_value);
  return state_json(s);
}

// Success becomes "read", so a test can compare good and bad buffers with the same call.
std::string failure(const std::vector<std::uint8_t>& bytes) {
  auto r = decode_plugin_state(bytes);
  return r ? std::string("read") : vst3::error_text(r.error());
}

TEST(PluginState, FramingFailures) {
  std::vector<std::uint8_t> good = frame(state_json(kSettings));
  // Nine bytes are one short of the header.
  EXPECT_EQ(failure(std::vector<std::uint8_t>(good.begin(), good.begin() + 9)),
            "plugin state buffer is too short");
  std::vector<std::uint8_t> other = good;
  other[0] = 'G';
  EXPECT_EQ(failure(other), "plugin state magic mismatch");
  EXPECT_EQ(failure(frame(state_json(kSettings), 2)), "unsupported plugin state version 2");
  // A hundred spaces are not valid JSON either, so the expected text also shows that the length is
  // checked before the payload is parsed.
  std::vector<std::uint8_t> short_payload = frame(std::string(100, ' '));
  short_payload.pop_back();
  EXPECT_EQ(failure(short_payload), "plugin state payload is truncated");
  good.push_back('x');  // after the payload: ignored
  EXPECT_EQ(failure(good), "read");
}

// Out-of-range numbers are pulled to the nearest bound, not refused: level to 0..1, sensitivity to
// 0.1..0.95, split to 21..108, and a negative origin to 0. A level of 3.5 therefore reads as 1.0.
TEST(PluginState, ReadingCleansTheSettings) {
  struct Case {
    std::string json;
    float synth_level;
    float sensitivity;
    std::uint8_t split;
    double origin;
  };
  const Case cases[] = {
      {state_json(kSettings), 0.5f, 0.7f, 64, 4.0},
      {with(R"("synthLevel":3.5)"), 1.0f, 0.7f, 64, 4.0},
      {with(R"("synthLevel":-1)"), 0.0f, 0.7f, 64, 4.0},
      {with(R"("sensitivity":0.01)"), 0.5f, 0.1f, 64, 4.0},
      {with(R"("sensitivity":0.99)"), 0.5f, 0.95f, 64, 4.0},
      {with(R"("split":5)"), 0.5f, 0.7f, 21, 4.0},
      {with(R"("split":120)"), 0.5f, 0.7f, 108, 4.0},
      {with(R"("originBeats":-2.5)"), 0.5f, 0.7f, 64, 0.0},
  };
  for (const Case& c : cases) {
    auto r = decode_plugin_state(frame(c.json));
    // gtest evaluates the streamed message only on failure, so error() is not called on a good
    // result.
    ASSERT_TRUE(r) << c.json << ": " << vst3::error_text(r.error());
    EXPECT_EQ(r->synth_level, c.synth_level) << c.json;
    EXPECT_EQ(r->sensitivity, c.sensitivity) << c.json;
    EXPECT_EQ(r->split, c.split) << c.json;
    EXPECT_EQ(r->origin_beats, c.origin) << c.json;
    EXPECT_EQ(r->input_mode, InputMode::Midi);
    EXPECT_FALSE(r->audio_thru_enabled);
  }
}

TEST(PluginState, RecordShape) {
  std::string missing(kSettings);
  // 25 is the length of the member including its comma. The rfind(text, 0) == 0 form below is a
  // prefix test, which leaves the rest of the message free.
  missing.replace(missing.find(R"("audioThruEnabled":false,)"), 25, "");
  EXPECT_EQ(failure(frame(state_json(missing)))
                .rfind("plugin state codec error: missing field `audioThruEnabled`", 0),
            0u);
  EXPECT_EQ(failure(frame(state_json(std::string(kSettings) + R"(,"later":{"x":[1]})"))), "read");
  EXPECT_EQ(failure(frame(with(R"("inputMode":{"audio":null})"))), "read");
  // 300 does not fit the byte, so it fails in the parser before any clamping. Compare 120, which
  // fits and is clamped to 108.
  EXPECT_NE(failure(frame(with(R"("split":300)"))).find("for key `split`"), std::string::npos);
  EXPECT_NE(failure(frame(with(R"("synthLevel":null)"))).find("for key `synthLevel`"),
            std::string::npos);
  // This extra text is inside the framed length and reaches the JSON parser, unlike the byte
  // appended after the payload above.
  EXPECT_NE(failure(frame(state_json(kSettings) + " x")).find("trailing characters"),
            std::string::npos);

  std::string bad_clock = state_json(kSettings);
  // The nine characters of "ppq":960 are replaced. The clock's own error text must come through
  // behind the codec prefix.
  bad_clock.replace(bad_clock.find(R"("ppq":960)"), 9, R"("ppq":0)");
  EXPECT_EQ(failure(frame(bad_clock))
                .rfind("plugin state codec error: " +
                           std::string(midi::error_text(midi::TempoMapError::TicksPerQuarter)),
                       0),
            0u);
}

TEST(PluginState, RoundTripsBitForBitAndNormalises) {
  // Every value differs from its default, so that a field the reader drops shows.
  PluginStateWire s;
  s.input_mode = InputMode::Midi;
  s.midi_out_enabled = false;
  s.synth_enabled = true;
  s.audio_thru_enabled = false;
  s.synth_level = std::bit_cast<float>(0x3F2AAAABu);  // 2/3
  // Just above the lower bound of 0.1, so clamping must leave it alone, and it needs many digits
  // to survive as text.
  s.sensitivity = 0.1f + 1e-7f;
  s.origin_beats = 1.0 / 3.0;
  s.split = 55;
  // Pushed out of order and ending past the default end tick of 30720, so that reading has
  // something to sort and to extend.
  Note late;
  late.start = 40'000;
  late.end = 41'000;
  Note early;
  early.start = 0;
  early.end = 10;
  s.project.title = "Etude";
  s.project.push_note(late);
  s.project.push_note(early);
  s.project.chords = {Chord{0, 960, "Dm", 0.5f}};
  s.project.key = TonalKey{2, true, -1};
  s.project.score_origin = 960;
  s.project.split = 48;
  s.project.grid = Grid::Eighth;
  s.preview_patch = 2;

  auto bytes = encode_plugin_state(vst3::kKeyboardTranscriptionStateMagic, 1, s);
  ASSERT_TRUE(bytes);
  auto back = decode_plugin_state(*bytes);
  ASSERT_TRUE(back) << vst3::error_text(back.error());
  // Comparing the bits catches a change in the last digit.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->synth_level),
            std::bit_cast<std::uint32_t>(s.synth_level));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->sensitivity),
            std::bit_cast<std::uint32_t>(s.sensitivity));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(back->origin_beats),
            std::bit_cast<std::uint64_t>(s.origin_beats));
  EXPECT_EQ(back->project.notes.front().start, 0u);  // normalised on reading
  EXPECT_EQ(back->project.end_tick, 41'000u);
  // Encoding left the notes in push order, while the decoded copy is sorted and its end tick
  // moved. The original needs the same treatment before the two can be equal.
  s.project.normalize();
  EXPECT_EQ(*back, s);

  // Skips the ten header bytes.
  const std::string text(bytes->begin() + 10, bytes->end());
  EXPECT_EQ(text.rfind(R"({"inputMode":"midi","midiOutEnabled":false,"synthEnabled":true,)", 0),
            0u);

  // JSON has no NaN. Writing succeeds with null, and the reader then refuses null for this field.
  s.synth_level = NAN;
  auto nan_bytes = encode_plugin_state(vst3::kKeyboardTranscriptionStateMagic, 1, s);
  ASSERT_TRUE(nan_bytes);
  EXPECT_NE(std::string(nan_bytes->begin(), nan_bytes->end()).find(R"("synthLevel":null)"),
            std::string::npos);
  EXPECT_FALSE(decode_plugin_state(*nan_bytes));
}

TEST(PluginState, APreviewPatchIsOptionalAndStatesSavedBeforeItReadAcoustic) {
  const std::string project = *project_to_json(Project("Song"));
  const std::string with_patch = state_json(kSettings);
  // Inserts the member just before the closing brace, so the base text must end with it.
  const auto patched = [&](std::string_view value) {
    std::string s = with_patch;
    s.insert(s.size() - 1, std::string(R"(,"previewPatch":)") + std::string(value));
    return s;
  };
  struct Case {
    const char* what;
    std::string json;
    std::uint8_t patch;
  };
  // The array form gives the fields by position with the project last, and it also reads without a
  // patch. An unknown number such as 9 falls back to 0.
  const Case cases[] = {
      {"saved before the patch", state_json(kSettings), 0},
      {"saved before, as an array", R"(["midi",false,true,false,0.5,4.0,0.7,64,)" + project + "]",
       0},
      {"electric", patched("1"), 1},
      {"synth", patched("2"), 2},
      {"no patch of this build", patched("9"), 0},
  };
  for (const Case& c : cases) {
    auto r = decode_plugin_state(frame(c.json));
    ASSERT_TRUE(r) << c.what << ": " << vst3::error_text(r.error());
    EXPECT_EQ(r->preview_patch, c.patch) << c.what;
    EXPECT_EQ(r->split, 64) << c.what;
  }
  // A value of the wrong type is an error, even though an unknown number is not.
  EXPECT_NE(failure(frame(patched(R"("synth")"))).find("for key `previewPatch`"),
            std::string::npos);
}

// The round-trip test picks values that differ from these. If a default changes to match one of
// them, that test can no longer notice the field being dropped.
TEST(PluginState, DefaultsOfANewInstance) {
  const PluginStateWire s;
  EXPECT_EQ(s.input_mode, InputMode::Audio);
  EXPECT_TRUE(s.midi_out_enabled);
  EXPECT_FALSE(s.synth_enabled);
  EXPECT_TRUE(s.audio_thru_enabled);
  EXPECT_EQ(s.synth_level, 0.78f);
  EXPECT_EQ(s.sensitivity, 0.5f);
  EXPECT_EQ(s.split, 60);
  EXPECT_EQ(s.preview_patch, 0);
  EXPECT_TRUE(s.project.validate());
}

}  // namespace
}  // namespace dovrel
