// JSON forms of the contour records: exact compact text, round trips, positional
// forms and the reader's refusals.

#include "ludmark/domain/pitch_track_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "base/sha256.h"
#include "record_testing.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace json = base::json;
using namespace pitch;
using testing::error_of;
using testing::parsed;
using testing::text_of;

// Pins the JSON written and accepted by the contour codecs. Records are written to text and
// compared as whole strings, then parsed and read back to equality; hand-written texts cover the
// looser forms the readers take and the messages they refuse with. The last test checks that
// digesting a record directly equals hashing its written bytes with an outside tool. The expected
// strings are therefore a format contract: a changed key, order or number form changes the digests
// too.
PitchTrack sample_track() {
  PitchTrack t{PitchDetector::SwiftF0, 44100, 16000, 1500, 256, {}};
  t.frames.push_back({0, 0, 220.25, 0.9f, 0.9f, PitchHz::from_hz(220.25f), -12.5f});
  // The source position is the analysis position scaled by 44100/16000 and rounded: 256 gives
  // 705.6, so 706, and 512 gives 1411.2, so 1411. This frame has no pitch at all, which covers
  // null in both pitch fields.
  t.frames.push_back({256, 706, std::nullopt, 0.0f, 0.0f, std::nullopt, -140.0f});
  // A raw estimate of 2500 Hz without an accepted pitch: the two fields are independent and both
  // must survive the trip.
  t.frames.push_back({512, 1411, 2500.0, 0.5f, 0.0f, std::nullopt, -60.0f});
  return t;
}

TEST(PitchTrackJson, TrackIsWrittenCompactInFieldOrder) {
  // Floats come out in short form, 0.9f as 0.9 and not with its full double expansion, and whole
  // values keep a ".0". An absent pitch is written as null, not left out.
  EXPECT_EQ(text_of<PitchTrackCodec>((sample_track())),
            "{\"detector\":\"swift-f0-v030\",\"source_rate\":44100,\"analysis_rate\":16000,"
            "\"source_frames\":1500,\"analysis_hop\":256,\"frames\":["
            "{\"analysis_position\":0,\"source_position\":0,\"raw_pitch_hz\":220.25,"
            "\"raw_confidence\":0.9,\"confidence\":0.9,\"pitch\":220.25,\"level_dbfs\":-12.5},"
            "{\"analysis_position\":256,\"source_position\":706,\"raw_pitch_hz\":null,"
            "\"raw_confidence\":0.0,\"confidence\":0.0,\"pitch\":null,\"level_dbfs\":-140.0},"
            "{\"analysis_position\":512,\"source_position\":1411,\"raw_pitch_hz\":2500.0,"
            "\"raw_confidence\":0.5,\"confidence\":0.0,\"pitch\":null,\"level_dbfs\":-60.0}]}");
  EXPECT_EQ(text_of<PitchDetectorCodec>((PitchDetector::Yin)), "\"yin\"");
  // The same record always gives the same bytes (they feed content digests).
  EXPECT_EQ(text_of<PitchTrackCodec>((sample_track())), text_of<PitchTrackCodec>((sample_track())));
}

TEST(PitchTrackJson, RecordsRoundTrip) {
  const PitchTrack track = sample_track();
  // Goes through text and the parser rather than handing a value tree across, so number formatting
  // is part of what is checked.
  auto back = PitchTrackCodec::read(parsed(text_of<PitchTrackCodec>((track))));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, track);

  // The pitch 1e-40 lies below the smallest normal float, about 1.2e-38, so it shows that
  // subnormal values are written and read without turning into zero. The positions rise and stay
  // inside the 1500 frames.
  auto curve = SourcePitchCurve::create(
      {{0, PitchHz::from_hz(200.0f)}, {700, std::nullopt}, {1400, PitchHz::from_hz(1e-40f)}}, 44100,
      1500);
  ASSERT_TRUE(curve);
  const std::string curve_text = text_of<SourcePitchCurveCodec>((*curve));
  EXPECT_EQ(curve_text,
            "{\"rate\":44100,\"frames\":1500,\"points\":[{\"position\":0,\"pitch\":200.0},"
            "{\"position\":700,\"pitch\":null},{\"position\":1400,\"pitch\":1e-40}]}");
  auto curve_back = SourcePitchCurveCodec::read(parsed(curve_text));
  ASSERT_TRUE(curve_back) << curve_back.error();
  EXPECT_EQ(*curve_back, *curve);

  const ContourThresholds thresholds{46.875f, 2093.75f, 0.5f, -65.0f, true};
  const std::string thresholds_text = text_of<ContourThresholdsCodec>((thresholds));
  EXPECT_EQ(thresholds_text,
            "{\"min_hz\":46.875,\"max_hz\":2093.75,\"confidence_threshold\":0.5,"
            "\"min_level_dbfs\":-65.0,\"repair_isolated_errors\":true}");
  // Comparing the result directly with the record fails both on a reader error and on a differing
  // value.
  EXPECT_EQ(ContourThresholdsCodec::read(parsed(thresholds_text)), thresholds);
}

TEST(PitchTrackJson, ReadersAcceptOptionalKeysPositionalFormsAndUnitVariants) {
  // Position keys are swapped, both pitch fields are missing and an unknown key holds a nested
  // value. The reader goes by name, takes a missing pitch as absent and skips what it does not
  // know.
  auto frame = PitchFrameCodec::read(
      parsed(R"({"source_position":3,"analysis_position":1,"raw_confidence":1,)"
             R"("confidence":0.5,"level_dbfs":-3,"extra":{"a":[1]}})"));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->analysis_position, 1u);
  EXPECT_EQ(frame->source_position, 3u);
  EXPECT_FALSE(frame->raw_pitch_hz);
  EXPECT_FALSE(frame->pitch);
  EXPECT_EQ(frame->raw_confidence, 1.0f);  // integers are numbers too

  // An array gives the fields in the order in which the object form writes them.
  auto positional = PitchTrackCodec::read(parsed(R"(["yin", 44100, 16000, 0, 256, []])"));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, (PitchTrack{PitchDetector::Yin, 44100, 16000, 0, 256, {}}));
  // The detector may also be an object with its name as key and null as value. An analysis hop of
  // 0 is accepted, whereas the two rates must be nonzero, as the refusal cases show. The frame
  // inside uses the positional form, so the forms can be mixed.
  auto zero_hop = PitchTrackCodec::read(parsed(
      R"({"detector":{"yin":null},"source_rate":8000,"analysis_rate":16000,"source_frames":0,)"
      R"("analysis_hop":0,"frames":[[0,0,null,0,0,null,-140]]})"));
  ASSERT_TRUE(zero_hop) << zero_hop.error();
  EXPECT_EQ(zero_hop->detector, PitchDetector::Yin);
  EXPECT_EQ(zero_hop->frames.size(), 1u);

  auto point = PitchPointCodec::read(parsed("[12, 440]"));
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, (PitchPoint{12, PitchHz::from_hz(440.0f)}));
}

TEST(PitchTrackJson, ReadersRefuseBadRecordsWithTheJsonTexts) {
  // The required frame fields without braces, 93 characters long, so a case can append one more
  // key. After "{" and ,"pitch": the value starts at column 104, the column named in the messages.
  const std::string frame_ok =
      R"("analysis_position":0,"source_position":0,"raw_confidence":0,"confidence":0,)"
      R"("level_dbfs":-140)";
  // Left open after a comma: a case has to add the frames and the closing brace.
  const std::string track_head = R"({"detector":"yin","source_rate":44100,"analysis_rate":16000,)"
                                 R"("source_frames":0,"analysis_hop":256,)";
  // The columns follow a pattern. A bad value is reported at its first character, a repeated key
  // at its opening quote, a missing field or short array at the closing bracket, and a curve that
  // fails as a whole at the start of its object.
  struct Case {
    const char* name;
    std::string text;
    // The codecs are different types, but their error_of instances share this signature, so one
    // table can hold cases for all of them.
    std::optional<json::JsonError> (*read)(const json::Value&);
    // The full text including the position, so a change in wording or in the reported column fails
    // the case.
    std::string message;
  } cases[] = {
      {"pitch 0", "{" + frame_ok + R"(,"pitch":0})", error_of<PitchFrameCodec>,
       "pitch must be finite and positive at line 1 column 104"},
      {"pitch -220", "{" + frame_ok + R"(,"pitch":-220})", error_of<PitchFrameCodec>,
       "pitch must be finite and positive at line 1 column 104"},
      {"pitch beyond the float range", "{" + frame_ok + R"(,"pitch":1e39})",
       error_of<PitchFrameCodec>,
       "invalid value: floating point `1e39`, expected f32 at line 1 column 104"},
      {"frame without confidence",
       R"({"analysis_position":0,"source_position":0,"raw_confidence":0,"level_dbfs":-140})",
       error_of<PitchFrameCodec>, "missing field `confidence` at line 1 column 80"},
      {"repeated key", "{" + frame_ok + R"(,"confidence":null})", error_of<PitchFrameCodec>,
       "duplicate field `confidence` at line 1 column 96"},
      {"written NaN reads back as null",
       R"({"analysis_position":0,"source_position":0,"raw_confidence":0,"confidence":null,)"
       R"("level_dbfs":-140})",
       error_of<PitchFrameCodec>, "invalid type: null, expected f32 at line 1 column 76"},
      {"source rate 0",
       R"({"detector":"yin","source_rate":0,"analysis_rate":1,"source_frames":0,)"
       R"("analysis_hop":256,"frames":[]})",
       error_of<PitchTrackCodec>,
       "invalid value: integer `0`, expected a nonzero u32 at line 1 column 33"},
      {"frame of the wrong type", track_head + R"("frames":[7]})", error_of<PitchTrackCodec>,
       "invalid type: integer `7`, expected struct PitchFrame at line 1 column 108"},
      {"analysis rate 0",
       R"({"detector":"yin","source_rate":1,"analysis_rate":0,"source_frames":0,)"
       R"("analysis_hop":256,"frames":[]})",
       error_of<PitchTrackCodec>,
       "invalid value: integer `0`, expected a nonzero u32 at line 1 column 51"},
      {"unknown detector",
       R"({"detector":"crepe","source_rate":1,"analysis_rate":1,"source_frames":0,)"
       R"("analysis_hop":256,"frames":[]})",
       error_of<PitchTrackCodec>,
       "unknown variant `crepe`, expected `swift-f0-v030` or `yin` at line 1 column 13"},
      {"positional form too short", R"(["yin", 44100])", error_of<PitchTrackCodec>,
       "invalid length 2, expected struct PitchTrack with 6 elements at line 1 column 14"},
      {"frame positional form too short", "[0, 0, null]", error_of<PitchFrameCodec>,
       "invalid length 3, expected struct PitchFrame with 7 elements at line 1 column 12"},
      {"point positional form too short", "[0]", error_of<PitchPointCodec>,
       "invalid length 1, expected struct PitchPoint with 2 elements at line 1 column 3"},
      {"negative position", R"({"position":-1,"pitch":null})", error_of<PitchPointCodec>,
       "invalid value: integer `-1`, expected u64 at line 1 column 13"},
      {"curve points out of order",
       R"({"rate":48000,"frames":10,"points":[{"position":5,"pitch":null},)"
       R"({"position":5,"pitch":null}]})",
       error_of<SourcePitchCurveCodec>,
       "invalid pitch analysis input: invalid source-time pitch point order or extent at line 1 "
       "column 1"},
  };
  for (const Case& c : cases) {
    // The texts are well-formed JSON, so the refusal comes from the codec and not from the parser.
    const auto error = c.read(parsed(c.text));
    // An empty result means that the reader accepted the text; stopping here keeps the next line
    // from reading an absent error.
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->text(), c.message) << c.name;
  }
}

TEST(PitchTrackJson, TheDigestIsTheSha256OfTheWrittenBytes) {
  // Long enough for the digest writer to pass its bytes on in many pieces.
  PitchTrack track{PitchDetector::Yin, 48000, 16000, 240000, 256, {}};
  // The source step of 768 is the hop of 256 scaled from 16000 to 48000. Raw pitch is absent at
  // multiples of 7 and pitch at multiples of 5, so the frames cover all four combinations, with
  // both missing at multiples of 35.
  for (std::uint64_t k = 0; k < 900; ++k) {
    // The fractional step gives changing digits and lengths, so number texts fall at varying
    // offsets in the byte stream.
    const float hz = 110.0f + 0.37f * static_cast<float>(k);
    track.frames.push_back(
        {k * 256, k * 768, k % 7 ? std::optional<double>(hz * 1.001) : std::nullopt,
         0.5f + 0.0004f * static_cast<float>(k), 0.25f, k % 5 ? PitchHz::from_hz(hz) : std::nullopt,
         -20.0f - 0.01f * static_cast<float>(k)});
  }
  const std::string bytes = text_of<PitchTrackCodec>(track);
  EXPECT_EQ(text_of<PitchTrackCodec>(track), bytes);
  // Guards the premise of the test: if the track were shortened below 64 KiB, the digest might no
  // longer be fed in many pieces.
  ASSERT_GT(bytes.size(), 16u * 4096u);

  // Computed from the record itself, without the string above, so the two ways of producing the
  // bytes are compared.
  const base::Sha256Digest digest = json::to_digest<PitchTrackCodec>(track);
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "track.json";
  // Binary mode keeps the bytes as they are, and the unnamed stream is closed before the tool
  // reads the file.
  std::ofstream(file, std::ios::binary) << bytes;
  const std::string outside =
      testing_support::checked_output("sha256sum " + testing_support::shell_quoted(file));
  // The tool prints 64 hex digits followed by the file name; only the digits are compared, in
  // lower case.
  EXPECT_EQ(outside.substr(0, 64), base::lower_hex(digest));

  // The long text must also parse and read back in a single step to the same record.
  auto back = json::from_text<PitchTrackCodec>(bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, track);
}

}  // namespace
}  // namespace ludmark
