// JSON forms of the reference guide's records: exact text, round trips, the
// saved alignment's check on reading, defaults and refusals.

#include "ludmark/domain/reference_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "record_testing.h"

namespace {

namespace json = base::json;
using pitch::AlignmentConfig;
using pitch::MatchStatus;
using pitch::MelodyObservation;
using pitch::ReferenceMatch;
using pitch::SavedAlignment;

// The pitch is dereferenced without a check, so callers must pass a finite, positive frequency.
// The span is half open: a note that ends at 100 may be followed by one that starts at 100.
MelodyObservation obs(std::uint64_t id, std::uint64_t start, std::uint64_t end,
                      float pitch_hz = 220.0f, float confidence = 0.9f) {
  return MelodyObservation{id, {start, end}, *pitch::PitchHz::from_hz(pitch_hz), confidence};
}

// An octave shift of 0 fits only pairs whose two notes lie in the same octave, as the 440 Hz pair
// below does.
ReferenceMatch matched(MelodyObservation recording, MelodyObservation reference) {
  return ReferenceMatch{recording, reference, MatchStatus::Matched, 0.8f, std::int16_t{0}};
}

// Returns only the codec's refusal. The text itself has to be well-formed JSON, because the parsed
// value is dereferenced; a gtest ASSERT cannot stop here, as it needs a function that returns
// void.
std::expected<SavedAlignment, json::JsonError> read_alignment(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return ludmark::SavedAlignmentCodec::read(*value);
}

TEST(ReferenceJson, SavedAlignmentsRoundTripAndAreCheckedWhenRead) {
  // Recording note 1 is paired with reference note 5, recording note 2 is skipped by hand, and
  // reference note 6 is left over. Each identifier therefore turns up once on its side, as the
  // check on reading demands.
  const SavedAlignment a{48000,
                         1000,
                         44100,
                         2000,
                         AlignmentConfig{},
                         {matched(obs(1, 0, 100, 440.0f), obs(5, 0, 50, 440.0f)),
                          ReferenceMatch{obs(2, 100, 250), std::nullopt, MatchStatus::ManualSkip,
                                         std::nullopt, std::nullopt}},
                         {6}};
  const std::string text = json::to_text<ludmark::SavedAlignmentCodec>(a);
  // The exact text pins the order of the fields, the short form of floats (0.9f is written as 0.9)
  // and null for absent values. A change in one of these changes saved documents.
  EXPECT_EQ(
      text,
      R"({"source_rate":48000,"source_frames":1000,"reference_rate":44100,"reference_frames":2000,)"
      R"("config":{"mode":"pitch-only","octaves":"preserve-recording","pitch_strength":1.0,)"
      R"("timing_strength":1.0,"minimum_confidence":0.55,"band_notes":48,"max_cells":4000000},)"
      R"("matches":[{"recording":{"id":1,"span":[0,100],"pitch":440.0,"confidence":0.9},)"
      R"("reference":{"id":5,"span":[0,50],"pitch":440.0,"confidence":0.9},"status":"matched",)"
      R"("confidence":0.8,"octave_shift":0},{"recording":{"id":2,"span":[100,250],"pitch":220.0,)"
      R"("confidence":0.9},"reference":null,"status":"manual-skip","confidence":null,)"
      R"("octave_shift":null}],"unmatched_reference_ids":[6]})");
  auto back = read_alignment(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, a);

  // A check failing after the record has been read is the document's reading error.
  std::string overlapping = text;
  // Note 1 ends at frame 100, so moving the start of note 2 from 100 to 99 makes them overlap by a
  // single frame. The JSON and each record stay readable on their own; only the check across the
  // records can refuse it.
  overlapping.replace(overlapping.find("[100,250]"), 9, "[99,250]");
  auto refused = read_alignment(overlapping);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid recording observation in saved alignment");
}

TEST(ReferenceJson, RecordsReadTheirDefaultsAndRefuseWhatTheyDoNotHave) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;  // nullptr: reads
  };
  // Columns count from 1 and point at the offending key or value: in {"bands":1} the key starts at
  // column 2. For an array that is too short they point at its closing bracket, which is column 39
  // for the match with four elements.
  const Case cases[] = {
      {"config", "{}", nullptr},
      {"config", R"({"octaves":{"exact-reference":null},"band_notes":0})", nullptr},
      {"config", "[\"pitch-and-duration\"]", nullptr},
      {"config", R"({"bands":1})",
       "unknown field `bands`, expected one of `mode`, `octaves`, `pitch_strength`, "
       "`timing_strength`, "
       "`minimum_confidence`, `band_notes`, `max_cells` at line 1 column 2"},
      {"config", R"({"octaves":"nearest"})",
       "unknown variant `nearest`, expected `preserve-recording` or `exact-reference` at line 1 "
       "column 12"},
      {"observation", R"({"id":1,"span":[0,1],"pitch":0,"confidence":1})",
       "pitch must be finite and positive at line 1 column 30"},
      {"observation", R"({"id":1,"span":[0,1],"pitch":1,"confidence":1,"x":0})",
       "unknown field `x`, expected one of `id`, `span`, `pitch`, `confidence` at line 1 column "
       "47"},
      {"match", R"({"recording":[1,[0,1],100,1],"status":"unmatched","x":7})", nullptr},
      {"match", R"([[1,[0,1],100,1],null,"unmatched",null])",
       "invalid length 4, expected struct ReferenceMatch with 5 elements at line 1 column 39"},
      {"match", R"({"recording":[1,[0,1],100,1],"status":"lost"})",
       "unknown variant `lost`, expected one of `matched`, `low-confidence`, `unmatched`, "
       "`manual`, "
       "`manual-skip` at line 1 column 39"},
      {"guide", R"({"span":[0,10],"pitch":127})", nullptr},
      {"guide", R"({"span":[0,10],"pitch":128})",
       "invalid pitch: MIDI note must be in 0..=127 at line 1 column 24"},
      {"guide", R"({"span":[0,10],"pitch":256})",
       "invalid value: integer `256`, expected u8 at line 1 column 24"},
      {"guide", R"([[0,10]])",
       "invalid length 1, expected struct MidiGuideNote with 2 elements at line 1 column 8"},
      {"alignment",
       R"({"source_rate":0,"source_frames":1,"reference_rate":1,"reference_frames":1,)"
       R"("config":{},"matches":[],"unmatched_reference_ids":[]})",
       "invalid value: integer `0`, expected a nonzero u32 at line 1 column 16"},
  };
  for (const Case& c : cases) {
    const json::Value v = *json::parse(c.text);
    const std::string what = c.what;
    std::optional<json::JsonError> error;
    if (what == "config") {
      // A config may leave out fields in either form: {} and an array holding just the mode both
      // read. A variant is accepted as a plain string or as an object with one key and a null
      // value.
      auto r = ludmark::AlignmentConfigCodec::read(v);
      if (!r) error = r.error();
    } else if (what == "observation") {
      auto r = ludmark::MelodyObservationCodec::read(v);
      if (!r) error = r.error();
    } else if (what == "match") {
      // A match ignores a key it does not know, as the case with "x":7 shows, whereas a config and
      // an observation refuse one. Its array form has to hold all five elements, although the
      // object form may omit some.
      auto r = ludmark::ReferenceMatchCodec::read(v);
      if (!r) error = r.error();
    } else if (what == "guide") {
      // The two refusals come from different steps: 128 fits a u8 and fails the MIDI range of 0 to
      // 127, while 256 already fails as a u8.
      auto r = ludmark::MidiGuideNoteCodec::read(v);
      if (!r) error = r.error();
    } else {
      // The zero rate is refused while its field is being read, so the error carries the position
      // of that value.
      auto r = ludmark::SavedAlignmentCodec::read(v);
      if (!r) error = r.error();
    }
    if (c.message == nullptr) {
      // The streamed message is evaluated only when the expectation fails, so the empty optional
      // is not dereferenced on success.
      EXPECT_FALSE(error) << c.text << ": " << error->text();
    } else {
      ASSERT_TRUE(error) << c.text;
      // text() includes the line and column, unlike the message field compared in the other tests.
      EXPECT_EQ(error->text(), c.message) << c.text;
    }
  }
  // The table only shows that these texts read; the values they read to are checked here.
  auto defaults = ludmark::AlignmentConfigCodec::read(*json::parse("{}"));
  EXPECT_EQ(*defaults, AlignmentConfig{});
  auto exact =
      ludmark::AlignmentConfigCodec::read(*json::parse(R"({"octaves":{"exact-reference":null}})"));
  EXPECT_EQ(exact->octaves, pitch::OctavePolicy::ExactReference);
}

TEST(ReferenceJson, ReferenceTracksTakeTheirDefaultsAndFindTheSourceTagAnywhere) {
  using ludmark::ReferenceSource;
  using ludmark::ReferenceTrack;
  using ludmark::ReferenceTrackCodec;
  // The asset comes before the kind on purpose: the reader has to find the tag wherever it stands
  // before it knows which fields to expect. Writing puts the kind first again.
  const char* vocal = R"({"asset":"00000000-0000-0001-0000-000000000002","kind":"vocal"})";
  auto only_source =
      json::from_text<ReferenceTrackCodec>(std::string(R"({"source":)") + vocal + "}");
  ASSERT_TRUE(only_source) << only_source.error().text();
  // The empty braces are default settings and an empty list of manual matches, the values a track
  // takes when its text has only a source.
  const ReferenceTrack expected{
      ReferenceSource{ReferenceSource::Vocal{ludmark::AssetId{base::Uuid{1, 2}}}}, {}, {}};
  EXPECT_EQ(*only_source, expected);
  EXPECT_EQ(
      json::to_text<ReferenceTrackCodec>(*only_source),
      R"({"source":{"kind":"vocal","asset":"00000000-0000-0001-0000-000000000002"},)"
      R"("settings":{"mode":"pitch-only","octaves":"preserve-recording","pitch_strength":1.0,)"
      R"("timing_strength":1.0,"minimum_confidence":0.55,"band_notes":48,)"
      R"("max_cells":4000000},"manual":[]})");
  // In array form, too, the elements missing at the end take their defaults.
  EXPECT_EQ(*json::from_text<ReferenceTrackCodec>(std::string("[") + vocal + "]"), expected);

  // Covers the optional values in both states: the track number is absent, the first manual match
  // has no reference note, and the second pairs 5 with 9.
  const ReferenceTrack midi{
      ReferenceSource{ReferenceSource::Midi{"/songs/guide.mid", std::nullopt,
                                            ludmark::AssetFingerprint{90, std::string(64, 'f')}}},
      {},
      {{4, std::nullopt}, {5, 9}}};
  const std::string text = json::to_text<ReferenceTrackCodec>(midi);
  // Only fragments are compared, to pin how absent values are written as null; the round trip
  // below covers the rest.
  EXPECT_NE(text.find(R"({"kind":"midi","path":"/songs/guide.mid","track":null,"fingerprint":)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("manual":[{"source_id":4,"reference_id":null},)"), std::string::npos)
      << text;
  EXPECT_EQ(*json::from_text<ReferenceTrackCodec>(text), midi);

  ReferenceTrack not_unicode = midi;
  // The byte 0xFF cannot occur in UTF-8, though a file path may hold it on some systems. JSON text
  // cannot carry it, so writing has to be refused rather than alter the path.
  std::get<ReferenceSource::Midi>(not_unicode.source.kind).path = "/songs/\xff.mid";
  auto refused = json::try_to_text<ReferenceTrackCodec>(not_unicode);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "path contains invalid UTF-8 characters");

  using ludmark::testing::message_of;
  struct Case {
    const char* what;
    // Filled while the table is built, so all the reads have run before the loop compares them. In
    // both columns an empty optional means that the record reads.
    std::optional<std::string> message;
    std::optional<std::string> expected;
  };
  // A manual match may omit its reference in object form but not in array form, where both
  // elements are required. Unknown keys differ by record as well: a manual match and a track
  // refuse them, a MIDI source ignores them.
  const Case cases[] = {
      {"manual without reference", message_of<ludmark::ManualMatchCodec>(R"({"source_id":4})"),
       std::nullopt},
      {"one-value manual", message_of<ludmark::ManualMatchCodec>("[4]"),
       "invalid length 1, expected struct ManualMatch with 2 elements"},
      {"manual with an unknown key",
       message_of<ludmark::ManualMatchCodec>(R"({"source_id":4,"note":1})"),
       "unknown field `note`, expected `source_id` or `reference_id`"},
      {"source without kind",
       message_of<ludmark::ReferenceSourceCodec>(
           R"({"asset":"00000000-0000-0001-0000-000000000002"})"),
       "missing field `kind`"},
      {"kind twice",
       message_of<ludmark::ReferenceSourceCodec>(R"({"kind":"vocal","kind":"vocal"})"),
       "duplicate field `kind`"},
      {"another kind", message_of<ludmark::ReferenceSourceCodec>(R"({"kind":"audio"})"),
       "unknown variant `audio`, expected `vocal` or `midi`"},
      {"source as an array", message_of<ludmark::ReferenceSourceCodec>(R"(["vocal"])"),
       "invalid type: sequence, expected internally tagged enum ReferenceSource"},
      {"midi source with an unknown key",
       message_of<ludmark::ReferenceSourceCodec>(
           R"({"kind":"midi","path":"/a.mid","fingerprint":[1,"a"],"note":"x"})"),
       std::nullopt},
      {"midi source without fingerprint",
       message_of<ludmark::ReferenceSourceCodec>(R"({"kind":"midi","path":"/a.mid"})"),
       "missing field `fingerprint`"},
      {"track without source", message_of<ReferenceTrackCodec>("{}"), "missing field `source`"},
      {"track with an unknown key",
       message_of<ReferenceTrackCodec>(
           R"({"source":{"kind":"vocal","asset":"00000000-0000-0001-0000-000000000002"},)"
           R"("manuals":[]})"),
       "unknown field `manuals`, expected one of `source`, `settings`, `manual`"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected) << c.what;
  ReferenceTrack wide = expected;
  // The settings are checked by a separate call. A saved alignment whose config has the same 513
  // notes is refused with the same text in the next test.
  wide.settings.band_notes = 513;
  ASSERT_FALSE(wide.validate_settings());
  EXPECT_EQ(pitch::error_text(wide.validate_settings().error()),
            "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW "
            "limits");
}

TEST(ReferenceJson, SavedAlignmentsAreReadOnlyWhenTheirEvidenceHolds) {
  // Recording side of 1000 frames, reference side of 2000.
  auto document = [](const std::string& config, const std::string& matches,
                     const std::string& unmatched) {
    // The three arguments are pasted in as raw JSON, so an empty string for the matches or the
    // unmatched identifiers gives an empty array.
    return R"({"source_rate":48000,"source_frames":1000,"reference_rate":44100,)"
           R"("reference_frames":2000,"config":)" +
           config + R"(,"matches":[)" + matches + R"(],"unmatched_reference_ids":[)" + unmatched +
           "]}";
  };
  auto skipped = [](int id, int start, int end) {
    return R"({"recording":[)" + std::to_string(id) + ",[" + std::to_string(start) + "," +
           std::to_string(end) + R"(],220,1],"status":"manual-skip"})";
  };
  // Both sides get the same span and pitch, which keeps the octave shift of 0 consistent. No
  // confidence is written, because a manual match must not have one.
  auto paired = [](int id, int reference_id, int start, int end) {
    return R"({"recording":[)" + std::to_string(id) + ",[" + std::to_string(start) + "," +
           std::to_string(end) + R"(],220,1],"reference":[)" + std::to_string(reference_id) + ",[" +
           std::to_string(start) + "," + std::to_string(end) +
           R"(],220,1],"status":"manual","octave_shift":0})";
  };
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // nullptr: reads
  };
  // Most cases sit right at a limit. Spans [0,10] and [10,20] touch and read, while a start at 9
  // overlaps; an end at 1000 equals the source's length and is still inside. The two matches on
  // reference note 5 have touching spans, which leaves the repeated identifier as the reason for
  // refusal.
  const Case cases[] = {
      {"touching recordings", document("{}", skipped(1, 0, 10) + "," + skipped(2, 10, 20), ""),
       nullptr},
      {"one frame earlier", document("{}", skipped(1, 0, 10) + "," + skipped(2, 9, 20), ""),
       "invalid recording observation in saved alignment"},
      {"ending at the source's end", document("{}", skipped(1, 990, 1000), ""), nullptr},
      {"two matches on one reference note",
       document("{}", paired(1, 5, 0, 10) + "," + paired(2, 5, 10, 20), ""),
       "invalid reference observation in saved alignment"},
      {"unmatched id 0", document("{}", "", "0"), "invalid unmatched note in saved alignment"},
      {"unmatched id twice", document("{}", "", "3,3"),
       "invalid unmatched note in saved alignment"},
      {"unmatched id already matched", document("{}", paired(1, 5, 0, 10), "5"),
       "invalid unmatched note in saved alignment"},
      {"band of 513 notes", document(R"({"band_notes":513})", "", ""),
       "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW "
       "limits"},
      {"manual with a confidence",
       document("{}",
                R"({"recording":[1,[0,10],220,1],"reference":[2,[0,10],220,1],"status":"manual",)"
                R"("confidence":0.5,"octave_shift":0})",
                ""),
       "inconsistent match evidence in saved alignment"},
  };
  for (const Case& c : cases) {
    // Each text is valid JSON with readable fields, so a refusal comes from the checks on the
    // finished alignment.
    auto read = read_alignment(c.text);
    if (c.message == nullptr) {
      EXPECT_TRUE(read) << c.what << ": " << read.error().text();
    } else {
      ASSERT_FALSE(read) << c.what;
      // Only the message is compared, so the cases do not depend on where in the generated text
      // the error is reported.
      EXPECT_EQ(read.error().message, c.message) << c.what;
    }
  }
}

}  // namespace
