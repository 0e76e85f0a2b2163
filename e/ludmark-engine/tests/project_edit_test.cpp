// Project edits on a working state: where each edit lands, the Missing and
// Invalid texts (and that a refused lookup changes nothing), clip moves and
// copies, asset removal, references and saved alignments, and copy on write.

#include "ludmark/domain/editing/project_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using ludmark::AnalysisResult;
using ludmark::AssetId;
using ludmark::Clip;
using ludmark::ClipId;
using ludmark::Project;
using ludmark::ProjectEdit;
using ludmark::ProjectState;
using ludmark::ReferenceTrack;
using ludmark::Track;
using ludmark::TrackId;
using pitch::NoteId;

// The high half of each uuid stands for the kind of object (1 track, 2 clip, 3 asset) and the low
// half numbers it. The expected error texts below spell out these same halves.
const TrackId kLead{base::Uuid{1, 1}};
const TrackId kHarmony{base::Uuid{1, 2}};
const TrackId kNoTrack{base::Uuid{1, 9}};
const ClipId kVerse{base::Uuid{2, 1}};
const ClipId kChorus{base::Uuid{2, 2}};
const ClipId kBridge{base::Uuid{2, 3}};
const ClipId kHigh{base::Uuid{2, 4}};
// No clip in state() has this id, which makes it both the unknown clip of the failure cases and a
// free id for the clip that AddClip appends.
const ClipId kNoClip{base::Uuid{2, 9}};
const AssetId kTake{base::Uuid{3, 1}};
const AssetId kOtherTake{base::Uuid{3, 2}};  // in the project, never analysed

pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
  return pitch::Note{NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(220.0f), 0.5f, {}, {}};
}

// A fresh object with equal content on each call, so tests can compare a clip's notes with
// analysis_of_take().notes by value. Analysis handles from two calls would differ.
AnalysisResult analysis_of_take() {
  AnalysisResult a;
  a.asset = kTake;
  a.notes = pitch::NoteSequence{48000, 10000, {note(1, 1000, 2000), note(2, 3000, 4000)}, 3};
  return a;
}

Clip clip(ClipId id, std::uint64_t position, AssetId asset = kTake) {
  Clip c;
  c.id = id;
  c.asset = asset;
  c.name = "take";
  c.position = position;
  // An identity map has a marker at each end, {0, 0} and {10000, 10000}. The marker tests count on
  // this: an inserted marker gets index 1 and the end marker moves on to index 2.
  c.time_map = resample::TimeMap::identity(10000);
  return c;
}

// Lead: verse, chorus, bridge; harmony: high (on the unanalysed take).
ProjectState state() {
  Project p;
  p.name = "song";
  for (AssetId id : {kTake, kOtherTake}) {
    ludmark::AudioAsset a;
    a.id = id;
    // Both assets share one path on purpose of no test; they are told apart by id alone, so
    // lookups here must go by id.
    a.path = "/takes/lead.wav";
    p.assets.push_back(a);
  }
  Track lead;
  lead.id = kLead;
  lead.name = "lead";
  lead.clips = {clip(kVerse, 0), clip(kChorus, 20000), clip(kBridge, 40000)};
  // The chorus alone owns notes and a note edit. The verse and the bridge have none of their own
  // and fall back on the analysis of their asset, which lets the tests cover both sources of
  // notes.
  lead.clips[1].notes = analysis_of_take().notes;
  lead.clips[1].note_edits = {pitch::NoteEdit{.id = NoteId{1}, .gain_db = -2.0f}};
  Track harmony;
  harmony.id = kHarmony;
  harmony.name = "harmony";
  harmony.clips = {clip(kHigh, 0, kOtherTake)};
  p.tracks = {lead, harmony};
  // Just the first take gets an analysis. Edits on the harmony clip that need notes therefore
  // reach the error for a missing analysis.
  return ProjectState(std::move(p),
                      {{kTake, std::make_shared<const AnalysisResult>(analysis_of_take())}});
}

// Success and failure both become a string, so a test compares one value and a wrong outcome
// prints the error text. The state is changed in place.
std::string apply(ProjectState& s, ProjectEdit::Operation op) {
  auto r = ProjectEdit{std::move(op)}.apply(s);
  return r ? "ok" : r.error().text();
}

std::vector<ClipId> clip_ids(const Track& t) {
  std::vector<ClipId> out;
  for (const Clip& c : t.clips) out.push_back(c.id);
  return out;
}

// The id must exist, since the result of find_clip is dereferenced unchecked. The reference points
// into the state's document, so take a copy of the clip if it has to outlive a later edit.
const Clip& find(const ProjectState& s, ClipId id) {
  return *s.project().find_clip(id);
}

TEST(ProjectEdit, UnknownIdsAreReportedAndChangeNothing) {
  const std::string track =
      "project object does not exist: track TrackId(00000000-0000-0001-0000-000000000009)";
  // This local hides the clip() helper inside the test, which is why the table calls ::clip.
  const std::string clip =
      "project object does not exist: clip ClipId(00000000-0000-0002-0000-000000000009)";
  // The rows with two unknown ids fix the order of the lookups. DuplicateClip reports the clip
  // before the track, while MoveClip reports the track before the clip.
  struct Case {
    const char* name;
    ProjectEdit::Operation op;
    std::string text;
  } cases[] = {
      {"remove track", ProjectEdit::RemoveTrack{kNoTrack}, track},
      {"duplicate track", ProjectEdit::DuplicateTrack{"copy", kNoTrack, TrackId{base::Uuid{1, 5}}},
       track},
      {"rename track", ProjectEdit::RenameTrack{"x", kNoTrack}, track},
      {"track mix", ProjectEdit::SetTrackMix{kNoTrack, -6.0f, 0.5f, true, false}, track},
      {"add clip", ProjectEdit::AddClip{::clip(kNoClip, 0), kNoTrack}, track},
      {"remove clip", ProjectEdit::RemoveClip{kNoClip}, clip},
      {"duplicate an unknown clip to an unknown track",
       ProjectEdit::DuplicateClip{kNoClip, kNoTrack, ClipId{base::Uuid{2, 5}}, 0}, clip},
      {"duplicate to an unknown track",
       ProjectEdit::DuplicateClip{kVerse, kNoTrack, ClipId{base::Uuid{2, 5}}, 0}, track},
      {"move an unknown clip to an unknown track", ProjectEdit::MoveClip{kNoClip, kNoTrack, 0},
       track},
      {"move an unknown clip", ProjectEdit::MoveClip{kNoClip, kLead, 0}, clip},
      {"rename clip", ProjectEdit::RenameClip{"x", kNoClip}, clip},
      {"remove asset", ProjectEdit::RemoveAsset{AssetId{base::Uuid{3, 9}}},
       "project object does not exist: 00000000-0000-0003-0000-000000000009"},
      {"time map", ProjectEdit::SetTimeMap{resample::TimeMap::identity(5), kNoClip}, clip},
      {"insert marker", ProjectEdit::InsertWarpMarker{kNoClip, 5, 5}, clip},
      {"move marker", ProjectEdit::MoveWarpMarker{kNoClip, 5, 5, 1}, clip},
      {"remove marker", ProjectEdit::RemoveWarpMarker{kNoClip, 1}, clip},
      {"ripple markers", ProjectEdit::RippleWarpMarkers{kNoClip, 1, 5}, clip},
      {"retime note", ProjectEdit::RetimeNote{NoteId{1}, kNoClip, 0, 10, false}, clip},
      {"target regions", ProjectEdit::SetTargetRegions{{}, kNoClip}, clip},
      {"voices", ProjectEdit::SetVoices{{}, kNoClip}, clip},
      {"reference", ProjectEdit::SetReference{std::nullopt, kNoClip}, clip},
      {"track correction", ProjectEdit::SetTrackCorrection{{}, kNoTrack}, track},
      {"track vocal plug-in", ProjectEdit::SetTrackVocalPlugin{std::nullopt, kNoTrack}, track},
      {"upsert note edit", ProjectEdit::UpsertNoteEdit{{}, kNoClip}, clip},
      {"remove note edit", ProjectEdit::RemoveNoteEdit{NoteId{1}, kNoClip}, clip},
      {"remove a note edit the clip lacks", ProjectEdit::RemoveNoteEdit{NoteId{2}, kChorus},
       "project object does not exist: note edit NoteId(2)"},
      {"selections", ProjectEdit::SetSelections{{}, kNoClip}, clip},
      {"upsert note formant", ProjectEdit::UpsertNoteFormant{NoteId{1}, {}, kNoClip}, clip},
      {"remove note formant", ProjectEdit::RemoveNoteFormant{NoteId{5}, kNoClip}, clip},
      {"remove a formant from a clip without any",
       ProjectEdit::RemoveNoteFormant{NoteId{5}, kVerse},
       "project object does not exist: note formant NoteId(5)"},
      {"edit notes",
       ProjectEdit::EditNotes{{ludmark::NoteOperation::RemoveNote{NoteId{1}}}, kNoClip}, clip},
      {"edit notes of a clip without analysis",
       ProjectEdit::EditNotes{{ludmark::NoteOperation::RemoveNote{NoteId{1}}}, kHigh},
       "project object does not exist: analysis for 00000000-0000-0003-0000-000000000002"},
      {"retime a note of a clip without notes or analysis",
       ProjectEdit::RetimeNote{NoteId{1}, kHigh, 0, 10, false},
       "project object does not exist: analysis for 00000000-0000-0003-0000-000000000002"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = state();
    // The copy must come from `s` itself. A second state() would hold a new analysis object, and
    // the comparison of analyses below would fail on the differing pointers.
    const ProjectState before = s;
    // The operation is moved out of its row, so the table cannot be const and each row can be
    // applied just once.
    EXPECT_EQ(apply(s, std::move(c.op)), c.text);
    EXPECT_TRUE(ludmark::same_document(s.project(), before.project()));
    EXPECT_EQ(s.analyses(), before.analyses());
  }
}

TEST(ProjectEdit, EachEditLandsWhereItBelongs) {
  pitch::CorrectionParams correction;
  correction.center = 0.75f;
  ludmark::RenderSettings render;
  render.sample_rate = 96000;
  ludmark::TuningSettings tuning;
  tuning.concert_pitch_hz = 432.0;
  fx::FormantSettings formant;
  formant.shift_semitones = 2.0f;
  pitch::ParameterPatch patch;
  patch.drift = 0.5f;
  ludmark::VocalPluginSlot slot;
  slot.product_id = "quillet";
  const std::vector<harmony::TargetRegion> regions = {{100, 200, {}}};
  const std::vector<pitch::SelectionEdit> selections = {{{10, 20}, patch}};
  // The same 10000 source frames spread over 20000 render frames, a map that differs from the
  // identity map the clips start with.
  const std::vector<resample::WarpMarker> stretched = {{0, 0}, {10000, 20000}};
  struct Case {
    const char* name;
    // The check gets the whole project, so it can look at the track or clip that the edit names.
    // Some checks capture the locals above by reference, which works because they run before the
    // test returns.
    ProjectEdit::Operation op;
    std::function<bool(const Project&)> holds;
  } cases[] = {
      {"project name", ProjectEdit::SetProjectName{"renamed"},
       [](const Project& p) { return p.name == "renamed"; }},
      {"track mix stored as given", ProjectEdit::SetTrackMix{kHarmony, -6.5f, -0.25f, true, true},
       [](const Project& p) {
         // The harmony track is the target, at index 1, so an edit that landed on the first track
         // by mistake would fail. All four mix values change together.
         const Track& t = p.tracks[1];
         return t.gain_db == -6.5f && t.pan == -0.25f && t.mute && t.solo;
       }},
      {"rename track", ProjectEdit::RenameTrack{"lead 2", kLead},
       [](const Project& p) { return p.tracks[0].name == "lead 2"; }},
      {"rename clip", ProjectEdit::RenameClip{"hook", kBridge},
       [](const Project& p) { return p.tracks[0].clips[2].name == "hook"; }},
      {"remove track", ProjectEdit::RemoveTrack{kLead},
       [](const Project& p) { return p.tracks.size() == 1 && p.tracks[0].id == kHarmony; }},
      {"remove clip closes the gap", ProjectEdit::RemoveClip{kChorus},
       [](const Project& p) {
         return clip_ids(p.tracks[0]) == std::vector<ClipId>{kVerse, kBridge};
       }},
      {"add clip appends", ProjectEdit::AddClip{clip(kNoClip, 5), kLead},
       [](const Project& p) { return p.tracks[0].clips.back().id == kNoClip; }},
      {"render settings", ProjectEdit::SetRenderSettings{render},
       [&](const Project& p) { return p.render == render; }},
      {"correction", ProjectEdit::SetCorrection{correction},
       [&](const Project& p) { return p.correction == correction; }},
      {"tuning", ProjectEdit::SetTuning{tuning},
       [&](const Project& p) { return p.tuning == tuning; }},
      {"formant", ProjectEdit::SetFormant{formant},
       [&](const Project& p) { return p.formant == formant; }},
      {"track correction", ProjectEdit::SetTrackCorrection{patch, kHarmony},
       [&](const Project& p) { return p.tracks[1].correction == patch; }},
      {"vocal plug-in", ProjectEdit::SetTrackVocalPlugin{slot, kLead},
       [&](const Project& p) { return p.tracks[0].vocal_plugin == slot; }},
      {"target regions", ProjectEdit::SetTargetRegions{regions, kHigh},
       [&](const Project& p) { return p.tracks[1].clips[0].target_regions == regions; }},
      {"selections", ProjectEdit::SetSelections{selections, kVerse},
       [&](const Project& p) { return p.tracks[0].clips[0].selections == selections; }},
      {"time map", ProjectEdit::SetTimeMap{*resample::TimeMap::from_points(stretched), kVerse},
       [&](const Project& p) {
         // The markers are copied into a vector because the range that markers() returns is
         // compared with a vector.
         const auto m = p.tracks[0].clips[0].time_map.markers();
         return std::vector(m.begin(), m.end()) == stretched;
       }},
      {"insert marker", ProjectEdit::InsertWarpMarker{kVerse, 5000, 6000},
       [](const Project& p) {
         // The new marker sits between the two end markers of the identity map, hence index 1.
         return p.tracks[0].clips[0].time_map.markers()[1] == resample::WarpMarker{5000, 6000};
       }},
      {"upsert note edit replaces the note's edit",
       ProjectEdit::UpsertNoteEdit{{.id = NoteId{1}, .gain_db = 3.0f}, kChorus},
       [](const Project& p) {
         // The chorus starts with an edit of note 1 at -2 dB. A size of one shows that the new
         // edit took its place and was not added beside it.
         const auto& edits = p.tracks[0].clips[1].note_edits;
         return edits.size() == 1 && edits[0].gain_db == 3.0f;
       }},
      {"remove note edit", ProjectEdit::RemoveNoteEdit{NoteId{1}, kChorus},
       [](const Project& p) { return p.tracks[0].clips[1].note_edits.empty(); }},
      {"edit notes through the analysis",
       ProjectEdit::EditNotes{{ludmark::NoteOperation::RemoveNote{NoteId{1}}}, kChorus},
       [](const Project& p) {
         // Removing note 1 must also drop the edit that refers to it; otherwise the clip would
         // keep an edit for a note it no longer has.
         const Clip& c = p.tracks[0].clips[1];
         return c.notes->notes.size() == 1 && c.note_edits.empty();
       }},
      {"retime a note of the analysis",
       ProjectEdit::RetimeNote{NoteId{2}, kVerse, 3000, 5000, true},
       [](const Project& p) {
         // Note 2 of the analysis ends at 4000 and is stretched to 5000, and what follows moves
         // along by the same 1000 frames, so the map ends at 11000. The clip gets no notes of its
         // own from this.
         const Clip& c = p.tracks[0].clips[0];
         return !c.notes && c.time_map.render_end() == 11000;
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = state();
    // A refused edit ends the test here, since the check that follows would inspect a project the
    // edit never reached.
    ASSERT_EQ(apply(s, std::move(c.op)), "ok");
    EXPECT_TRUE(c.holds(s.project()));
  }
}

TEST(ProjectEdit, WarpMarkerFailuresCarryTheTimeMapText) {
  // The verse's map has just its two end markers, indices 0 and 1. Index 1 cannot be removed,
  // index 5 does not exist and source frame 20000 lies past the end at 10000. Rippling index 1 to
  // the largest position succeeds because no later marker has to move with it.
  struct Case {
    ProjectEdit::Operation op;
    const char* text;
  } cases[] = {
      {ProjectEdit::RemoveWarpMarker{kVerse, 1},
       "invalid project: warp marker index or position is outside the editable map"},
      {ProjectEdit::MoveWarpMarker{kVerse, 5, 5, 0},
       "invalid project: warp marker index or position is outside the editable map"},
      {ProjectEdit::InsertWarpMarker{kVerse, 20000, 5},
       "invalid project: warp marker index or position is outside the editable map"},
      {ProjectEdit::RippleWarpMarkers{kVerse, 1, std::numeric_limits<std::uint64_t>::max()}, "ok"},
      {ProjectEdit::RippleWarpMarkers{kVerse, 5, 1},
       "invalid project: warp marker index or position is outside the editable map"},
  };
  for (Case& c : cases) {
    ProjectState s = state();
    EXPECT_EQ(apply(s, std::move(c.op)), c.text);
  }
  ProjectState s = state();
  ASSERT_EQ(apply(s, ProjectEdit::InsertWarpMarker{kVerse, 5000, 5000}), "ok");
  // Marker 1 goes from 5000 to 6000 and the end marker follows by the same 1000 frames, from 10000
  // to 11000.
  ASSERT_EQ(apply(s, ProjectEdit::RippleWarpMarkers{kVerse, 1, 6000}), "ok");
  EXPECT_EQ(find(s, kVerse).time_map.markers()[2], (resample::WarpMarker{10000, 11000}));
  // Now a marker follows the one being moved. Its shift would be the largest 64-bit value less
  // 6000, and adding that to 11000 overflows, so the same target that passed in the table is
  // refused.
  EXPECT_EQ(apply(s, ProjectEdit::RippleWarpMarkers{kVerse, 1,
                                                    std::numeric_limits<std::uint64_t>::max()}),
            "invalid project: stretch result exceeds memory or integer position limits");
}

TEST(ProjectEdit, MoveClipKeepsItsPlaceOnItsTrackAndGoesLastOnAnother) {
  ProjectState s = state();
  // The target is the clip's own track, so the position changes but the order in the list does
  // not, even though 777 is still between its neighbours.
  ASSERT_EQ(apply(s, ProjectEdit::MoveClip{kChorus, kLead, 777}), "ok");
  EXPECT_EQ(clip_ids(s.project().tracks[0]), (std::vector<ClipId>{kVerse, kChorus, kBridge}));
  EXPECT_EQ(find(s, kChorus).position, 777u);

  // Copied by value because the next edit takes the clip out of this track's list, and a reference
  // into it would not survive.
  const Clip chorus = find(s, kChorus);
  ASSERT_EQ(apply(s, ProjectEdit::MoveClip{kChorus, kHarmony, 888}), "ok");
  EXPECT_EQ(clip_ids(s.project().tracks[0]), (std::vector<ClipId>{kVerse, kBridge}));
  EXPECT_EQ(clip_ids(s.project().tracks[1]), (std::vector<ClipId>{kHigh, kChorus}));
  // The expected clip differs from the old one in position alone, so the comparison also catches
  // notes or edits lost on the way to the other track.
  Clip moved = chorus;
  moved.position = 888;
  EXPECT_EQ(find(s, kChorus), moved);
}

TEST(ProjectEdit, DuplicatesCopyEverythingUnderNewIds) {
  ProjectState s = state();
  const TrackId copy_id{base::Uuid{1, 7}};
  // Values other than the defaults are set first; a copy that forgot the mix would otherwise still
  // compare equal.
  ASSERT_EQ(apply(s, ProjectEdit::SetTrackMix{kLead, -3.0f, 0.5f, true, true}), "ok");
  ASSERT_EQ(apply(s, ProjectEdit::DuplicateTrack{"lead copy", kLead, copy_id}), "ok");
  ASSERT_EQ(s.project().tracks.size(), 3u);
  // Both references point into the state's document and are used up before the next edit, which
  // adds a clip to the source track.
  const Track& source = s.project().tracks[0];
  const Track& copy = s.project().tracks[2];
  EXPECT_EQ(copy.id, copy_id);
  EXPECT_EQ(copy.name, "lead copy");
  ASSERT_EQ(copy.clips.size(), 3u);
  // Seeded with the source's clip ids. Each insert below then fails if a copied clip reuses one of
  // those or the id of an earlier copy.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (const Clip& c : source.clips) seen.insert({c.id.uuid.high, c.id.uuid.low});
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(seen.insert({copy.clips[i].id.uuid.high, copy.clips[i].id.uuid.low}).second);
    // The id is put back to the source's so that one comparison covers the rest of the clip. The
    // track below is treated the same way, with its name and clips as well.
    Clip same = copy.clips[i];
    same.id = source.clips[i].id;
    EXPECT_EQ(same, source.clips[i]);  // notes, edits and maps kept
  }
  Track same = copy;
  same.id = source.id;
  same.name = source.name;
  same.clips = source.clips;
  EXPECT_EQ(same, source);  // gain, pan, mute, solo, patch and slot kept

  const ClipId again{base::Uuid{2, 7}};
  ASSERT_EQ(apply(s, ProjectEdit::DuplicateClip{kChorus, kLead, again, 123}), "ok");
  Clip expected = find(s, kChorus);
  expected.id = again;
  expected.position = 123;
  EXPECT_EQ(s.project().tracks[0].clips.back(), expected);
}

TEST(ProjectEdit, RemoveAssetLeavesClipsThatUseIt) {
  ProjectState s = state();
  ASSERT_EQ(apply(s, ProjectEdit::RemoveAsset{kTake}), "ok");
  EXPECT_EQ(s.project().assets.size(), 1u);
  EXPECT_EQ(s.project().assets[0].id, kOtherTake);
  // The removed take had the one analysis in the state, and it goes together with its asset.
  EXPECT_TRUE(s.analyses().empty());
  // The clip keeps the id of an asset the project no longer holds, so code that looks up a clip's
  // asset has to cope with finding none.
  EXPECT_EQ(find(s, kVerse).asset, kTake);
}

TEST(ProjectEdit, ReferenceChangesDropTheSavedAlignment) {
  ReferenceTrack reference;
  reference.source.kind = ludmark::ReferenceSource::Midi{"/refs/melody.mid", 1, {}};
  // Each variant starts from a fresh copy of the base reference, so it differs from it in exactly
  // what the callback changes.
  const auto with = [&](auto change) {
    ReferenceTrack r = reference;
    change(r);
    return r;
  };
  struct Case {
    const char* name;
    std::optional<ReferenceTrack> next;
    bool keeps_alignment;
  } cases[] = {
      {"the same reference", reference, true},
      {"the same path spelled with a doubled slash", with([](ReferenceTrack& r) {
         std::get<ludmark::ReferenceSource::Midi>(r.source.kind).path = "/refs//melody.mid";
       }),
       true},
      {"another strength", with([](ReferenceTrack& r) { r.settings.pitch_strength = 0.5f; }),
       false},
      {"another track of the file", with([](ReferenceTrack& r) {
         std::get<ludmark::ReferenceSource::Midi>(r.source.kind).track = 2;
       }),
       false},
      {"a vocal source",
       with([](ReferenceTrack& r) { r.source.kind = ludmark::ReferenceSource::Vocal{kTake}; }),
       false},
      {"a manual match more", with([](ReferenceTrack& r) {
         r.manual.push_back({1, 4});
       }),
       false},
      {"no reference", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = state();
    // The reference and its alignment are written straight into the document, so the edit under
    // test is the first SetReference this clip sees.
    ludmark::Project& p = s.project_mut();
    p.tracks[0].clips[0].reference = reference;
    // Its content does not matter here: the test asks just whether an alignment is still present
    // afterwards.
    p.tracks[0].clips[0].reference_alignment = pitch::SavedAlignment{};
    ASSERT_EQ(apply(s, ProjectEdit::SetReference{c.next, kVerse}), "ok");
    EXPECT_EQ(find(s, kVerse).reference_alignment.has_value(), c.keeps_alignment);
    EXPECT_EQ(find(s, kVerse).reference, c.next);
  }

  // NaN compares unequal even to itself, so a reference holding one is not the same as its own
  // copy.
  ReferenceTrack nan = with([](ReferenceTrack& r) {
    r.settings.timing_strength = std::numeric_limits<float>::quiet_NaN();
  });
  EXPECT_FALSE(ludmark::same_reference(nan, nan));  // a NaN setting equals nothing
  EXPECT_TRUE(ludmark::same_reference(std::nullopt, std::nullopt));
}

TEST(ProjectEdit, ManualMatchesAndFormantsGiveTheClipItsOwnNotes) {
  ReferenceTrack matched;
  matched.manual = {{1, 2}};
  {
    ProjectState s = state();
    ASSERT_EQ(apply(s, ProjectEdit::SetReference{ReferenceTrack{}, kVerse}), "ok");
    EXPECT_FALSE(find(s, kVerse).notes);  // no manual matches: nothing to own
    // With a manual match the clip takes a copy of the analysis notes. On the harmony clip below
    // the edit still succeeds, but there are no notes to copy.
    ASSERT_EQ(apply(s, ProjectEdit::SetReference{matched, kVerse}), "ok");
    EXPECT_EQ(find(s, kVerse).notes, analysis_of_take().notes);
    ASSERT_EQ(apply(s, ProjectEdit::SetReference{matched, kHigh}), "ok");
    EXPECT_FALSE(find(s, kHigh).notes);  // its asset has no analysis
  }
  {
    ProjectState s = state();
    fx::FormantSettings up;
    up.shift_semitones = 3.0f;
    fx::FormantSettings down;
    down.shift_semitones = -3.0f;
    ASSERT_EQ(apply(s, ProjectEdit::UpsertNoteFormant{NoteId{2}, up, kVerse}), "ok");
    ASSERT_EQ(apply(s, ProjectEdit::UpsertNoteFormant{NoteId{1}, up, kVerse}), "ok");
    // A second formant for note 2 replaces the first where it stands. The list therefore stays in
    // the order of first insertion, note 2 before note 1, and is not sorted by id.
    ASSERT_EQ(apply(s, ProjectEdit::UpsertNoteFormant{NoteId{2}, down, kVerse}), "ok");
    EXPECT_EQ(find(s, kVerse).notes, analysis_of_take().notes);
    EXPECT_EQ(find(s, kVerse).note_formants,
              (std::vector<ludmark::NoteFormant>{{NoteId{2}, down}, {NoteId{1}, up}}));
    ASSERT_EQ(apply(s, ProjectEdit::RemoveNoteFormant{NoteId{2}, kVerse}), "ok");
    EXPECT_EQ(find(s, kVerse).note_formants, (std::vector<ludmark::NoteFormant>{{NoteId{1}, up}}));
  }
}

TEST(ProjectEdit, AnEditWritesACopyWhenTheDocumentIsShared) {
  const ProjectState committed = state();
  // Copying the state shares the document behind it. The first edit has to separate the two, or
  // the rename would show up in `committed` as well.
  ProjectState working = committed;
  ASSERT_EQ(apply(working, ProjectEdit::RenameClip{"changed", kVerse}), "ok");
  EXPECT_EQ(find(committed, kVerse).name, "take");
  EXPECT_EQ(find(working, kVerse).name, "changed");
  EXPECT_NE(committed.project_handle(), working.project_handle());
}

TEST(ProjectEdit, OperationsAreNumberedInTheirFixedOrder) {
  // Stored batches and the session's journal rely on these positions.
  EXPECT_EQ(ProjectEdit::Operation(ProjectEdit::SetProjectName{}).index(), 0u);
  // index() is a type's place in the variant's list, so a type inserted or moved ahead of one of
  // these shifts its number and fails here.
  EXPECT_EQ(ProjectEdit::Operation(ProjectEdit::MoveClip{}).index(), 9u);
  EXPECT_EQ(ProjectEdit::Operation(ProjectEdit::RetimeNote{}).index(), 19u);
  EXPECT_EQ(ProjectEdit::Operation(ProjectEdit::SetReference{}).index(), 24u);
  EXPECT_EQ(ProjectEdit::Operation(ProjectEdit::EditNotes{}).index(), 33u);
  // EditNotes at 33 is the last of 34. A type appended after it keeps the earlier numbers and
  // changes just this count.
  EXPECT_EQ(std::variant_size_v<ProjectEdit::Operation>, 34u);
}

}  // namespace
