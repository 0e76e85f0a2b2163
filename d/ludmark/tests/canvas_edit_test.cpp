// Canvas events as edits, and the harmony voice and track mix commands.

#include <gtest/gtest.h>

#include "state/retime/note_edits.h"

namespace ludmark::editor {
namespace {

using ostrel::pitch::CanvasEvent;

// Fills frames and seconds from the same numbers at 48 kHz, so the two forms cannot disagree:
// frame 4800 is 0.1 s.
NoteDisplay note(NoteId id, std::uint64_t start, std::uint64_t end, float pitch) {
  NoteDisplay n;
  n.id = id;
  n.start_frame = start;
  n.end_frame = end;
  n.start = static_cast<double>(start) / 48000.0;
  n.end = static_cast<double>(end) / 48000.0;
  n.pitch = pitch;
  return n;
}

// Checks how many edits each kind of event yields, not what they contain. The two notes touch at
// 0.1 s, so they can be glued, and 0.05 s lies in the middle of note 1.
TEST(CanvasEdits, EachEventKind) {
  const Project project;
  Clip clip;
  clip.id = ClipId::generate();
  const std::vector<NoteDisplay> notes = {note(1, 0, 4800, 60.0f), note(2, 4800, 9600, 62.0f)};
  struct Case {
    CanvasEvent::Value event;
    std::size_t edits;
  };
  // Events with a true flag are finished gestures and give an edit; the same event with false
  // gives none. Ids 7 and 9 belong to no note, and seeking or copying settings does not change the
  // project.
  const Case cases[] = {
      {CanvasEvent::SetPitches{{{1, 61.0f}, {2, 62.0f}}, true}, 1},  // 2 is already there
      {CanvasEvent::SetPitches{{{1, 61.0f}}, false}, 0},             // live preview only
      {CanvasEvent::SetProperty{{{1, 3.0f}}, true, ostrel::pitch::PropertyKind::Gain}, 1},
      {CanvasEvent::SetProperty{{{1, 3.0f}}, false, ostrel::pitch::PropertyKind::Gain}, 0},
      {CanvasEvent::SplitNote{1, 0.05}, 1},
      {CanvasEvent::SplitNote{7, 0.05}, 0},
      {CanvasEvent::GlueNotes{1, 2}, 1},
      {CanvasEvent::GlueNotes{1, 9}, 0},
      {CanvasEvent::DeleteNotes{{2}}, 1},
      {CanvasEvent::DrawPath{{{0.01, 61.0f}}, 1, true}, 1},
      {CanvasEvent::DrawPath{{{0.01, 61.0f}}, 1, false}, 0},
      {CanvasEvent::Seek{1.0}, 0},
      {CanvasEvent::CopyNoteSettings{}, 0},
  };
  for (const Case& c : cases) {
    // The clip starts at 0 seconds here, so event times equal clip times. A failure prints the
    // index of the event's alternative to identify the row.
    EXPECT_EQ(apply_canvas_edit(project, clip, notes, 0.0, 48000, CanvasEvent{c.event}).size(),
              c.edits)
        << c.event.index();
  }
}

// A clip of a 44.1 kHz take placed one second in, with three inner warp markers
// (0.1, 0.2 and 0.3 s into the take).
struct WarpedClip {
  // The project must hold the asset, since the clip refers to it only by id and its sample rate is
  // needed to turn seconds into frames.
  Project project;
  Clip clip;
  WarpedClip() {
    AudioAsset asset;
    asset.id = AssetId::generate();
    asset.sample_rate = 44100;
    project.assets.push_back(asset);
    clip.id = ClipId::generate();
    clip.asset = asset.id;
    // Counted at 48 kHz, unlike the frames of the map below, which are at the asset's 44.1 kHz.
    clip.position = 48000;
    // Each pair is a source frame and the frame it is rendered at. Marker 2 sits at source 8820
    // (0.2 s) and is heard at 11025 (0.25 s). The first and last pairs are the ends of the map.
    clip.time_map = *resample::TimeMap::from_points(
        {{0, 0}, {4410, 4410}, {8820, 11025}, {13230, 15435}, {17640, 17640}});
  }
};

// A drag names a marker index, the marker's source time, the drop time and whether the gesture is
// finished. Both times include the clip's start of one second.
TEST(WarpMarkerDrags, TheDroppedMarkerIsFoundInTheClipsMap) {
  const WarpedClip f;
  const double offset = 1.0;  // the clip's start in seconds
  struct Case {
    const char* what;
    CanvasEvent::MoveWarpMarker drag;
    std::optional<std::size_t> index;
    std::uint64_t source = 0;
    std::uint64_t render = 0;
  };
  // In the first row, source 1.2 less the offset is 0.2 s, or frame 8820, and drop 1.3 gives
  // 13230. The second row carries index 3 but still finds marker 2, because the source time
  // decides. Dropping at 1.25 is frame 11025, where the marker already is, so no edit follows.
  const Case cases[] = {
      {"the handle's own marker", {2, 1.2, 1.3, true}, 2, 8820, 13230},
      {"a handle numbered before a marker was removed", {3, 1.2, 1.3, true}, 2, 8820, 13230},
      {"a source a frame off by rounding", {1, 1.1 + 0.5 / 44100.0, 1.15, true}, 1, 4410, 6615},
      {"dropped before the clip", {3, 1.3, 0.5, true}, 3, 13230, 0},
      {"a live preview", {2, 1.2, 1.3, false}, std::nullopt},
      {"a marker no longer in the map", {2, 1.25, 1.3, true}, std::nullopt},
      {"the fixed first marker", {0, 1.0, 1.1, true}, std::nullopt},
      {"dropped where it is", {2, 1.2, 1.25, true}, std::nullopt},
      {"a non-finite drop", {2, 1.2, std::nan(""), true}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto edits =
        apply_canvas_edit(f.project, f.clip, {}, offset, 48000, CanvasEvent{c.drag});
    // A row without an index expects no edit at all, so the checks of the edit's contents are
    // skipped.
    if (!c.index) {
      EXPECT_TRUE(edits.empty()) << c.what;
      continue;
    }
    // Fatal on purpose, as the next line reads the first element.
    ASSERT_EQ(edits.size(), 1u) << c.what;
    const auto* move = std::get_if<ProjectEdit::MoveWarpMarker>(&edits[0].operation);
    ASSERT_NE(move, nullptr) << c.what;
    EXPECT_EQ(move->clip, f.clip.id) << c.what;
    EXPECT_EQ(move->marker, *c.index) << c.what;
    EXPECT_EQ(move->source, c.source) << c.what;
    EXPECT_EQ(move->render, c.render) << c.what;
  }
  // Without its asset the clip's frames have no rate: nothing moves.
  Project no_asset = f.project;
  no_asset.assets.clear();
  // The same drag as the first row of the table, so the missing asset is the only cause of the
  // empty result.
  EXPECT_TRUE(move_warp_marker(no_asset, f.clip, offset, {2, 1.2, 1.3, true}).empty());
}

// Each call returns the complete list of voices for the clip, so the checks pick a voice by its
// position: voice 1 is at 0 and voice 2 at 1.
TEST(HarmonyCommands, VoiceValuesAreClampedAndZeroDegreesFlip) {
  Clip clip;
  clip.id = ClipId::generate();
  pitch::VoiceSpec fixed;
  fixed.id = 1;
  fixed.mode.rule = pitch::VoiceMode::Fixed{3};
  pitch::VoiceSpec diatonic;
  diatonic.id = 2;
  diatonic.mode.rule = pitch::VoiceMode::Diatonic{harmony::Scale{}, -2};
  clip.voices = {fixed, diatonic};

  // Each value is out of range in order to hit a limit: gain 5 becomes 2, pan -3 becomes -1,
  // formant 20 becomes 12 and 40 semitones become 24.
  auto edits = set_harmony_voice(clip, {1, 5.0f, -3.0f, 20.0f, 40, std::nullopt});
  ASSERT_EQ(edits.size(), 1u);
  auto voices = std::get<ProjectEdit::SetVoices>(edits[0].operation).voices;
  EXPECT_EQ(std::get<pitch::VoiceMode::Fixed>(voices[0].mode.rule).semitones, 24);
  EXPECT_EQ(voices[0].settings.mix.gain, 2.0f);
  EXPECT_EQ(voices[0].settings.mix.pan, -1.0f);
  EXPECT_EQ(voices[0].settings.formant_semitones, 12.0f);

  // Zero degrees is not kept as an interval. The voice was at -2, and a request for 0 ends on the
  // other side, at 1.
  edits = set_harmony_voice(clip, {2, 1.0f, 0.0f, 0.0f, std::nullopt, 0});
  voices = std::get<ProjectEdit::SetVoices>(edits.at(0).operation).voices;
  EXPECT_EQ(std::get<pitch::VoiceMode::Diatonic>(voices[1].mode.rule).degrees, 1);

  // An id that no voice has gives no edit, not an edit with an unchanged list.
  HarmonyVoiceValues missing;
  missing.voice = 9;
  EXPECT_TRUE(set_harmony_voice(clip, missing).empty());
  EXPECT_EQ(
      std::get<ProjectEdit::SetVoices>(remove_harmony_voice(clip, 1).at(0).operation).voices.size(),
      1u);
  EXPECT_TRUE(remove_harmony_voice(clip, 9).empty());
  // Voice 2 is still at position 1, because removing voice 1 above only returned an edit and left
  // the clip as it was.
  EXPECT_TRUE(std::get<ProjectEdit::SetVoices>(toggle_harmony_mute(clip, 2).at(0).operation)
                  .voices[1]
                  .settings.mix.mute);
  EXPECT_TRUE(std::get<ProjectEdit::SetVoices>(toggle_harmony_solo(clip, 1).at(0).operation)
                  .voices[0]
                  .settings.mix.solo);
}

// The command sets gain and pan only, but the edit it returns carries the mute flag as well, so
// that flag must be copied from the track. Gain 40 is limited to 24 dB and pan -2 to -1.
TEST(HarmonyCommands, TrackMixClampsAndKeepsMuteAndSolo) {
  Project project;
  Track track;
  track.id = TrackId::generate();
  track.mute = true;
  project.tracks.push_back(track);
  const auto edits = set_track_mix(project, track.id, 40.0f, -2.0f);
  ASSERT_EQ(edits.size(), 1u);
  const auto& mix = std::get<ProjectEdit::SetTrackMix>(edits[0].operation);
  EXPECT_EQ(mix.gain_db, 24.0f);
  EXPECT_EQ(mix.pan, -1.0f);
  EXPECT_TRUE(mix.mute);
  // A freshly generated id matches no track in the project, so there is nothing to edit.
  EXPECT_TRUE(set_track_mix(project, TrackId::generate(), 0.0f, 0.0f).empty());
}

}  // namespace
}  // namespace ludmark::editor
