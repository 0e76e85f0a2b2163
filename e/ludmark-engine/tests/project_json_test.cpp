// The project document's records: the keys written, the defaults of absent keys
// and short arrays, refusals, the time map check and track equality.

#include "ludmark/domain/project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "record_testing.h"

namespace {

using ludmark::ClipCodec;
using ludmark::ProjectCodec;
using ludmark::Track;
using ludmark::TrackCodec;
using ludmark::testing::message_of;
using ludmark::testing::parsed;
using ludmark::testing::text_of;

constexpr const char* kClip =
    R"({"id":"00000000-0000-4000-8000-000000000002","asset":"00000000-0000-4000-8000-000000000003",)"
    R"("name":"take","position":10,"timeMap":[{"source":0,"render":0},{"source":1000,"render":1000}]})";
constexpr const char* kClipWritten =
    R"({"id":"00000000-0000-4000-8000-000000000002","asset":"00000000-0000-4000-8000-000000000003",)"
    R"("name":"take","position":10,"timeMap":[{"source":0,"render":0},{"source":1000,"render":1000}],)"
    R"("warpTransients":"corrected","voiceWarpTransients":"corrected"})";
const std::string kTrackHead =
    R"("00000000-0000-4000-8000-000000000001","lead",-3.0,0.5,false,true,[)" + std::string(kClip) + "]";
const std::string kTrackWritten =
    R"({"id":"00000000-0000-4000-8000-000000000001","name":"lead","gainDb":-3.0,"pan":0.5,)"
    R"("mute":false,"solo":true,"clips":[)" + std::string(kClipWritten) + R"(],"correction":{}})";

TEST(ProjectJson, ClipsWriteTheirSevenKeysAndCheckTheTimeMap) {
  auto clip = ClipCodec::read(parsed(kClip));
  ASSERT_TRUE(clip) << clip.error().text();
  EXPECT_EQ(text_of<ClipCodec>(*clip), kClipWritten);
  auto back = ClipCodec::read(parsed(kClipWritten));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *clip);

  struct Case {
    std::string text;
    std::string message;
  };
  std::string clip_text = kClip;
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string t = clip_text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const Case cases[] = {
      {with(R"("position":10)", R"("position":10,"warpTransients":"Recording")"),
       "unknown variant `Recording`, expected `corrected` or `recording`"},
      {with(R"({"source":0,"render":0})", R"({"source":5,"render":0})"),
       message_of<ClipCodec>(with(R"({"source":0,"render":0})", R"({"source":5,"render":0})"))
           .value_or("")},
      {with(R"({"source":0,"render":0})", R"({"source":0,"render":0,"x":1})"),
       "unknown field `x`, expected `source` or `render`"},
      {with(R"("position":10)", R"("position":-1)"),
       "invalid value: integer `-1`, expected u64"},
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
  a->gain_db = 0.0f;
  b.gain_db = -0.0f;
  EXPECT_EQ(*a, b);
  b.gain_db = std::nanf("");
  EXPECT_NE(*a, b);
  b = *a;
  b.vocal_plugin = ludmark::VocalPluginSlot{"p", std::nullopt, "Verb"};
  EXPECT_NE(*a, b);
  b.clips[0].name = "other";
  EXPECT_NE(*a, b);
}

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
  EXPECT_TRUE(written.ends_with(R"("tuning":{"concertPitch":440.0,"rules":null,"automatic":true}})"))
      << written;
  auto back = ProjectCodec::read(parsed(written));
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of<ProjectCodec>(*back), written);
  EXPECT_EQ(message_of<ProjectCodec>(R"(["00000000-0000-4000-8000-00000000000a","song",[],[]])"),
            "invalid length 4, expected struct Project with 9 elements");
}

}  // namespace
