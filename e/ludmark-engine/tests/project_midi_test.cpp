// Project MIDI export: frequencies to note numbers, placement through the time
// map and tempo map, merged touching notes, which clips are exported, the empty
// file, and the file as an independent reader sees it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ludmark/service/render/midi.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

using ludmark::AnalysisResult;
using ludmark::Clip;
using ludmark::EngineError;
using ludmark::MidiNoteEvent;
using ludmark::Project;
using ludmark::RenderRequest;
using ludmark::Track;

// The pitch is dereferenced unchecked, so `hz` must be one that from_hz accepts. Start and end are
// in source frames.
pitch::Note note_at(std::uint64_t id, std::uint64_t start, std::uint64_t end, float hz) {
  return pitch::Note{pitch::NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(hz), 0.9f, {}, {}};
}

std::string text_of(const EngineError& e) {
  return e.text();
}

// The first argument is the concert pitch, which is note 69 whatever its value. 13.75 Hz lies five
// octaves under 440, so 69 - 60 gives 9. 14000 Hz comes to about 128.9, rounds to 129 and is out
// of range, whereas zero has no note number at all and fails with a different kind of error.
TEST(ProjectMidi, FrequenciesRoundToMidiNotesWithinRange) {
  EXPECT_EQ(ludmark::midi_note_of(440.0, 440.0).value(), 69);
  EXPECT_EQ(ludmark::midi_note_of(440.0, 13.75).value(), 9);
  EXPECT_EQ(ludmark::midi_note_of(432.0, 432.0).value(), 69);
  const auto high = ludmark::midi_note_of(440.0, 14000.0);
  ASSERT_FALSE(high);
  EXPECT_EQ(high.error().text(), "invalid input: note frequency is outside MIDI 0..=127");
  const auto zero = ludmark::midi_note_of(440.0, 0.0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().kind(), EngineError::Kind::Theory);
}

TEST(ProjectMidi, FramesToTicksChecksItsInputs) {
  // 480 ticks per quarter at 500,000 us per quarter make 960 ticks a second. One second from frame
  // 0 is therefore 960 ticks, and the half second from 24000 to 48000 is 480: the result is the
  // length of the interval, not the tick of its end.
  const auto file = ludmark::MidiFile::create(480, 500'000);
  ASSERT_TRUE(file);
  EXPECT_EQ(ludmark::frames_to_ticks(file->tempo_map(), 0, 48000, 48000).value(), 960u);
  EXPECT_EQ(ludmark::frames_to_ticks(file->tempo_map(), 24000, 48000, 48000).value(), 480u);
  // The interval itself is in order here, so the zero rate alone causes the refusal; the next call
  // has a good rate and reversed frames.
  const auto no_rate = ludmark::frames_to_ticks(file->tempo_map(), 0, 1, 0);
  const auto reversed = ludmark::frames_to_ticks(file->tempo_map(), 2, 1, 48000);
  ASSERT_FALSE(no_rate);
  ASSERT_FALSE(reversed);
  EXPECT_EQ(no_rate.error().kind(), EngineError::Kind::MidiRead);
  EXPECT_EQ(no_rate.error().text(), "sample rate must be nonzero");
  EXPECT_EQ(reversed.error().text(), "MIDI frame intervals must be ordered");
  EXPECT_EQ(ludmark::MidiFile::create(0, 500'000).error().kind(), EngineError::Kind::MidiRead);
}

TEST(ProjectMidi, NotesArePlacedRescaledAndMergedWhenTouching) {
  const auto file = ludmark::MidiFile::create(480, 500'000);
  const resample::TimeMap map = resample::TimeMap::identity(96000);
  // A 24 kHz clip starting one second into a 48 kHz project.
  const ludmark::ClipPlacement clip{48000, &map, 24000};
  // The two empty optionals are the window's start and end, so nothing is cut and ticks count from
  // the project's start.
  const ludmark::MidiNotePlacement placement{std::nullopt, std::nullopt, &file->tempo_map(), 440.0,
                                             48000};
  std::vector<MidiNoteEvent> events;
  // At 24 kHz, 12000 frames are half a second, or 480 ticks. The first two notes run 960 to 1440
  // and 1440 to 1920 and become one event, having the same pitch. The third touches them at 1920
  // but is note 57, so it stays separate.
  ASSERT_TRUE(ludmark::append_midi_notes(placement, events, clip, 0, 12000, 440.0));
  ASSERT_TRUE(ludmark::append_midi_notes(placement, events, clip, 12000, 24000, 440.0));
  ASSERT_TRUE(ludmark::append_midi_notes(placement, events, clip, 24000, 36000, 220.0));
  EXPECT_EQ(events, (std::vector<MidiNoteEvent>{{960, 1920, 69, 96}, {1920, 2400, 57, 96}}));

  // A window clips the notes and counts ticks from its start; outside it nothing lands.
  const ludmark::MidiNotePlacement window{72000, 96000, &file->tempo_map(), 440.0, 48000};
  // The first note covers project frames 48000 to 120000 and is cut to the window's 72000 to
  // 96000, half a second from its start. The second begins at frame 128000: it is left out without
  // an error.
  std::vector<MidiNoteEvent> clipped;
  ASSERT_TRUE(ludmark::append_midi_notes(window, clipped, clip, 0, 36000, 440.0));
  ASSERT_TRUE(ludmark::append_midi_notes(window, clipped, clip, 40000, 41000, 440.0));
  EXPECT_EQ(clipped, (std::vector<MidiNoteEvent>{{0, 480, 69, 96}}));

  // The clip starts at the last frame a 64-bit clock can hold, so a note 100 frames long ends past
  // it. The position is 128 bits wide, and the overrun has to be reported instead of wrapping
  // round to a small frame.
  const ludmark::ClipPlacement far{static_cast<unsigned __int128>(~std::uint64_t{0}), &map, 48000};
  const auto overflow = ludmark::append_midi_notes(placement, events, far, 0, 100, 440.0);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().text(), "invalid input: MIDI placement exceeds the project clock");
}

// One track with one clip at frame 0, and the analysis of its asset: two touching A4 notes and a
// D4, half a second each. Tests change the public members before calling run.
struct Fixture {
  Project project = *Project::create("Demo Song", 48000);
  std::vector<AnalysisResult> analyses;

  Fixture() {
    ludmark::AudioAsset asset;
    asset.id = ludmark::AssetId::generate();
    asset.path = "/tmp/take.wav";
    asset.fingerprint = {100, std::string(64, 'b')};
    asset.sample_rate = 48000;
    asset.channels = 1;
    asset.source_frames = 96000;
    project.assets.push_back(asset);
    Track track;
    track.id = ludmark::TrackId::generate();
    track.name = "Lead Vocal";
    track.clips.push_back(Clip::create(asset, "Take 1", 0));
    project.tracks.push_back(std::move(track));
    AnalysisResult analysis;
    analysis.asset = asset.id;
    // The analysis repeats the id and fingerprint of the asset it belongs to, so both have to be
    // changed together if the asset here changes.
    analysis.fingerprint = asset.fingerprint;
    // No pitch frames are given, so there is no contour and the exports rest on the note list
    // until a test adds frames.
    analysis.pitch = pitch::PitchTrack{pitch::PitchDetector::Yin, 48000, 16000, 96000, 256, {}};
    analysis.notes.rate = 48000;
    analysis.notes.source_frames = 96000;
    analysis.notes.notes = {note_at(1, 0, 24000, 440.0f), note_at(2, 24000, 48000, 440.0f),
                            note_at(3, 48000, 72000, 293.66f)};
    // One above the highest id in use; a test that replaces the notes sets it again.
    analysis.notes.next_id = 4;
    analyses.push_back(std::move(analysis));
  }

  std::expected<std::vector<std::uint8_t>, EngineError> run(
      const RenderRequest& request = {}) const {
    return ludmark::export_project_midi(project, analyses, request, {480, 600'000},
                                        pcm::CancelToken());
  }
};

// The file as mido reads it: "ppq|name:notes;name:notes" with notes "tick/note/velocity".
std::string read_with_mido(const std::vector<std::uint8_t>& bytes) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "export.mid";
  // The stream is a temporary, so it is closed and its bytes are on disk at the end of this
  // statement, before Python opens the file.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Delta times are summed over all events, listed or not, so the printed ticks are absolute. A
  // note_on with velocity 0 is a note's end and is left out. Only starts are printed, joined by
  // commas within a track and by | between tracks, so a merged note shows as a missing start and
  // its length is not checked.
  const std::string script =
      "import sys, mido\n"
      "m = mido.MidiFile(sys.argv[1])\n"
      "out = [str(m.ticks_per_beat)]\n"
      "for t in m.tracks:\n"
      "  tick = 0; parts = []\n"
      "  for e in t:\n"
      "    tick += e.time\n"
      "    if e.type == 'set_tempo': parts.append('tempo@%d=%d' % (tick, e.tempo))\n"
      "    if e.type == 'note_on' and e.velocity > 0: parts.append('%d/%d/%d' % (tick, e.note, "
      "e.velocity))\n"
      // mido hands meta text over as Latin-1; the file holds UTF-8.
      "  out.append(t.name.encode('latin-1').decode('utf-8') + ':' + ','.join(parts))\n"
      "print('|'.join(out))\n";
  // Running this needs /usr/bin/python3 with the mido module installed.
  const std::filesystem::path py = dir.path() / "read.py";
  std::ofstream(py) << script;
  std::string text =
      testing_support::checked_output("/usr/bin/python3 " + testing_support::shell_quoted(py) +
                                      " " + testing_support::shell_quoted(file));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(ProjectMidi, ExportedFileReadsBackInAnIndependentReader) {
  const Fixture f;
  const auto bytes = f.run();
  ASSERT_TRUE(bytes) << bytes.error().text();
  // 600,000 us per quarter: 0.5 s is 400 ticks; the two touching A4 notes are one.
  EXPECT_EQ(read_with_mido(*bytes),
            "480|Tempo:tempo@0=600000|Lead Vocal \u00b7 Take 1:0/69/96,800/62/96");
}

// A muted track is passed over by a default request. The result is still a readable file, with the
// tempo track and one empty track that bears the project's name.
TEST(ProjectMidi, SelectionDecidesWhichClipsAreExported) {
  Fixture f;
  f.project.tracks[0].mute = true;
  EXPECT_EQ(read_with_mido(f.run().value()), "480|Tempo:tempo@0=600000|Demo Song:");

  RenderRequest unknown;
  unknown.clip = ludmark::ClipId::generate();
  EXPECT_EQ(text_of(f.run(unknown).error()),
            "invalid input: unknown track, clip or voice for project MIDI");
  // The clip exists this time but has no voice 7 yet, and that is refused with the same text as an
  // unknown clip.
  RenderRequest no_voice;
  no_voice.clip = f.project.tracks[0].clips[0].id;
  no_voice.voice = 7;
  EXPECT_EQ(text_of(f.run(no_voice).error()),
            "invalid input: unknown track, clip or voice for project MIDI");

  // Naming a voice of the muted track's clip exports it.
  pitch::VoiceSpec voice;
  voice.id = 7;
  f.project.tracks[0].clips[0].voices.push_back(voice);
  RenderRequest lead_of_voice = no_voice;
  // With this flag the file holds the lead's notes and no harmony track, even though the request
  // names voice 7.
  lead_of_voice.lead_only = true;
  const auto named = f.run(lead_of_voice);
  ASSERT_TRUE(named) << named.error().text();
  EXPECT_EQ(read_with_mido(*named),
            "480|Tempo:tempo@0=600000|Lead Vocal \u00b7 Take 1:0/69/96,800/62/96");

  // The mute has to go first, because a default request would pass over the clip and never need
  // its analysis.
  f.project.tracks[0].mute = false;
  f.analyses.clear();
  EXPECT_EQ(text_of(f.run().error()),
            "invalid input: analyze selected project clips before exporting MIDI");
  // The analyses are still empty, yet the missing asset is what gets reported, so the asset is
  // looked up before the analysis.
  f.project.tracks[0].clips[0].asset = ludmark::AssetId::generate();
  EXPECT_EQ(text_of(f.run().error()), "invalid input: clip asset is absent");
}

TEST(ProjectMidi, HarmonyVoicesBecomeTracksOfTheirOwn) {
  Fixture f;
  pitch::VoiceSpec voice;
  voice.id = 3;
  // A fixed interval of seven semitones turns 69 into 76 and 62 into 69. The offset of 24000
  // frames at 48 kHz is 400 ticks, which moves the starts from 0 and 800 to 400 and 1200.
  voice.mode.rule = pitch::VoiceMode::Fixed{7};
  voice.settings.offset_frames = 24000;  // half a second late
  f.project.tracks[0].clips[0].voices.push_back(voice);
  RenderRequest corrected;
  corrected.corrected = true;
  const auto bytes = f.run(corrected);
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_EQ(read_with_mido(*bytes),
            "480|Tempo:tempo@0=600000|Lead Vocal \u00b7 Take 1:0/69/96,800/62/96"
            "|Lead Vocal \u00b7 Take 1 \u00b7 Harmony 3:400/76/96,1200/69/96");

  // The voice is still on the clip; the flag alone removes its track.
  RenderRequest lead_only = corrected;
  lead_only.lead_only = true;
  EXPECT_EQ(read_with_mido(f.run(lead_only).value()),
            "480|Tempo:tempo@0=600000|Lead Vocal \u00b7 Take 1:0/69/96,800/62/96");
}

// A corrected lead is cut at the bounds of its patched selections; a piece whose
// middle the corrected contour leaves without pitch sounds no note. One 2 s
// note over a contour unvoiced from frame 40 to 80 (of 125).
TEST(ProjectMidi, CorrectedLeadNotesAreCutWhereTheContourHasNoPitch) {
  Fixture f;
  // 125 frames of 768 source frames make 96000, the full two seconds of the note. The same step is
  // 256 at the 16 kHz analysis rate, hence the two positions in each frame.
  for (std::uint64_t k = 0; k < 125; ++k) {
    const bool voiced = k < 40 || k >= 80;
    f.analyses[0].pitch.frames.push_back({k * 256, k * 768, 440.0, 0.9f, 0.9f,
                                          voiced ? pitch::PitchHz::from_hz(440.0f) : std::nullopt,
                                          -12.0f});
  }
  f.analyses[0].notes.notes = {note_at(1, 0, 96000, 440.0f)};
  f.analyses[0].notes.next_id = 2;
  RenderRequest corrected;
  corrected.corrected = true;
  const std::string whole = "480|Tempo:tempo@0=600000|Lead Vocal \u00b7 Take 1:0/69/96";
  EXPECT_EQ(read_with_mido(f.run(corrected).value()), whole);  // default correction: no contour

  // Up to this point the note stayed whole despite the gap in the contour. It takes a correction
  // off its default together with a selection for the cut to appear.
  f.project.correction.fine_cents = 10.0f;
  pitch::ParameterPatch patch;
  // A shift of zero leaves the pitch at 69, so the selection matters here only for its bounds,
  // which are exactly those of the unvoiced stretch.
  patch.shift_semitones = 0.0f;
  f.project.tracks[0].clips[0].selections.push_back({{40 * 768, 80 * 768}, patch});
  // 40 frames of 768 at 48 kHz: 0.64 s, 512 ticks; the cut piece from 1.28 s.
  EXPECT_EQ(read_with_mido(f.run(corrected).value()),
            "480|Tempo:tempo@0=600000|Lead Vocal \u00b7 Take 1:0/69/96,1024/69/96");
  RenderRequest analysed;  // uncorrected exports keep the notes whole
  EXPECT_EQ(read_with_mido(f.run(analysed).value()), whole);
}

TEST(ProjectMidi, CancelledExportGivesNoFile) {
  const Fixture f;
  pcm::CancelToken token;
  // Cancelled before the call, so the export has to notice the token and return an error in place
  // of bytes, though the project and analyses are the ones that export in the tests above.
  token.cancel();
  const auto bytes = ludmark::export_project_midi(f.project, f.analyses, {}, {}, token);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind(), EngineError::Kind::Cancelled);
}

}  // namespace
