// What the session must render again after a change: the changed records, the
// project-wide flags and the render-clock spans, from whole clip placements down
// to one note's stretch with its margins.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ludmark/domain/project/changes.h"

namespace resample {
// gtest finds a PrintTo overload by argument-dependent lookup, so this one has to stand in the
// namespace of FrameSpan. With it a failed comparison shows half-open ranges such as [41919,
// 102081) instead of raw bytes.
void PrintTo(const FrameSpan& s, std::ostream* os) {
  *os << "[" << s.start << ", " << s.end << ")";
}
}  // namespace resample

namespace {

using ludmark::Clip;
using ludmark::Project;
using ludmark::ProjectChanges;
using ludmark::ProjectState;
using ludmark::RenderSpan;
using ludmark::Track;

// The id goes into both the uuid and the path, so assets with different ids differ in both. Id 2
// gives /takes/2.wav, the path that RecordsAndFlags later spells in another way.
ludmark::AudioAsset asset_of(std::uint64_t id, std::uint64_t frames, std::uint32_t rate = 48000) {
  return {ludmark::AssetId{base::Uuid{0, id}},
          "/takes/" + std::to_string(id) + ".wav",
          {frames * 4, std::string(64, 'a')},
          rate,
          1,
          frames};
}

pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
  return pitch::Note{
      pitch::NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(220.0f), 0.9f, {}, {}};
}

// One track "lead" with one clip at `position` of a 4 s take at 48 kHz (asset 1),
// holding notes 1 [48000, 96000) and 2 [120000, 150000).
struct Song {
  Project project;

  explicit Song(std::uint64_t position = 0) {
    project = *Project::create("song", 48000);
    // Off here because changed notes under automatic tuning mark the whole clip; the case that
    // wants this turns it on itself.
    project.tuning.automatic = false;
    project.assets.push_back(asset_of(1, 192000));
    Track t;
    t.id = ludmark::TrackId{base::Uuid{1, 1}};
    t.name = "lead";
    Clip c = Clip::create(project.assets[0], "take", position);
    c.id = ludmark::ClipId{base::Uuid{2, 1}};
    c.notes =
        pitch::NoteSequence{48000, 192000, {note(1, 48000, 96000), note(2, 120000, 150000)}, 3};
    t.clips.push_back(std::move(c));
    project.tracks.push_back(std::move(t));
  }
  // These return references into vectors, so one kept across with_second_track may dangle once the
  // track list grows. The tests call track() and clip() again for each use.
  Track& track() { return project.tracks[0]; }
  Clip& clip() { return project.tracks[0].clips[0]; }
  // A second clip of its own asset (2) on a second track.
  Song& with_second_track(std::uint64_t position) {
    // The asset has to go in before assets[1] is read below. The ids are fixed, so a second call
    // on one song would add a track and a clip under ids already taken.
    project.assets.push_back(asset_of(2, 48000));
    Track t;
    t.id = ludmark::TrackId{base::Uuid{1, 2}};
    t.name = "double";
    Clip c = Clip::create(project.assets[1], "double", position);
    c.id = ludmark::ClipId{base::Uuid{2, 2}};
    t.clips.push_back(std::move(c));
    project.tracks.push_back(std::move(t));
    return *this;
  }
};

ProjectChanges changes(const Project& before, const Project& after) {
  auto result = ProjectChanges::between(ProjectState(before), ProjectState(after));
  EXPECT_TRUE(result) << result.error().text();
  // After a failure an empty change set goes back, so the caller's comparisons still run and
  // nothing dereferences an error.
  return result ? *result : ProjectChanges{};
}

// Each marker pairs a frame of the take with the frame where it plays, both counted from the
// clip's start: {96000, 90000} plays source frame 96000 at 90000. The list must be one that
// from_points accepts, since the result is dereferenced at once.
resample::TimeMap map_of(std::vector<resample::WarpMarker> markers) {
  return *resample::TimeMap::from_points(std::move(markers));
}

TEST(ProjectChanges, IdenticalStatesChangeNothing) {
  const Song song;
  const ProjectChanges c = changes(song.project, song.project);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c, ProjectChanges{});
}

TEST(ProjectChanges, SpansOfEachKindOfEdit) {
  // An empty `before` leaves the plain Song. The spans are compared as whole vectors, so their
  // order and their merging count too.
  struct Case {
    const char* what;
    std::function<void(Song&)> before;  // shapes both states
    std::function<void(Song&)> edit;    // only the new one
    std::vector<RenderSpan> spans;
  };
  // With the default engine a note's margin is 960 + 1707 + 3414 = 6081 frames on each side. Note
  // 1 at [48000, 96000) thus gives 48000 - 6081 = 41919 and 96000 + 6081 = 102081.
  const Case cases[] = {
      // 20 ms (960) each side, then max(384, 1707) + 2 × 1707 frames of engine margin.
      {"gain of one note of a recording-warped clip",
       {},
       [](Song& s) {
         s.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
       },
       {{41919, 102081}}},
      {"the same at position 1000",
       [](Song& s) { s.clip().position = 1000; },
       [](Song& s) {
         // Notes count from the start of the clip, so the position is added to both ends: 41919 +
         // 1000 and 102081 + 1000.
         s.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
       },
       {{42919, 103081}}},
      {"the classic engine's longer window: 4096 × 3",
       [](Song& s) { s.project.render.engine = pitch::RenderMode::Classic; },
       [](Song& s) {
         // The 20 ms margin stays while the engine margin grows from 5121 to 12288 frames, so the
         // span runs from 34752 to 109248.
         s.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
       },
       {{47040 - 12288, 96960 + 12288}}},
      {"a per-note formant adds the 2048-frame analysis window",
       {},
       [](Song& s) {
         fx::FormantSettings f;
         f.shift_semitones = 2.0f;
         f.preserve = 1.0f;
         s.clip().note_formants.push_back({pitch::NoteId{2}, f});
       },
       {{120000 - 960 - 5121 - 2048, 150000 + 960 + 5121 + 2048}}},
      {"two notes moved apart keep apart",
       {},
       [](Song& s) {
         // The first stretch ends at 102081 and the second starts at 113919, so the 11838 frames
         // between them must stay out of the result.
         s.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
         s.clip().note_edits.push_back({pitch::NoteId{2}, {}, {}, 0.0f, 3.0f, {}});
       },
       {{41919, 102081}, {120000 - 6081, 150000 + 6081}}},
      {"a corrected-warped clip under a warp: the whole clip",
       [](Song& s) {
         s.clip().warp_transients = ludmark::TransientSource::Corrected;
         s.clip().time_map = map_of({{0, 0}, {96000, 90000}, {192000, 192000}});
       },
       [](Song& s) {
         s.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
       },
       {{0, 192000}}},
      {"a recording-warped clip under a warp: whole warp segments",
       [](Song& s) {
         // The note's stretch [41919, 102081) lies inside the middle segment, so it widens to the
         // markers around it, 40000 and 110000, and the outer segments are left alone.
         s.clip().time_map = map_of({{0, 0}, {40000, 40000}, {110000, 110000}, {192000, 192000}});
       },
       [](Song& s) {
         s.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
       },
       {{40000, 110000}}},
      {"a warp-only edit: the changed stretch and 5 ms each side",
       [](Song& s) {
         s.clip().position = 1000;
         s.clip().time_map =
             map_of({{0, 0}, {48000, 48000}, {96000, 96000}, {144000, 144000}, {192000, 192000}});
       },
       [](Song& s) {
         // Moving the marker at 96000 changes the two segments that meet there, from 48000 to
         // 144000. With position 1000 and 240 frames each side this gives 49000 - 240 = 48760 and
         // 145000 + 240 = 145240.
         s.clip().time_map =
             map_of({{0, 0}, {48000, 48000}, {96000, 100000}, {144000, 144000}, {192000, 192000}});
       },
       {{48760, 145240}}},
      {"renaming marks nothing", {}, [](Song& s) { s.clip().name = "other"; }, {}},
      {"a moved clip: old and new extents",
       {},
       [](Song& s) { s.clip().position = 500000; },
       {{0, 192000}, {500000, 692000}}},
      {"local rules: the whole clip",
       {},
       [](Song& s) {
         s.clip().target_regions.push_back({0, 1000, harmony::TargetRules::defaults()});
       },
       {{0, 192000}}},
      {"changed notes under automatic tuning: the new extent",
       [](Song& s) { s.project.tuning.automatic = true; },
       [](Song& s) { s.clip().notes->notes[0].confidence = 0.5f; },
       {{0, 192000}}},
      {"a removed clip: its old extent",
       [](Song& s) { s.with_second_track(300000); },
       [](Song& s) { s.project.tracks[1].clips.clear(); },
       {{300000, 348000}}},
      {"a track's gain: both extents of each of its clips, touching ones merged",
       [](Song& s) {
         // This clip starts exactly where the first one ends, so [0, 192000) and [192000, 384000)
         // touch and come back as one span.
         Clip next = Clip::create(s.project.assets[0], "next", 192000);
         next.id = ludmark::ClipId{base::Uuid{2, 9}};
         s.track().clips.push_back(next);
         // The clip on the other track must stay unmarked by a gain change; the solo case below
         // marks it.
         s.with_second_track(600000);
       },
       [](Song& s) { s.track().gain_db = -3.0f; },
       {{0, 384000}}},
      {"soloing marks every clip of every track",
       [](Song& s) { s.with_second_track(600000); },
       [](Song& s) { s.track().solo = true; },
       {{0, 192000}, {600000, 648000}}},
      {"a lower render rate: only the new extents",
       [](Song& s) { s.project.render.sample_rate = 96000; },
       [](Song& s) { s.project.render.sample_rate = 48000; },
       {{0, 192000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song before;
    if (c.before) c.before(before);
    // Copied after `before` has run, so both states share that shaping and the edit is their one
    // difference.
    Song after = before;
    c.edit(after);
    EXPECT_EQ(changes(before.project, after.project).spans, c.spans);
  }
}

TEST(ProjectChanges, RecordsAndFlags) {
  Song before;
  before.with_second_track(600000);
  Song after = before;
  after.clip().name = "renamed";
  after.project.name = "other song";
  after.project.export_settings.sample_rate = 44100;
  after.project.assets[1].path = "/takes//2.wav";  // the same path, component by component
  after.project.tracks[1].pan = 0.5f;
  const ProjectChanges c = changes(before.project, after.project);
  EXPECT_TRUE(c.name_changed);
  EXPECT_TRUE(c.settings_changed);
  EXPECT_FALSE(c.render_rate_changed);
  EXPECT_TRUE(c.assets.empty());
  // The first track is listed because its clip was renamed, the second because of its own pan. The
  // second track's clip is rendered again but its record is unchanged, so `clips` leaves it out.
  EXPECT_EQ(c.tracks,
            (std::vector<ludmark::TrackId>{before.track().id, before.project.tracks[1].id}));
  EXPECT_EQ(c.clips, std::vector<ludmark::ClipId>{before.clip().id});
  // Export settings render nothing again; the panned track marks its clip.
  EXPECT_EQ(c.spans, (std::vector<RenderSpan>{{600000, 648000}}));

  // Analyses count by object, not by content.
  ProjectState a(before.project);
  ProjectState b(before.project);
  const auto analysis = std::make_shared<const ludmark::AnalysisResult>();
  a.analyses_mut()[before.project.assets[0].id] = analysis;
  // An equal copy in a new object, which has to count as a replaced analysis. Asset 2 below gets
  // an analysis in `b` alone, which covers an added one.
  b.analyses_mut()[before.project.assets[0].id] =
      std::make_shared<const ludmark::AnalysisResult>(*analysis);
  b.analyses_mut()[before.project.assets[1].id] = analysis;
  auto replaced = ProjectChanges::between(a, b);
  ASSERT_TRUE(replaced) << replaced.error().text();
  EXPECT_EQ(replaced->analyses, (std::vector<ludmark::AssetId>{before.project.assets[0].id,
                                                               before.project.assets[1].id}));
  // A new analysis takes the clips of its asset down the whole-clip path.
  EXPECT_EQ(replaced->spans, (std::vector<RenderSpan>{{0, 192000}, {600000, 648000}}));
  EXPECT_TRUE(ProjectChanges::between(a, a)->empty());
}

// A note's stretch takes in the whole voiced run it touches: the renderers
// treat a run as one phrase.
TEST(ProjectChanges, ANoteSpanTakesInTheVoicedRunsItTouches) {
  Song before;
  Song after = before;
  after.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
  auto analysis = std::make_shared<ludmark::AnalysisResult>();
  // A run lasts from a voiced frame up to the next unvoiced one, so two frames are enough to
  // describe each run below.
  const auto frame = [](std::uint64_t at, bool voiced) {
    return pitch::PitchFrame{at / 3, at,   std::nullopt,
                             0.9f,   0.9f, voiced ? pitch::PitchHz::from_hz(220.0f) : std::nullopt,
                             -10.0f};
  };
  // Runs [30000, 100000) (touching the note) and [150000, 160000) (not).
  analysis->pitch.frames = {frame(0, false), frame(30000, true), frame(100000, false),
                            frame(150000, true), frame(160000, false)};
  ProjectState a(before.project);
  ProjectState b(after.project);
  // Both states hold the same analysis object. Separate objects would count as a new analysis and
  // mark the whole clip, hiding the localised span.
  a.analyses_mut()[before.project.assets[0].id] = analysis;
  b.analyses_mut()[before.project.assets[0].id] = analysis;
  auto c = ProjectChanges::between(a, b);
  ASSERT_TRUE(c) << c.error().text();
  // The run already contains the note with its 20 ms margins, [47040, 96960). Its ends therefore
  // replace the note's and just the engine margin is added: [24879, 105121).
  EXPECT_EQ(c->spans, (std::vector<RenderSpan>{{30000 - 5121, 100000 + 5121}}));
}

TEST(ProjectChanges, AReferencePathIsComparedByItsComponents) {
  Song before;
  ludmark::ReferenceTrack guide;
  guide.source.kind =
      ludmark::ReferenceSource::Midi{"/guides/lead.mid", 0, {10, std::string(64, 'b')}};
  before.clip().reference = guide;
  Song same = before;
  std::get<ludmark::ReferenceSource::Midi>(same.clip().reference->source.kind).path =
      "/guides//lead.mid";
  EXPECT_TRUE(changes(before.project, same.project).empty());
  Song other = before;
  std::get<ludmark::ReferenceSource::Midi>(other.clip().reference->source.kind).path =
      "/guides/bass.mid";
  const ProjectChanges c = changes(before.project, other.project);
  EXPECT_EQ(c.clips, std::vector<ludmark::ClipId>{before.clip().id});
  EXPECT_EQ(c.spans, (std::vector<RenderSpan>{{0, 192000}}));
}

TEST(ProjectChanges, ALocalisedSpanNeedsItsAsset) {
  Song before;
  Song after = before;
  after.project.assets.clear();
  after.clip().note_edits.push_back({pitch::NoteId{1}, {}, {}, 0.0f, 3.0f, {}});
  // Both states lose the asset, so its absence is no change in itself. The note edit still has to
  // be narrowed to a stretch, and that step fails on the lookup.
  before.project.assets.clear();
  auto c = ProjectChanges::between(ProjectState(before.project), ProjectState(after.project));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text(),
            "project object does not exist: 00000000-0000-0000-0000-000000000001");

  // Without the asset a whole clip marks nothing, and that is no error.
  Song moved = before;
  moved.clip().position = 10;
  auto whole = ProjectChanges::between(ProjectState(before.project), ProjectState(moved.project));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->spans.empty());
}

}  // namespace
