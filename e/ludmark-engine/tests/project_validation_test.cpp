// Project creation and validation in its fixed order, lookups by identifier and
// resolving a clip inside a track.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ludmark/domain/project.h"

namespace {

using ludmark::AssetId;
using ludmark::AudioAsset;
using ludmark::Clip;
using ludmark::ClipId;
using ludmark::Project;
using ludmark::Track;
using ludmark::TrackId;

// Both sample assets carry this digest and the unchanged project still validates, so equal content
// under two asset identifiers is accepted.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The first word of an identifier tells its kind here (1 asset, 2 track, 3 clip), so identifiers
// of different kinds cannot coincide. They also stay readable in expected errors: Uuid{2, 9}
// prints as 00000000-0000-0002-0000-000000000009.
AudioAsset asset(std::uint64_t n) {
  return AudioAsset{AssetId{base::Uuid{1, n}},
                    "/takes/" + std::to_string(n) + ".wav",
                    {1234, kDigest},
                    48000,
                    1,
                    96000};
}

Track track(std::uint64_t n) {
  Track t;
  t.id = TrackId{base::Uuid{2, n}};
  t.name = "track " + std::to_string(n);
  return t;
}

Clip clip(std::uint64_t n, const AudioAsset& a) {
  Clip c = Clip::create(a, "clip " + std::to_string(n), 0);
  // A fixed identifier replaces the one from create, because the lookup test expects it inside an
  // error text.
  c.id = ClipId{base::Uuid{3, n}};
  return c;
}

// Two assets, two tracks, one clip on each.
Project project() {
  Project p = *Project::create("song", 48000);
  p.assets = {asset(1), asset(2)};
  p.tracks = {track(1), track(2)};
  // The assets have to be in place before this line, since each clip is created from one of them
  // and validation looks that asset up again in the project.
  p.tracks[0].clips = {clip(1, p.assets[0])};
  p.tracks[1].clips = {clip(2, p.assets[1])};
  return p;
}

// An empty string stands for a valid project, so one table column can hold both outcomes.
std::string failure(const Project& p) {
  auto r = p.validate();
  return r ? std::string() : r.error().text();
}

TEST(ProjectCreate, TheSampleRateRangeAndTheDefaults) {
  // Both ends of the range are included: 8000 and 192000 pass here, while 7999 and 192001 are
  // refused below.
  for (std::uint32_t rate : {8000u, 48000u, 192000u}) {
    auto p = Project::create("song", rate);
    ASSERT_TRUE(p) << rate;
    EXPECT_EQ(p->render.sample_rate, rate);
    EXPECT_EQ(p->export_settings.sample_rate, rate);
  }
  for (std::uint32_t rate : {0u, 7999u, 192001u}) {
    auto p = Project::create("song", rate);
    ASSERT_FALSE(p) << rate;
    EXPECT_EQ(p.error().text(),
              "invalid project: project sample rate must be between 8000 and 192000 Hz");
  }
  auto p = *Project::create("song", 44100);
  EXPECT_FALSE(p.id.is_nil());
  // Two projects created with the same arguments still get different identifiers.
  EXPECT_NE(Project::create("song", 44100)->id, p.id);
  EXPECT_EQ(p.formant.preserve, 1.0f);
  EXPECT_EQ(p.correction, pitch::CorrectionParams{});
  EXPECT_TRUE(p.tuning.automatic);
  EXPECT_FALSE(Project::create("", 44100));
}

TEST(ProjectValidate, FirstFailureInOrder) {
  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    std::string message;  // empty: valid
  };
  // Every change starts from the valid sample, so the expected message belongs to that change
  // alone. Limits are tested from both sides: a gain of 24 dB passes and 24.001 is refused.
  const Case cases[] = {
      {"valid", [](Project&) {}, ""},
      {"blank name", [](Project& p) { p.name = " "; },
       "invalid project: name must contain 1 to 255 UTF-8 bytes"},
      {"render rate", [](Project& p) { p.render.sample_rate = 7999; },
       "invalid project: project sample rate must be between 8000 and 192000 Hz"},
      {"correction", [](Project& p) { p.correction.scale = 4.0f; },
       "invalid project: " +
           pitch::error_text(pitch::CorrectionParams{.scale = 4.0f}.validate().error())},
      {"formant", [](Project& p) { p.formant.shift_semitones = 13.0f; },
       "invalid project: " +
           fx::error_text(fx::FormantSettings{.shift_semitones = 13.0f}.net_shift().error())},
      {"duplicate asset ids", [](Project& p) { p.assets[1].id = p.assets[0].id; },
       "invalid project: duplicate asset identifiers"},
      {"an asset itself", [](Project& p) { p.assets[1].channels = 3; },
       "invalid project: invalid audio asset identity, path or sample geometry"},
      {"gain 24", [](Project& p) { p.tracks[0].gain_db = 24.0f; }, ""},
      {"gain -120, pan -1", [](Project& p) { p.tracks[0].gain_db = -120.0f, p.tracks[0].pan = -1; },
       ""},
      {"gain 24.001", [](Project& p) { p.tracks[0].gain_db = 24.001f; },
       "invalid project: invalid track identity, gain or pan"},
      {"pan 1.01", [](Project& p) { p.tracks[1].pan = 1.01f; },
       "invalid project: invalid track identity, gain or pan"},
      {"gain NaN", [](Project& p) { p.tracks[1].gain_db = std::nanf(""); },
       "invalid project: invalid track identity, gain or pan"},
      {"nil track id", [](Project& p) { p.tracks[1].id = {}; },
       "invalid project: invalid track identity, gain or pan"},
      {"track patch", [](Project& p) { p.tracks[1].correction.scale = 4.0f; },
       "invalid project: " +
           pitch::error_text(pitch::CorrectionParams{.scale = 4.0f}.validate().error())},
      {"duplicate track ids", [](Project& p) { p.tracks[1].id = p.tracks[0].id; },
       "invalid project: duplicate track identifiers"},
      {"duplicate clip ids across tracks",
       [](Project& p) { p.tracks[1].clips[0].id = p.tracks[0].clips[0].id; },
       "invalid project: duplicate clip identifiers"},
      {"clip asset missing",
       [](Project& p) {
         // The identifier is well formed but names no asset of the project, so the refusal comes
         // from the lookup and its text carries the missing identifier.
         p.tracks[1].clips[0].asset = AssetId{base::Uuid{9, 9}};
       },
       "project object does not exist: 00000000-0000-0009-0000-000000000009"},
      {"vocal reference missing",
       [](Project& p) {
         ludmark::ReferenceTrack ref;
         // The clip's own asset is still present; only the asset used as its vocal reference is
         // missing, which shows that validation follows this second link too.
         ref.source.kind = ludmark::ReferenceSource::Vocal{AssetId{base::Uuid{9, 8}}};
         p.tracks[0].clips[0].reference = ref;
       },
       "project object does not exist: 00000000-0000-0009-0000-000000000008"},
      {"the clip's own rules", [](Project& p) { p.tracks[0].clips[0].name = ""; },
       "invalid project: name must contain 1 to 255 UTF-8 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh project for each case keeps one case's damage out of the next.
    Project p = project();
    c.change(p);
    EXPECT_EQ(failure(p), c.message);
  }
}

TEST(ProjectLookup, FindsTheFirstMatchAndResolvesAClipOnlyInItsTrack) {
  Project p = project();
  // The clip lies on the second track, so the search has to go past the first one.
  EXPECT_EQ(p.find_clip(p.tracks[1].clips[0].id), &p.tracks[1].clips[0]);
  EXPECT_EQ(p.find_track(p.tracks[1].id), &p.tracks[1]);
  EXPECT_EQ(p.find_asset(p.assets[1].id), &p.assets[1]);
  EXPECT_EQ(p.find_clip(ClipId{base::Uuid{7, 7}}), nullptr);
  // A nil identifier is looked up like another one and finds nothing, with a null pointer as the
  // answer.
  EXPECT_EQ(p.find_track(TrackId{}), nullptr);
  EXPECT_EQ(p.find_asset(AssetId{}), nullptr);

  // The track's correction is changed from its default so that the context can be seen to bring it
  // along with the clip.
  p.tracks[0].correction.scale = 0.5f;
  auto context = p.resolve_clip(p.tracks[0].id, p.tracks[0].clips[0].id);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->clip, &p.tracks[0].clips[0]);
  EXPECT_EQ(context->track_correction.scale, 0.5f);

  // The clip exists in the project and find_clip would return it, but it lies on the other track.
  // Resolving does not fall back to a search of the whole project.
  auto elsewhere = p.resolve_clip(p.tracks[0].id, p.tracks[1].clips[0].id);
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().text(),
            "project object does not exist: clip ClipId(00000000-0000-0003-0000-000000000002)");
  // Here the clip exists and the track does not, so the error names the track. Callers can tell
  // the two failures apart by this text.
  auto no_track = p.resolve_clip(TrackId{base::Uuid{2, 9}}, p.tracks[0].clips[0].id);
  ASSERT_FALSE(no_track);
  EXPECT_EQ(no_track.error().text(),
            "project object does not exist: track TrackId(00000000-0000-0002-0000-000000000009)");
}

}  // namespace
