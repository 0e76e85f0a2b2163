/*
 * Drives PluginProcessor as a host and an editor would: commands, parameter writes and state blobs
 * go in, audio blocks are run, and the results are read from snapshots, output buffers, host
 * events and the player's status. Jobs run on the processor's worker with the fake steps, so tests
 * that start one wait with eventually or settle before they read counts. A new score reaches the
 * player when a block runs, which is why a block follows the command in tests that read the
 * player's status. Two further groups call decode_bass_state and build_preview_score directly,
 * without a processor.
 */
#include "grumbolt/service/plugin/plugin_processor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fake_job_steps.h"
#include "grumbolt/service/plugin/preview_score.h"
#include "testing/allocation_counter.h"
#include "vst3/host_stem_import.h"
#include "vst3/state_blob.h"

namespace grumbolt {
namespace {

using testing::eventually;
using testing::FakeSteps;

// The fret is the pitch counted from 38, so pitch 40 gives fret 2 and 45 gives 7. Pitches below 38
// would wrap in the unsigned cast, so callers keep to 38 and above.
EditorNote note(std::uint64_t start, std::uint64_t end, std::int32_t pitch, std::string id) {
  EditorNote n;
  n.id = std::move(id);
  n.startMs = start;
  n.endMs = end;
  n.pitch = pitch;
  n.velocity = 100;
  n.string = 1;
  n.fret = static_cast<std::uint8_t>(pitch - 38);
  return n;
}

// Frames the written JSON as a host would hand it back. Tests that need damaged bytes start from
// this result, or frame their own text with the same magic.
std::vector<std::uint8_t> state_blob(const PluginStateWire& w) {
  return *vst3::frame_plugin_state(vst3::kBassTranscriptionStateMagic, 1,
                                   write_plugin_state_json(w));
}

// One host block with its buffers. Input events and transport stay as they are between runs, so a
// test that runs the block twice sends the same events again unless it replaces them.
struct Block {
  std::vector<float> in_left;
  std::vector<float> in_right;
  std::vector<float> out_left;
  std::vector<float> out_right;
  std::array<vst3::HostMidiEvent, 256> out_events{};
  std::vector<vst3::HostMidiEvent> in_events;
  vst3::TransportSnapshot transport;
  std::size_t written = 0;

  // The right input is the left one negated, so swapped or mixed sides show up in a comparison.
  explicit Block(std::size_t frames, float level = 0.5f)
      : in_left(frames, level), in_right(frames, -level), out_left(frames), out_right(frames) {}

  // The returned span points into out_events: the next run overwrites it, and it must not outlive
  // the Block.
  std::span<const vst3::HostMidiEvent> run(PluginProcessor& p) {
    BlockIo io{in_left, in_right, out_left, out_right, in_events, transport, out_events};
    written = p.process_block(io);
    return std::span(out_events).first(written);
  }
};

struct ProcessorFixture : ::testing::Test {
  // Declared before the processor, because the processor's initializer calls fake.steps() and
  // members are built in this order. They are destroyed in reverse, so the fake is still there
  // while the processor shuts down.
  FakeSteps fake;
  PluginProcessor processor{48000, fake.steps()};

  std::uint64_t changes() { return processor.change_counter()->load(); }
  // Returns void because ASSERT_TRUE leaves the function with a bare return. That return ends
  // settle only, and the calling test goes on. The snapshot's value is dropped; the call is made
  // for its effect on the processor once the worker is idle.
  void settle() {
    ASSERT_TRUE(eventually([&] { return !processor.worker().is_busy(); }));
    processor.snapshot();
  }
};

TEST_F(ProcessorFixture, StateRoundTripsToEqualBytesAndReportsWhatWasRestored) {
  processor.apply_command(command::SetTempo{98.0f});
  processor.apply_command(command::SetTuning{2});
  processor.apply_command(command::SetAudioThru{false});
  processor.apply_command(command::SetSynthLevel{0.4f});
  // The later note is given first, so finding note-1 at index 0 after the restore shows that notes
  // are ordered by start.
  processor.apply_command(
      command::ReplaceNotes{{note(900, 1200, 45, "note-2"), note(0, 400, 40, "note-1")}});
  const auto bytes = processor.serialize_state();
  ASSERT_FALSE(bytes.empty());

  // The second processor runs at another sample rate. Equal bytes therefore also show that the
  // rate is not part of the state.
  PluginProcessor second(44100, fake.steps());
  ASSERT_TRUE(second.restore_state(bytes));
  EXPECT_EQ(second.serialize_state(), bytes);
  const EngineSnapshot s = second.snapshot();
  EXPECT_EQ(s.status, "Restored Grumbolt Session (2 notes)");
  EXPECT_EQ(s.notes[0].id, "note-1");
  EXPECT_EQ(s.tuning, Tuning::Standard5);
  // Audio thru is on in a new processor, so false can only have come from the blob.
  EXPECT_FALSE(s.audio_thru);

  // A restored session without notes reports the ready status, not a count of zero notes.
  PluginProcessor empty(48000, fake.steps());
  ASSERT_TRUE(empty.restore_state(PluginProcessor(48000, fake.steps()).serialize_state()));
  EXPECT_EQ(empty.snapshot().status, kReadyStatus);
}

TEST_F(ProcessorFixture, UndecodableStateLeavesTheProcessorUnchanged) {
  processor.apply_command(command::ReplaceNotes{{note(0, 400, 40, "note-1")}});
  const auto before = processor.serialize_state();
  // Each blob fails at a different point: a wrong first byte of the magic, a payload three bytes
  // shorter than its header declares, a sound frame around JSON whose title is a number, and two
  // bytes that cannot hold a header.
  auto wrong_magic = before;
  wrong_magic[0] = 'X';
  auto cut = before;
  cut.resize(cut.size() - 3);
  const std::vector<std::uint8_t> junk_payload = [] {
    return *vst3::frame_plugin_state(vst3::kBassTranscriptionStateMagic, 1, "{\"title\":3}");
  }();
  for (const auto& bytes : {wrong_magic, cut, junk_payload, std::vector<std::uint8_t>{1, 2}}) {
    const auto result = processor.restore_state(bytes);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    // Comparing the whole serialized state catches a restore that applied some fields before it
    // failed.
    EXPECT_EQ(processor.serialize_state(), before);
  }
}

// Times no export could write are refused at restore, the engine keeping its state;
// the latest end every tempo writes is kept.
TEST_F(ProcessorFixture, RefusesTimesBeyondWhatTheMidiExportWrites) {
  struct Case {
    std::uint64_t start, end;
    bool chord;
    const char* want;  // nullptr: restored
  };
  const char* note_text = "A note ends after the latest time a MIDI file can hold.";
  // A zero-length note at kLatestSessionMs is refused, while one that starts 1 ms earlier and ends
  // there is kept: duration_ms counts an empty note as 1 ms, which puts the first one's end past
  // the limit. With start and end at UINT64_MAX, adding that 1 ms in 64 bits would wrap to 0, so
  // the sum must not be trusted to look large.
  const Case cases[] = {
      {0, UINT64_MAX, false, note_text},
      {UINT64_MAX, UINT64_MAX, false, note_text},
      {kLatestSessionMs, kLatestSessionMs, false, note_text},
      {0, kLatestSessionMs + 1, false, note_text},
      {0, UINT64_MAX, true, "A chord ends after the latest time a MIDI file can hold."},
      {kLatestSessionMs - 1, kLatestSessionMs, false, nullptr},
      {0, kLatestSessionMs, true, nullptr},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, since an accepted case replaces the state.
    const auto before = processor.serialize_state();
    PluginStateWire w;
    // A valid note always comes along, so a refusal shows that one bad time rejects the whole blob
    // and not just its own entry.
    w.notes = {note(0, 400, 40, "a")};
    if (c.chord) {
      ChordRegion r;
      r.startMs = c.start;
      r.endMs = c.end;
      w.chords = {r};
    } else {
      w.notes.push_back(note(c.start, c.end, 41, "b"));
    }
    const auto restored = processor.restore_state(state_blob(w));
    if (!c.want) {
      EXPECT_TRUE(restored) << c.start << " " << c.end << ": " << restored.error();
      continue;
    }
    ASSERT_FALSE(restored) << c.start << " " << c.end;
    EXPECT_EQ(restored.error(), c.want);
    EXPECT_EQ(processor.serialize_state(), before);
  }
}

// Values out of range are pulled to the nearest limit here, unlike note times, which are refused.
// Level stays within 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. Origin does not go below 0, and
// tempo stays within 40 to 240, so 500 becomes 240 and 10 becomes 40. The third case lies in range
// and must pass through unchanged.
TEST(DecodeBassState, RepairsLevelsOriginAndTempo) {
  struct Case {
    float level;
    double origin;
    float tempo;
    float want_level;
    double want_origin;
    float want_tempo;
  };
  for (const Case c :
       {Case{1.5f, -3.0, 500.0f, 1.0f, 0.0, 240.0f}, Case{-0.2f, 2.5, 10.0f, 0.0f, 2.5, 40.0f},
        Case{0.5f, 0.0, 98.0f, 0.5f, 0.0, 98.0f}}) {
    PluginStateWire w;
    w.synthLevel = c.level;
    w.originBeats = c.origin;
    w.tempoBpm = c.tempo;
    w.notes = {note(900, 1200, 45, "b"), note(0, 400, 40, "a")};
    const auto decoded = decode_bass_state(state_blob(w));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->synthLevel, c.want_level);
    EXPECT_EQ(decoded->originBeats, c.want_origin);
    EXPECT_EQ(decoded->tempoBpm, c.want_tempo);
    // Note a was written second but starts at 0, so decoding has to sort by start.
    EXPECT_EQ(decoded->notes[0].id, "a");
  }
}

// The payload is the declared length of bytes after the header: what follows it is
// not read, and a length that cuts the document short leaves a document that does
// not parse.
TEST(DecodeBassState, ReadsTheDeclaredPayloadOnly) {
  PluginStateWire w;
  w.title = "Walking Line";
  w.notes = {note(0, 400, 40, "a")};
  auto trailing = state_blob(w);
  trailing.insert(trailing.end(), {'}', ']', 'x'});
  const auto decoded = decode_bass_state(trailing);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->title, "Walking Line");
  ASSERT_EQ(decoded->notes.size(), 1u);

  auto cut = state_blob(w);
  // One less in the length leaves the document's closing brace outside the payload. The brace is
  // still in the blob, so the refusal shows that the declared length decides what is parsed.
  cut[vst3::kPluginStateHeaderBytes - 4] -= 1;  // the length's low byte
  const auto refused = decode_bass_state(cut);
  ASSERT_FALSE(refused);
  // rfind with position 0 matches at the start of the text only, which makes this a prefix test.
  EXPECT_EQ(refused.error().rfind("plugin state codec error: ", 0), 0u) << refused.error();
}

// A non-finite level is spelled null, which the reader refuses: the restore fails
// with the reader's text and the processor keeps its level.
TEST_F(ProcessorFixture, ANullSynthLevelIsRefusedAndChangesNothing) {
  processor.apply_command(command::SetSynthLevel{0.4f});
  PluginStateWire w;
  w.synthLevel = 0.5f;
  // The writer replaces a non-finite level with a number, so the null has to be edited into the
  // text. 0.5 is used because it is spelled exactly, and the search is asserted first so that
  // replace gets a valid position.
  std::string json = write_plugin_state_json(w);
  const std::string written = "\"synthLevel\":0.5";
  ASSERT_NE(json.find(written), std::string::npos) << json;
  json.replace(json.find(written), written.size(), "\"synthLevel\":null");
  const auto blob = *vst3::frame_plugin_state(vst3::kBassTranscriptionStateMagic, 1, json);
  const auto restored = processor.restore_state(blob);
  ASSERT_FALSE(restored);
  EXPECT_NE(restored.error().find("null"), std::string::npos) << restored.error();
  EXPECT_EQ(processor.snapshot().synth_level, 0.4f);
}

// The cases depend on their order, because the session tempo carries over. A tempo of 330 is not
// taken and the session's 100 is used. A tempo of 20 is raised to 40, which stays in the session.
// The last import names no tempo and so runs at 40, not 100.
TEST_F(ProcessorFixture, HostStemImportSubmitsAFullTrackWithItsTempoInRange) {
  struct Case {
    std::optional<float> tempo;
    double used;
  };
  processor.apply_command(command::SetTempo{100.0f});
  for (const Case c : {Case{330.0f, 100.0}, Case{20.0f, 40.0}, Case{std::nullopt, 40.0}}) {
    const auto blob = *vst3::write_host_stem_import({"/tmp/hold-stem.wav", c.tempo, "Stem"});
    ASSERT_TRUE(processor.restore_state(blob));
    const EngineSnapshot s = processor.snapshot();
    EXPECT_EQ(s.busy, std::optional<std::string>("Transcribing full bass track…"));
    // Both counters are running totals, so a held job is in progress while held_running is one
    // ahead of held_finished. Waiting for them to meet again keeps the next case from seeing this
    // job.
    ASSERT_TRUE(eventually([&] { return fake.held_running == fake.held_finished + 1; }));
    EXPECT_EQ(fake.last_tempo.load(), c.used);
    processor.apply_command(command::CancelJob{});
    ASSERT_TRUE(eventually([&] { return fake.held_running == fake.held_finished; }));
  }
}

TEST(PreviewScore, ZeroLengthNotesPlayFiftyMillisecondsOrASixteenthBeat) {
  struct Case {
    double tempo;
    double length;
  };
  // Lengths are in beats, and the longer of the two minimums wins. At 120 a beat lasts 500 ms, so
  // 50 ms is 0.1 beats. At 30, 50 ms is only 0.025 beats and the sixteenth of a beat, 0.0625,
  // applies. At 600 the result is 0.25, which is what 50 ms gives at 300, the ceiling that host
  // tempo has too.
  for (const Case c : {Case{120.0, 0.1}, Case{30.0, 0.0625}, Case{600.0, 0.25}}) {
    const std::array notes{note(1000, 1000, 40, "a")};
    const PreviewScore score = build_preview_score(notes, c.tempo, 1, 0.0);
    ASSERT_EQ(score.notes.size(), 1u);
    EXPECT_NEAR(score.notes[0].end - score.notes[0].start, c.length, 1e-12) << c.tempo;
  }
}

TEST_F(ProcessorFixture, EveryPublishTakesTheNextGeneration) {
  processor.apply_command(command::ReplaceNotes{{note(0, 400, 40, "a")}});
  Block block(64);
  block.run(processor);
  // The block before this line made the player take the first score. Only the difference is
  // checked, so the number of earlier publishes does not matter.
  const auto first = processor.player().status().sequence_revision;
  processor.apply_command(command::SetTempo{90.0f});
  block.run(processor);
  EXPECT_EQ(processor.player().status().sequence_revision, first + 1);
}

TEST_F(ProcessorFixture, AudioThruOffIsSilentUnlessTheSynthAdds) {
  processor.apply_command(command::SetAudioThru{false});
  Block block(128);
  block.run(processor);
  EXPECT_EQ(block.out_left, std::vector<float>(128, 0.0f));
  processor.apply_command(command::SetPreviewSynth{true});
  // The synth adds the same signal to both sides. Input leaking through would make them differ,
  // because the right input is the negated left.
  block.in_events = {vst3::make_note_on(0, 0, 40, 0.8f)};
  block.run(processor);
  EXPECT_NE(block.out_left, std::vector<float>(128, 0.0f));
  EXPECT_EQ(block.out_left, block.out_right);
}

TEST_F(ProcessorFixture, AudioThruCopiesAndAMonoInputFeedsBothSides) {
  Block block(128);
  block.run(processor);
  EXPECT_EQ(block.out_left, block.in_left);
  EXPECT_EQ(block.out_right, block.in_right);
  // An empty right input is how a block states that its input is mono.
  block.in_right.clear();
  block.run(processor);
  EXPECT_EQ(block.out_right, block.in_left);
}

TEST_F(ProcessorFixture, RepeatedNoteOnReachesTheHostAsOffThenOn) {
  Block block(64);
  // Two events go in and three come out: on at 0, then at offset 10 an off for the sounding note
  // followed by the new on. The off has to come first, or it would end the note just started.
  block.in_events = {vst3::make_note_on(0, 0, 40, 0.8f), vst3::make_note_on(10, 0, 40, 0.5f)};
  const auto out = block.run(processor);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].note_on);
  EXPECT_FALSE(out[1].note_on);
  EXPECT_EQ(out[1].offset, 10);
  EXPECT_TRUE(out[2].note_on);
}

// Pitches 30 to 37 fill the eight voices in order. Pitch 50 then takes voice 0 and 51 voice 1,
// while voice 2 keeps pitch 32. The steals happen in separate blocks, so the position of the next
// steal must outlast a block.
TEST_F(ProcessorFixture, NinthVoiceStealsVoiceZeroThenVoiceOne) {
  processor.apply_command(command::SetPreviewSynth{true});
  Block block(32);
  for (std::uint8_t p = 30; p < 38; ++p)
    block.in_events.push_back(vst3::make_note_on(0, 0, p, 0.8f));
  block.run(processor);
  for (const std::uint8_t p : {50, 51}) {
    // Assigned, not appended, or the first eight notes would be sent again.
    block.in_events = {vst3::make_note_on(0, 0, p, 0.8f)};
    block.run(processor);
  }
  const auto& voices = processor.synth().voices();
  EXPECT_EQ(voices[0].pitch, 50);
  EXPECT_EQ(voices[1].pitch, 51);
  EXPECT_EQ(voices[2].pitch, 32);
}

TEST_F(ProcessorFixture, SynthLevelZeroStartsVoicesButAddsNothing) {
  processor.apply_command(command::SetAudioThru{false});
  processor.apply_command(command::SetPreviewSynth{true});
  processor.apply_command(command::SetSynthLevel{0.0f});
  Block block(128);
  block.in_events = {vst3::make_note_on(0, 0, 40, 0.8f)};
  block.run(processor);
  EXPECT_EQ(block.out_left, std::vector<float>(128, 0.0f));
  // The level scales what is heard and does not decide whether a voice starts.
  EXPECT_TRUE(processor.synth().voices()[0].active);
}

TEST_F(ProcessorFixture, SwitchingFromPreviewToCaptureReleasesHostNotesAtOffsetZero) {
  // The note lasts 2000 ms and a block of 256 frames at 48000 about 5 ms, so its own end is far
  // off and the note-off below can come only from the switch.
  processor.apply_command(command::ReplaceNotes{{note(0, 2000, 40, "a")}});
  Block block(256);
  block.transport.playing = true;
  block.transport.position_valid = true;
  const auto played = block.run(processor);
  ASSERT_EQ(played.size(), 1u);
  ASSERT_TRUE(played[0].note_on);
  processor.apply_command(command::ArmCapture{});
  block.transport.position += 0.01;
  const auto out = block.run(processor);
  ASSERT_GE(out.size(), 1u);
  // Checked as the first event, since a release after other events could reach the host late or
  // out of order.
  EXPECT_EQ(out[0], vst3::make_note_off(0, 0, 40));
  processor.apply_command(command::DiscardCapture{});
}

// Each field gets a value that cannot be used as it is: numerator 0 becomes 1, denominator 3
// becomes 4 and sample rate 1 gives way to the 48000 the processor was built with. Tempo 500 is
// cut to 300, a higher ceiling than the 240 of a stored session.
TEST_F(ProcessorFixture, TransportIsSanitisedBeforeUse) {
  Block block(64);
  block.transport.numerator = 0;
  block.transport.denominator = 3;
  block.transport.tempo = 500.0;
  block.transport.sample_rate = 1;
  block.run(processor);
  const EngineSnapshot s = processor.snapshot();
  EXPECT_EQ(s.host_numerator, 1);
  EXPECT_EQ(s.host_denominator, 4);
  EXPECT_EQ(s.host_tempo, 300.0);
  EXPECT_EQ(s.sample_rate, 48000u);
}

TEST_F(ProcessorFixture, BlocksAllocateNothing) {
  processor.apply_command(command::SetPreviewSynth{true});
  processor.apply_command(command::ReplaceNotes{{note(0, 300, 40, "a"), note(300, 600, 43, "b")}});
  Block block(512);
  block.transport.playing = true;
  block.transport.position_valid = true;
  block.run(processor);  // takes the published score
  processor.apply_command(command::SetTempo{100.0f});
  // A score the worker finished: the block takes it and hands the old one back.
  const std::array worker_notes{note(0, 500, 45, "c")};
  processor.worker().scores().publish(
      std::make_shared<const PreviewScore>(build_preview_score(worker_notes, 100.0, 99, 0.0)));
  std::size_t allocations = 0;
  {
    // Counting covers the blocks alone. The total is copied out before the scope ends, so whatever
    // the test macros allocate is not included.
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 8; ++i) {
      block.transport.position += 0.5;
      block.run(processor);
    }
    allocations = counter.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  // Revision 99 is the worker's score. Without this check the zero count could come from blocks
  // that never took a new score.
  EXPECT_EQ(processor.player().status().sequence_revision, 99u);
}

TEST_F(ProcessorFixture, UnchangedInputModeLeavesTheCounter) {
  const auto before = changes();
  processor.apply_command(command::SetInputMode{0});
  EXPECT_EQ(changes(), before);
  processor.apply_command(command::SetInputMode{1});
  EXPECT_GT(changes(), before);
  EXPECT_EQ(processor.snapshot().input_mode, BassInputMode::Midi);
}

TEST_F(ProcessorFixture, RetryResubmitsTheLastInputOfItsKind) {
  // A held track keeps each run busy until it is cancelled, so the busy text is
  // read while the retried job certainly runs.
  processor.submit_full_track("/tmp/hold-track.wav", 87.0f);
  ASSERT_TRUE(eventually([&] { return fake.held_running == 1; }));
  processor.apply_command(command::CancelJob{});
  settle();
  processor.apply_command(command::SetTempo{140.0f});
  processor.apply_command(command::RetryLastInput{});
  EXPECT_EQ(processor.snapshot().busy, std::optional<std::string>("Transcribing full bass track…"));
  ASSERT_TRUE(eventually([&] { return fake.held_running == 2; }));
  EXPECT_EQ(fake.file_calls, 2);
  // The retry uses the 87 stored with the input, not the 140 the session has by then.
  EXPECT_EQ(fake.last_tempo.load(), 87.0);
  processor.apply_command(command::CancelJob{});
  settle();

  processor.apply_command(command::ImportMidiFile{"/tmp/line.mid"});
  settle();
  processor.apply_command(command::RetryLastInput{});
  settle();
  EXPECT_EQ(fake.midi_file_calls, 2);
  // After the import, the last input is the MIDI file, so the retry must leave the count of audio
  // runs at 2.
  EXPECT_EQ(fake.file_calls, 2);
  EXPECT_EQ(processor.snapshot().title, "line.mid");
}

TEST_F(ProcessorFixture, ClearNotesAlsoClearsChordsAndOrigin) {
  PluginStateWire w;
  w.originBeats = 4.0;
  w.notes = {note(0, 400, 40, "a")};
  ChordRegion region;
  region.endMs = 1000;
  w.chords = {region};
  ASSERT_TRUE(processor.restore_state(state_blob(w)));
  processor.apply_command(command::ClearNotes{});
  const EngineSnapshot s = processor.snapshot();
  EXPECT_TRUE(s.notes.empty());
  EXPECT_TRUE(s.chords.empty());
  EXPECT_EQ(s.origin_beats, 0.0);
}

// Switches read back as exactly 0 or 1, whatever was written: 0.49 is off and 0.5 is on. The level
// is limited instead, so 1.7 reads 1. NaN fails every ordered comparison, so it needs a defined
// result, which is 0.
TEST_F(ProcessorFixture, ParameterWritesSwitchAtOneHalf) {
  struct Case {
    BassParameter id;
    double value;
    float read;
  };
  for (const Case c :
       {Case{BassParameter::MidiOut, 0.49, 0.0f}, Case{BassParameter::MidiOut, 0.5, 1.0f},
        Case{BassParameter::AudioThru, 0.49, 0.0f}, Case{BassParameter::PreviewSynth, 0.5, 1.0f},
        Case{BassParameter::InputMode, 0.5, 1.0f}, Case{BassParameter::SynthLevel, 1.7, 1.0f},
        Case{BassParameter::SynthLevel, NAN, 0.0f}}) {
    const auto id = static_cast<std::uint32_t>(c.id);
    processor.set_parameter(id, c.value);
    EXPECT_EQ(processor.parameter_value(id), c.read) << id << " " << c.value;
  }
  processor.set_parameter(1, 1.0);
  EXPECT_EQ(processor.parameter_value(1), 1.0f);
  processor.set_parameter(1, 0.0);
  EXPECT_EQ(processor.parameter_value(1), 0.0f);
}

// Hosts send a parameter's value again (automation read, a reopened editor): a
// second Capture = 1 during a take keeps the take and what it holds.
TEST_F(ProcessorFixture, CaptureSentAgainDuringATakeKeepsTheTake) {
  const auto capture = static_cast<std::uint32_t>(BassParameter::Capture);
  Block block(512);
  block.transport.playing = true;
  block.transport.position_valid = true;
  processor.set_parameter(capture, 1.0);
  for (int i = 0; i < 4; ++i) block.run(processor);
  processor.set_parameter(capture, 1.0);
  processor.set_parameter(capture, 0.75);
  for (int i = 0; i < 2; ++i) block.run(processor);
  const auto s = processor.snapshot();
  EXPECT_TRUE(s.capture_armed);
  // Six blocks of 512 make 3072 samples. A take restarted by the repeated writes would hold only
  // the last two blocks, 1024.
  EXPECT_EQ(s.captured_samples, 6u * 512);
  EXPECT_EQ(processor.parameter_value(capture), 1.0f);
}

// No block runs between the commands, so the queue fills to its 32 places and the extra command is
// dropped without an error.
TEST_F(ProcessorFixture, TheThirtyThirdAuditionIsDropped) {
  for (int i = 0; i < 33; ++i) processor.apply_command(command::AuditionNote{40, 0});
  EXPECT_EQ(processor.player().audition().queued(), 32u);
}

TEST_F(ProcessorFixture, IdleSnapshotAfterACancelledJobShowsNoBusyTextOrProgress) {
  processor.apply_command(command::TranscribeAudioFile{"/tmp/hold.wav"});
  ASSERT_TRUE(eventually([&] { return fake.held_running == 1; }));
  processor.apply_command(command::CancelJob{});
  // Read straight after the cancel, with no wait for the held step to return, so the texts must
  // not depend on the job having wound down.
  const EngineSnapshot s = processor.snapshot();
  EXPECT_FALSE(s.busy);
  EXPECT_FALSE(s.progress);
  ASSERT_TRUE(eventually([&] { return fake.held_finished == 1; }));
}

}  // namespace
}  // namespace grumbolt
