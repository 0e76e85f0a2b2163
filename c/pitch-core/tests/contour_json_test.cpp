// JSON forms of the contour records: exact compact text, round trips, positional
// forms and the reader's refusals.

#include "pitch/contour/contour_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace pitch {
namespace {

namespace json = base::json;

// A text that fails to parse is recorded as a failure, but the test goes on with a default Value,
// so no caller dereferences an empty result.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Gives the writer's text for exact comparison. A failed write is recorded and yields an empty
// string, which then also fails to match the expected text.
std::string compact(const json::Value& v) {
  auto text = json::write(v);
  EXPECT_TRUE(text);
  return text ? *text : std::string();
}

// Three shapes of frame: voiced, silent with neither pitch, and one that has a raw pitch of 2500
// Hz but confidence 0 and no pitch. Source positions are the analysis positions scaled by 44100 /
// 16000 and rounded: 256 gives 705.6, stored as 706, and 512 gives 1411.2, stored as 1411.
PitchTrack sample_track() {
  PitchTrack t{PitchDetector::SwiftF0, 44100, 16000, 1500, 256, {}};
  t.frames.push_back({0, 0, 220.25, 0.9f, 0.9f, PitchHz::from_hz(220.25f), -12.5f});
  t.frames.push_back({256, 706, std::nullopt, 0.0f, 0.0f, std::nullopt, -140.0f});
  t.frames.push_back({512, 1411, 2500.0, 0.5f, 0.0f, std::nullopt, -60.0f});
  return t;
}

TEST(ContourJson, TrackIsWrittenCompactInFieldOrder) {
  // Comparing the whole text pins key order, spacing and number form together. An empty optional
  // keeps its key and is written as null, whole floats keep their ".0", and 0.9f comes out as 0.9
  // rather than as the longer digits it has when widened to a double.
  EXPECT_EQ(compact(pitch_track_to_json(sample_track())),
            "{\"detector\":\"swift-f0-v030\",\"source_rate\":44100,\"analysis_rate\":16000,"
            "\"source_frames\":1500,\"analysis_hop\":256,\"frames\":["
            "{\"analysis_position\":0,\"source_position\":0,\"raw_pitch_hz\":220.25,"
            "\"raw_confidence\":0.9,\"confidence\":0.9,\"pitch\":220.25,\"level_dbfs\":-12.5},"
            "{\"analysis_position\":256,\"source_position\":706,\"raw_pitch_hz\":null,"
            "\"raw_confidence\":0.0,\"confidence\":0.0,\"pitch\":null,\"level_dbfs\":-140.0},"
            "{\"analysis_position\":512,\"source_position\":1411,\"raw_pitch_hz\":2500.0,"
            "\"raw_confidence\":0.5,\"confidence\":0.0,\"pitch\":null,\"level_dbfs\":-60.0}]}");
  // Alone, a detector is a bare JSON string, just as it is under the track's detector key.
  EXPECT_EQ(compact(pitch_detector_to_json(PitchDetector::Yin)), "\"yin\"");
  // The same record always gives the same bytes (they feed content digests).
  EXPECT_EQ(compact(pitch_track_to_json(sample_track())),
            compact(pitch_track_to_json(sample_track())));
}

TEST(ContourJson, RecordsRoundTrip) {
  const PitchTrack track = sample_track();
  // The trip goes through text instead of handing the Value straight to the reader, so number
  // formatting is covered too: "0.9" must read back to the very same float for the equality below
  // to hold.
  auto back = pitch_track_from_json(parsed(compact(pitch_track_to_json(track))));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, track);

  // 1e-40 lies below the smallest normal float, about 1.18e-38, so the last point shows that a
  // subnormal pitch survives both the text and the reader's check for positive values.
  auto curve = SourcePitchCurve::create(
      {{0, PitchHz::from_hz(200.0f)}, {700, std::nullopt}, {1400, PitchHz::from_hz(1e-40f)}}, 44100,
      1500);
  ASSERT_TRUE(curve);
  const std::string curve_text = compact(source_pitch_curve_to_json(*curve));
  EXPECT_EQ(curve_text,
            "{\"rate\":44100,\"frames\":1500,\"points\":[{\"position\":0,\"pitch\":200.0},"
            "{\"position\":700,\"pitch\":null},{\"position\":1400,\"pitch\":1e-40}]}");
  auto curve_back = source_pitch_curve_from_json(parsed(curve_text));
  ASSERT_TRUE(curve_back) << curve_back.error();
  EXPECT_EQ(*curve_back, *curve);

  // These floats have exact binary values, so their decimal text is exact as well.
  const ContourThresholds thresholds{46.875f, 2093.75f, 0.5f, -65.0f, true};
  const std::string thresholds_text = compact(contour_thresholds_to_json(thresholds));
  EXPECT_EQ(thresholds_text,
            "{\"min_hz\":46.875,\"max_hz\":2093.75,\"confidence_threshold\":0.5,"
            "\"min_level_dbfs\":-65.0,\"repair_isolated_errors\":true}");
  EXPECT_EQ(contour_thresholds_from_json(parsed(thresholds_text)), thresholds);
}

TEST(ContourJson, ReadersAcceptOptionalKeysPositionalFormsAndUnitVariants) {
  // The keys are out of order, raw_pitch_hz and pitch are absent, and an unknown key holds a
  // nested value. The reader matches by name, leaves the absent optionals empty and skips what it
  // does not know.
  auto frame = pitch_frame_from_json(
      parsed(R"({"source_position":3,"analysis_position":1,"raw_confidence":1,)"
             R"("confidence":0.5,"level_dbfs":-3,"extra":{"a":[1]}})"));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->analysis_position, 1u);
  EXPECT_EQ(frame->source_position, 3u);
  EXPECT_FALSE(frame->raw_pitch_hz);
  EXPECT_FALSE(frame->pitch);
  EXPECT_EQ(frame->raw_confidence, 1.0f);  // integers are numbers too

  // Array elements follow the writer's field order. Zero source frames and an empty frame list are
  // read without complaint, although PitchTrack::validate refuses such a track: a successful read
  // does not mean that the geometry is valid.
  auto positional = pitch_track_from_json(parsed(R"(["yin", 44100, 16000, 0, 256, []])"));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, (PitchTrack{PitchDetector::Yin, 44100, 16000, 0, 256, {}}));
  // A detector may also be an object whose key is the variant name and whose value is null. The
  // positional frame sits inside a keyed track, so the two forms can be mixed, and a hop of 0
  // passes the reader.
  auto zero_hop = pitch_track_from_json(parsed(
      R"({"detector":{"yin":null},"source_rate":8000,"analysis_rate":16000,"source_frames":0,)"
      R"("analysis_hop":0,"frames":[[0,0,null,0,0,null,-140]]})"));
  ASSERT_TRUE(zero_hop) << zero_hop.error();
  EXPECT_EQ(zero_hop->detector, PitchDetector::Yin);
  EXPECT_EQ(zero_hop->frames.size(), 1u);

  auto point = pitch_point_from_json(parsed("[12, 440]"));
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, (PitchPoint{12, PitchHz::from_hz(440.0f)}));
}

// The reader's error, or nothing when it read the record.
template <auto Read>
std::optional<json::JsonError> error_of(const json::Value& v) {
  // The readers return different record types. Reducing each result to an optional error gives
  // them one signature, which the function pointer in the case table needs.
  auto r = Read(v);
  if (r) return std::nullopt;
  return r.error();
}

TEST(ContourJson, ReadersRefuseBadRecordsWithTheJsonTexts) {
  // Has no braces, so that a case can append one more key. With the opening brace it is 94
  // characters long; a comma, the quoted key pitch and a colon take nine more, which puts the
  // pitch value at column 104. Changing this text moves the expected columns.
  const std::string frame_ok =
      R"("analysis_position":0,"source_position":0,"raw_confidence":0,"confidence":0,)"
      R"("level_dbfs":-140)";
  const std::string track_head = R"({"detector":"yin","source_rate":44100,"analysis_rate":16000,)"
                                 R"("source_frames":0,"analysis_hop":256,)";
  struct Case {
    const char* name;
    std::string text;
    std::optional<json::JsonError> (*read)(const json::Value&);
    // The column shows where the reader noticed the fault. A bad value is reported at its first
    // character, a missing key or short array at the closing bracket, and a repeated key at its
    // opening quote, before its null is looked at. Misordered curve points are reported at column
    // 1, the start of the record, because that check concerns the points together.
    std::string message;
  } cases[] = {
      {"pitch 0", "{" + frame_ok + R"(,"pitch":0})", error_of<pitch_frame_from_json>,
       "pitch must be finite and positive at line 1 column 104"},
      {"pitch -220", "{" + frame_ok + R"(,"pitch":-220})", error_of<pitch_frame_from_json>,
       "pitch must be finite and positive at line 1 column 104"},
      {"pitch beyond the float range", "{" + frame_ok + R"(,"pitch":1e39})",
       error_of<pitch_frame_from_json>, "pitch must be finite and positive at line 1 column 104"},
      {"frame without confidence",
       R"({"analysis_position":0,"source_position":0,"raw_confidence":0,"level_dbfs":-140})",
       error_of<pitch_frame_from_json>, "missing field `confidence` at line 1 column 80"},
      {"repeated key", "{" + frame_ok + R"(,"confidence":null})", error_of<pitch_frame_from_json>,
       "duplicate field `confidence` at line 1 column 96"},
      {"written NaN reads back as null",
       R"({"analysis_position":0,"source_position":0,"raw_confidence":0,"confidence":null,)"
       R"("level_dbfs":-140})",
       error_of<pitch_frame_from_json>, "invalid type: null, expected f32 at line 1 column 76"},
      {"source rate 0",
       R"({"detector":"yin","source_rate":0,"analysis_rate":1,"source_frames":0,)"
       R"("analysis_hop":256,"frames":[]})",
       error_of<pitch_track_from_json>,
       "invalid value: integer `0`, expected a nonzero u32 at line 1 column 33"},
      {"frame of the wrong type", track_head + R"("frames":[7]})", error_of<pitch_track_from_json>,
       "invalid type: integer `7`, expected struct PitchFrame at line 1 column 108"},
      {"analysis rate 0",
       R"({"detector":"yin","source_rate":1,"analysis_rate":0,"source_frames":0,)"
       R"("analysis_hop":256,"frames":[]})",
       error_of<pitch_track_from_json>,
       "invalid value: integer `0`, expected a nonzero u32 at line 1 column 51"},
      {"unknown detector",
       R"({"detector":"crepe","source_rate":1,"analysis_rate":1,"source_frames":0,)"
       R"("analysis_hop":256,"frames":[]})",
       error_of<pitch_track_from_json>,
       "unknown variant `crepe`, expected `swift-f0-v030` or `yin` at line 1 column 13"},
      {"positional form too short", R"(["yin", 44100])", error_of<pitch_track_from_json>,
       "invalid length 2, expected struct PitchTrack with 6 elements at line 1 column 14"},
      {"frame positional form too short", "[0, 0, null]", error_of<pitch_frame_from_json>,
       "invalid length 3, expected struct PitchFrame with 7 elements at line 1 column 12"},
      {"point positional form too short", "[0]", error_of<pitch_point_from_json>,
       "invalid length 1, expected struct PitchPoint with 2 elements at line 1 column 3"},
      {"negative position", R"({"position":-1,"pitch":null})", error_of<pitch_point_from_json>,
       "invalid value: integer `-1`, expected u64 at line 1 column 13"},
      {"curve points out of order",
       R"({"rate":48000,"frames":10,"points":[{"position":5,"pitch":null},)"
       R"({"position":5,"pitch":null}]})",
       error_of<source_pitch_curve_from_json>,
       "invalid pitch analysis input: invalid source-time pitch point order or extent at line 1 "
       "column 1"},
  };
  for (const Case& c : cases) {
    const auto error = c.read(parsed(c.text));
    // Fatal because the next line dereferences the error; it also ends the loop, so later cases do
    // not run.
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->text(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace pitch
