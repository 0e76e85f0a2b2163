/*
 * Builds plugin state buffers from JSON text, decodes them, and checks which values are mended,
 * which buffers are refused and what the encoder writes. framed puts the binary header before a
 * payload and record fills in a JSON object, so a case can vary one value. The first three tests
 * go from bytes to a PluginStateWire; the last two start from a wire value and follow it through
 * encode_plugin_state. A buffer is four magic bytes, a two-byte version, a four-byte little-endian
 * payload length, then the JSON from byte 10.
 */
#include "zephyne/domain/plugin_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zephyne {
namespace {

std::vector<std::uint8_t> framed(const std::string& json) {
  return *vst3::frame_plugin_state(vst3::kDrumTranscriptionStateMagic, 1, json);
}

// The two numbers arrive as raw JSON text, so a case can pass what a float could not hold, such as
// 1e39 or null. The tail must bring its own leading comma or be empty.
std::string record(const std::string& synth_level, const std::string& origin_beats,
                   const std::string& tail) {
  return R"({"inputMode":"midi","midiOutEnabled":true,"synthEnabled":false,)"
         R"("audioThruEnabled":true,"synthLevel":)" +
         synth_level + R"(,"originBeats":)" + origin_beats + tail + "}";
}

const std::string kOptions = R"(,"analysisOptions":{})";

// Numbers out of range are mended, not refused: 1.5 becomes 1 and an origin of -4 becomes 0. A
// synth level of 1e39 passes the largest float, about 3.4e38, and gives the default 0.78; -1e39
// does the same instead of landing on 0.
TEST(PluginState, RestoreRules) {
  struct Case {
    std::string json;
    float synth_level;
    double origin_beats;
    bool has_score;
  };
  const std::string score = R"("score":{"title":"t","tempoBpm":500,"durationMs":0,"events":[)"
                            R"(["b",20,90,"kick","normal",90],["a",10,90,"kick","normal",90]]},)";
  // The last two cases give one score in both accepted shapes: an object with reordered keys and
  // an unknown one, and a bare array whose eight places follow the field order. substr(8, size -
  // 9) cuts the leading key and the closing comma to leave the value alone.
  const Case cases[] = {
      {record("1.5", "-4", kOptions), 1.0f, 0.0, false},
      {record("-0.2", "0", kOptions), 0.0f, 0.0, false},
      {record("1e39", "12.5", kOptions), 0.78f, 12.5, false},
      {record("-1e39", "1e308", kOptions), 0.78f, 1e308, false},
      {record("0.5", "2", R"(,"score":null)" + kOptions), 0.5f, 2.0, false},
      {R"({"score":{"title":"t","tempoBpm":500,"durationMs":0,"events":[)"
       R"(["b",20,90,"kick","normal",90],["a",10,90,"kick","normal",90]]},"inputMode":"audio",)"
       R"("midiOutEnabled":false,"synthEnabled":true,"audioThruEnabled":false,"synthLevel":0.25,)"
       R"("originBeats":1,"analysisOptions":[],"unknown":1})",
       0.25f, 1.0, true},
      {"[\"audio\",false,false,true,0.5,3," + score.substr(8, score.size() - 9) + ",[]]", 0.5f, 3.0,
       true},
  };
  for (const Case& c : cases) {
    const auto wire = decode_plugin_state(framed(c.json));
    ASSERT_TRUE(wire) << c.json << ": " << vst3::error_text(wire.error());
    EXPECT_EQ(wire->synthLevel, c.synth_level) << c.json;
    EXPECT_EQ(wire->originBeats, c.origin_beats) << c.json;
    ASSERT_EQ(wire->score.has_value(), c.has_score) << c.json;
    // The options read as their defaults and come back with separation off.
    EXPECT_EQ(wire->analysisOptions, (AnalysisOptions{.autoSeparate = false,
                                                      .sensitivity = 0.62f,
                                                      .quantization = "1/16",
                                                      .quantizeStrength = 0.85f}));
    if (c.has_score) {
      // Tempo 500 is held to 320, the events are sorted so that the hit at 10 ms comes first, and
      // a length of 0 grows to the end of the last hit: 20 + 90 = 110.
      EXPECT_EQ(wire->score->tempoBpm, 320.0f);
      EXPECT_EQ(wire->score->events[0].id, "a");
      EXPECT_EQ(wire->score->durationMs, 110u);
    }
  }
}

TEST(PluginState, RefusalsKeepTheirTexts) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string want;  // the start of the text
  };
  std::vector<std::uint8_t> version2 = framed("{}");
  version2[4] = 2;
  // The claimed length is 2^24 + 1 while two bytes follow, so this buffer is also truncated; the
  // expected text shows that the limit is tested first.
  std::vector<std::uint8_t> oversized = framed("{}");
  oversized[6] = 0x01;  // 16,777,217 little-endian
  oversized[7] = 0x00;
  oversized[8] = 0x00;
  oversized[9] = 0x01;
  std::vector<std::uint8_t> other_magic = framed("{}");
  other_magic[3] = '2';
  std::vector<std::uint8_t> truncated = framed("{}");
  truncated.pop_back();
  const Case cases[] = {
      {{'Z', 'P', 'H'}, "plugin state buffer is too short"},
      {other_magic, "plugin state magic mismatch"},
      {version2, "unsupported plugin state version 2"},
      {oversized, "plugin state payload exceeds limit"},
      {truncated, "plugin state payload is truncated"},
      {framed(record("0.5", "0", "")), "plugin state codec error: missing field `analysisOptions`"},
      {framed(record("null", "0", kOptions)),
       "plugin state codec error: invalid type: null, expected f32"},
      {framed(R"({"inputMode":"Audio"})"), "plugin state codec error: unknown variant `Audio`"},
      {framed(record("0.5", "0", kOptions) + " x"),
       "plugin state codec error: trailing characters"},
      {framed(record("0.5", "0", R"(,"score":{"title":"t","durationMs":0})" + kOptions)),
       "plugin state codec error: missing field `tempoBpm`"},
      {framed("[\"audio\",false,false,true,0.5,3,null]"),
       "plugin state codec error: invalid length 7, expected struct PluginStateWire with 8 "
       "elements"},
  };
  for (const Case& c : cases) {
    const auto wire = decode_plugin_state(c.bytes);
    ASSERT_FALSE(wire) << c.want;
    EXPECT_TRUE(vst3::error_text(wire.error()).starts_with(c.want))
        << vst3::error_text(wire.error());
  }
}

// Scores no export could write are refused at restore, their neighbours kept: the
// bar bound (120 BPM 4/4: 2 s a bar) and the MIDI tick range (at 20 BPM, 1/1 of 255
// beats, 10,000 bars run past 2^32 ticks).
TEST(PluginState, RefusesScoresBeyondWhatTheExportsWrite) {
  struct Case {
    std::string score;
    const char* want;  // nullptr: restored
  };
  // Bars of 2000 ms put the bound at 20,000,000 ms: that length passes, one more is refused, and a
  // hit at 19,999,900 lasting 90 ms ends just below it. The hit at 2^64 - 1 has an end that 64
  // bits cannot hold and must not wrap to a small position.
  const auto hit_at = [](const std::string& ms, const std::string& duration) {
    return R"({"title":"t","tempoBpm":120,"durationMs":)" + duration + R"(,"events":[["a",)" + ms +
           R"(,90,"kick","normal",90]]})";
  };
  // In the last two cases a bar is 1020 quarter notes of 3000 ms, so 30,600,000,000 ms is exactly
  // 10,000 bars and passes the bar bound. At 0.16 ticks a millisecond it is 4,896,000,000 ticks,
  // over 2^32; 26,843,545,000 ms gives 4,294,967,200, which fits.
  const Case cases[] = {
      {hit_at("10000000000", "0"), "drum score is longer than 10000 bars"},
      {hit_at("0", "1000000000000"), "drum score is longer than 10000 bars"},
      {hit_at("18446744073709551615", "0"), "drum score is longer than 10000 bars"},
      {hit_at("0", "20000001"), "drum score is longer than 10000 bars"},
      {hit_at("0", "20000000"), nullptr},
      {hit_at("19999900", "0"), nullptr},
      {R"({"title":"t","tempoBpm":20,"timeSignature":{"numerator":255,"denominator":1},)"
       R"("durationMs":30600000000,"events":[]})",
       "drum score position exceeds supported MIDI tick bounds"},
      {R"({"title":"t","tempoBpm":20,"timeSignature":{"numerator":255,"denominator":1},)"
       R"("durationMs":26843545000,"events":[]})",
       nullptr},
  };
  for (const Case& c : cases) {
    const auto wire =
        decode_plugin_state(framed(record("0.5", "0", ",\"score\":" + c.score + kOptions)));
    if (!c.want) {
      EXPECT_TRUE(wire) << c.score << ": " << vst3::error_text(wire.error());
      continue;
    }
    ASSERT_FALSE(wire) << c.score;
    EXPECT_EQ(wire.error().kind, vst3::PluginStateError::Kind::Refused);
    EXPECT_EQ(vst3::error_text(wire.error()), c.want);
  }
}

// NaN and infinity have no JSON form, so they must be replaced on the way out. NaN takes the
// default, while an infinite sensitivity or strength goes to the end of its range: -INFINITY to 0,
// INFINITY to 1.
TEST(PluginState, EveryWrittenStateReadsBackAndWritesTheSameBytes) {
  onset::DrumScore score;
  score.title = "Groove";
  score.tempoBpm = NAN;
  score.events.push_back(onset::DrumScoreEvent{.id = "h", .timestampMs = 10, .confidence = NAN});
  struct Case {
    PluginStateWire wire;
    float synth_level;
    float sensitivity;
    float strength;
  };
  const Case cases[] = {
      {PluginStateWire{.synthLevel = NAN, .originBeats = -INFINITY, .score = score}, 0.78f, 0.62f,
       0.85f},
      {PluginStateWire{.synthLevel = 0.4f,
                       .analysisOptions = {.sensitivity = NAN, .quantizeStrength = INFINITY}},
       0.4f, 0.62f, 1.0f},
      {PluginStateWire{.synthLevel = 3.0f, .analysisOptions = {.sensitivity = -INFINITY}}, 1.0f,
       0.0f, 0.85f},
  };
  for (const Case& c : cases) {
    const auto bytes = encode_plugin_state(c.wire);
    ASSERT_TRUE(bytes);
    const auto back = decode_plugin_state(*bytes);
    ASSERT_TRUE(back) << vst3::error_text(back.error());
    EXPECT_EQ(back->synthLevel, c.synth_level);
    EXPECT_EQ(back->originBeats, 0.0);
    EXPECT_EQ(back->analysisOptions.sensitivity, c.sensitivity);
    EXPECT_EQ(back->analysisOptions.quantizeStrength, c.strength);
    EXPECT_EQ(back->score.has_value(), c.wire.score.has_value());
    if (back->score) {
      EXPECT_EQ(back->score->tempoBpm, 120.0f);
      EXPECT_EQ(back->score->events[0].confidence, 0.0f);
    }
    // Decoding switches autoSeparate off, so the flag is put back first; otherwise the second
    // encoding would differ from the first.
    auto again = *back;
    again.analysisOptions.autoSeparate = c.wire.analysisOptions.autoSeparate;
    EXPECT_EQ(*encode_plugin_state(again), *bytes);
  }
}

TEST(PluginState, WritesTheRecordCompactlyInFieldOrder) {
  const auto bytes = encode_plugin_state(PluginStateWire{.inputMode = InputMode::midi});
  ASSERT_TRUE(bytes);
  // Skips the ten header bytes. An absent score is written as null, not left out.
  EXPECT_EQ(std::string(bytes->begin() + 10, bytes->end()),
            R"({"inputMode":"midi","midiOutEnabled":false,"synthEnabled":false,)"
            R"("audioThruEnabled":true,"synthLevel":0.78,"originBeats":0.0,"score":null,)"
            R"("analysisOptions":{"autoSeparate":true,"sensitivity":0.62,"quantization":"1/16",)"
            R"("quantizeStrength":0.85}})");
}

}  // namespace
}  // namespace zephyne
