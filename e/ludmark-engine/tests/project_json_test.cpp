// The project document's records: the keys written, the defaults of absent keys
// and short arrays, refusals, the time map check and track equality.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "ludmark/domain/project.h"
#include "record_testing.h"

namespace {

using ludmark::ClipCodec;
using ludmark::ProjectCodec;
using ludmark::Track;
using ludmark::TrackCodec;
using ludmark::testing::message_of;
using ludmark::testing::parsed;
using ludmark::testing::text_of;

// A clip object without the two warp keys, so that reading it brings in their defaults.
// kClipWritten is the same clip as the writer gives it back, with both keys spelled out; the two
// texts must be changed together.
constexpr const char* kClip =
    R"({"id":"00000000-0000-4000-8000-000000000002","asset":"00000000-0000-4000-8000-000000000003",)"
    R"("name":"take","position":10,"timeMap":[{"source":0,"render":0},{"source":1000,"render":1000}]})";
constexpr const char* kClipWritten =
    R"({"id":"00000000-0000-4000-8000-000000000002","asset":"00000000-0000-4000-8000-000000000003",)"
    R"("name":"take","position":10,"timeMap":[{"source":0,"render":0},{"source":1000,"render":1000}],)"
    R"("warpTransients":"corrected","voiceWarpTransients":"corrected"})";
// The first seven of a track's nine array elements, left without the closing bracket so that a
// case can end the array there or append the last two. Order matters, since array elements are
// matched by place and not by name.
const std::string kTrackHead =
    R"("00000000-0000-4000-8000-000000000001","lead",-3.0,0.5,false,true,[)" + std::string(kClip) +
    "]";
// What the writer gives for kTrackHead: a default correction is written as an empty object, while
// an empty plugin slot leaves no key at all.
const std::string kTrackWritten =
    R"({"id":"00000000-0000-4000-8000-000000000001","name":"lead","gainDb":-3.0,"pan":0.5,)"
    R"("mute":false,"solo":true,"clips":[)" +
    std::string(kClipWritten) + R"(],"correction":{}})";

TEST(ProjectJson, ClipsWriteTheirSevenKeysAndCheckTheTimeMap) {
  auto clip = ClipCodec::read(parsed(kClip));
  ASSERT_TRUE(clip) << clip.error().text();
  EXPECT_EQ(text_of<ClipCodec>(*clip), kClipWritten);
  // Reading the written text must give an equal clip, which shows that the spelled-out warp values
  // mean the same as leaving the keys out.
  auto back = ClipCodec::read(parsed(kClipWritten));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *clip);

  struct Case {
    std::string text;
    std::string message;
  };
  std::string clip_text = kClip;
  // Replaces the first occurrence of `from`, which has to be in the clip's text exactly as given:
  // when find returns npos, replace throws std::out_of_range and the test aborts instead of
  // failing on a message.
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string t = clip_text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The second case, a map that begins at source 5, takes its expected text from the codec itself,
  // so the loop checks only that the read is refused; if it were accepted, an empty optional would
  // be compared with "" and differ. The search for "time map" after the loop ties the wording
  // down.
  const Case cases[] = {
      {with(R"("position":10)", R"("position":10,"warpTransients":"Recording")"),
       "unknown variant `Recording`, expected `corrected` or `recording`"},
      {with(R"({"source":0,"render":0})", R"({"source":5,"render":0})"),
       message_of<ClipCodec>(with(R"({"source":0,"render":0})", R"({"source":5,"render":0})"))
           .value_or("")},
      {with(R"({"source":0,"render":0})", R"({"source":0,"render":0,"x":1})"),
       "unknown field `x`, expected `source` or `render`"},
      {with(R"("position":10)", R"("position":-1)"), "invalid value: integer `-1`, expected u64"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of<ClipCodec>(c.text), c.message) << c.text;
  // The invalid map's text is the time map's own.
  EXPECT_NE(cases[1].message.find("time map"), std::string::npos) << cases[1].message;
}

TEST(ProjectJson, TracksKeepTheirNineKeysAndArrayDefaults) {
  struct Case {
    std::string text;
    std::optional<std::string> written;  // nullopt: fails with `message`
    std::string message;
  };
  // Seven elements are enough and six are not, so only the last two, `correction` and
  // `vocalPlugin`, have defaults in an array. Cutting the last character off kTrackWritten removes
  // its closing brace so that one more key can be added. Flags missing from a plugin come back
  // written as false, in the record's own key order. A null `gainDb` is refused as a wrong type.
  const Case cases[] = {
      {"[" + kTrackHead + "]", kTrackWritten, ""},
      {"[" + kTrackHead + ",{},null]", kTrackWritten, ""},
      {kTrackWritten.substr(0, kTrackWritten.size() - 1) + R"(,"vocalPlugin":null})", kTrackWritten,
       ""},
      {kTrackWritten.substr(0, kTrackWritten.size() - 1) +
           R"(,"vocalPlugin":{"productId":"p","pluginName":"Verb","stateB64":"AA=="}})",
       kTrackWritten.substr(0, kTrackWritten.size() - 1) +
           R"(,"vocalPlugin":{"productId":"p","pluginName":"Verb","bypassed":false,"presetIsUser":false,"stateB64":"AA=="}})",
       ""},
      {R"(["00000000-0000-4000-8000-000000000001","lead",-3.0,0.5,false,true])", std::nullopt,
       "invalid length 6, expected struct Track with 9 elements"},
      {kTrackWritten.substr(0, kTrackWritten.size() - 1) + R"(,"colour":"red"})", std::nullopt,
       "unknown field `colour`, expected one of `id`, `name`, `gainDb`, `pan`, `mute`, `solo`, "
       "`clips`, `correction`, `vocalPlugin`"},
      {R"({"id":"00000000-0000-4000-8000-000000000001","name":"lead","gainDb":null,"pan":0.5,"mute":false,"solo":true,"clips":[]})",
       std::nullopt, "invalid type: null, expected f32"},
  };
  for (const Case& c : cases) {
    auto read = TrackCodec::read(parsed(c.text));
    // An accepted text is compared in its written form, so an array and an object that mean the
    // same track must end in the same bytes.
    if (c.written) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().text();
      EXPECT_EQ(text_of<TrackCodec>(*read), *c.written) << c.text;
    } else {
      EXPECT_EQ(message_of<TrackCodec>(c.text), c.message) << c.text;
    }
  }
}

TEST(ProjectJson, TrackEqualityComparesGainAsFloats) {
  auto a = TrackCodec::read(parsed("[" + kTrackHead + "]"));
  ASSERT_TRUE(a);
  Track b = *a;
  EXPECT_EQ(*a, b);
  // The two zeros differ in their sign bit and still have to compare equal, which a comparison of
  // raw bytes would get wrong. NaN is unequal to everything, so a track holding one differs from
  // any other.
  a->gain_db = 0.0f;
  b.gain_db = -0.0f;
  EXPECT_EQ(*a, b);
  b.gain_db = std::nanf("");
  EXPECT_NE(*a, b);
  // Copying again clears the NaN out of b; otherwise the next inequality would hold because of the
  // gain and say nothing about the plugin slot.
  b = *a;
  b.vocal_plugin = ludmark::VocalPluginSlot{"p", std::nullopt, "Verb"};
  EXPECT_NE(*a, b);
  b.clips[0].name = "other";
  EXPECT_NE(*a, b);
}

// The input has six keys and leaves out correction, formant and tuning; the writer adds all three.
// The id goes in with braces and a capital A and comes out in the plain lower-case form.
TEST(ProjectJson, ProjectWithoutOptionalSettingsWritesNineKeys) {
  const std::string text =
      R"({"id":"{00000000-0000-4000-8000-00000000000A}","name":"song","assets":[],"tracks":[],)"
      R"("render":{"sampleRate":48000,"quality":"final"},"export":{"sampleRate":48000,"format":{"format":"midi"}}})";
  auto project = ProjectCodec::read(parsed(text));
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->tuning, ludmark::TuningSettings{});
  const std::string written = text_of<ProjectCodec>(*project);
  EXPECT_TRUE(written.starts_with(R"({"id":"00000000-0000-4000-8000-00000000000a","name":"song")"))
      << written;
  EXPECT_TRUE(
      written.ends_with(R"("tuning":{"concertPitch":440.0,"rules":null,"automatic":true}})"))
      << written;
  auto back = ProjectCodec::read(parsed(written));
  ASSERT_TRUE(back);
  // Writing is stable from the first pass on: text produced by the writer reads and writes back to
  // itself.
  EXPECT_EQ(text_of<ProjectCodec>(*back), written);
  EXPECT_EQ(message_of<ProjectCodec>(R"(["00000000-0000-4000-8000-00000000000a","song",[],[]])"),
            "invalid length 4, expected struct Project with 9 elements");
}

TEST(ProjectJson, EveryFieldSurvivesARoundTripWithValuesOffItsDefault) {
  // A field the reader drops comes back as its default; every value here differs from
  // it, and each field read back is compared with the one written.
  const base::Uuid asset_id{0x0000000000004000, 0x8000000000000003};
  ludmark::AudioAsset asset{ludmark::AssetId{asset_id},
                            "/takes/lead.wav",
                            ludmark::AssetFingerprint{4096, std::string(64, 'b')},
                            44100,
                            2,
                            90000};
  auto project = ludmark::Project::create("ballad", 44100);
  ASSERT_TRUE(project);
  ludmark::Project& p = *project;
  p.assets = {asset};
  ludmark::Clip clip = ludmark::Clip::create(asset, "verse", 1200);
  // The map covers the asset's 90000 source frames and ends at render frame 99000, a stretch by
  // 1.1, so it cannot be taken for an identity map.
  clip.time_map = *resample::TimeMap::from_points({{0, 0}, {90000, 99000}});
  // A new clip's warps follow the recording; a missing key reads as the corrected signal.
  ASSERT_EQ(clip.warp_transients, ludmark::TransientSource::Recording);
  // Asserted and not assumed: if a new clip began as Corrected, a reader that dropped these two
  // keys would still pass.
  ASSERT_EQ(clip.voice_warp_transients, ludmark::TransientSource::Recording);
  clip.note_formants = {ludmark::NoteFormant{pitch::NoteId{7}, {2.0f, 0.5f, 1.0f}}};
  ludmark::Track track;
  track.id = ludmark::TrackId{base::Uuid{0x0000000000004000, 0x8000000000000001}};
  track.name = "lead";
  track.gain_db = -3.0f;
  track.pan = 0.5f;
  track.mute = true;
  track.solo = true;
  track.clips = {clip};
  track.correction.center = 0.25f;
  // Both flags are true because absent ones read as false.
  track.vocal_plugin = ludmark::VocalPluginSlot{"p", "uid", "Verb", true, "Hall", true, "AAE="};
  p.tracks = {track};
  p.render = {44100, ludmark::ExportStage::Preview, pitch::RenderMode::Classic};
  p.export_settings = {44100, ludmark::ExportFormat::audio(ludmark::ExportAudioEncoding::Wav24),
                       codec::Dither::tpdf(7)};
  p.correction = {0.5f, 1.5f, 0.25f,  2.0f,  10.0f,  40.0f, 0.5f, 20.0f,   30.0f,
                  5.0f, 0.5f, 200.0f, 60.0f, 100.0f, 50.0f, 2.0f, 1200.0f, 0.5f};
  p.formant = {3.0f, 0.25f, 2.0f};
  harmony::TargetRules rules;
  rules.max_shift_semitones = 5.0;
  // Each value departs from what an absent tuning gives, which is 440, null rules and automatic
  // on.
  p.tuning = {432.0, rules, false};

  auto back = ProjectCodec::read(parsed(text_of<ProjectCodec>(p)));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->id, p.id);
  EXPECT_EQ(back->name, p.name);
  EXPECT_EQ(back->assets, p.assets);
  // Stops the test here if the track was lost, since the lines below index into the vector.
  ASSERT_EQ(back->tracks.size(), 1u);
  // The parts come before the whole track so that a failure names the part; the comparison of
  // `tracks` then covers the rest, such as gain, pan, mute and solo.
  EXPECT_EQ(back->tracks[0].clips, p.tracks[0].clips);
  EXPECT_EQ(back->tracks[0].correction, p.tracks[0].correction);
  EXPECT_EQ(back->tracks[0].vocal_plugin, p.tracks[0].vocal_plugin);
  EXPECT_EQ(back->tracks, p.tracks);
  EXPECT_EQ(back->render, p.render);
  EXPECT_EQ(back->export_settings, p.export_settings);
  EXPECT_EQ(back->correction, p.correction);
  EXPECT_EQ(back->formant, p.formant);
  EXPECT_EQ(back->tuning, p.tuning);
}

}  // namespace
