/*
 * Drives a PluginProcessor as a host and an editor would: audio and MIDI go through process_block,
 * values through set_parameter, commands through handle_command and saved bytes through
 * restore_state. The effects are read back from the output buffers, the emitted events and the
 * status. The conversions are replaced by instant ones, so no model is needed. Commands and blocks
 * share the transport, the playhead and the capture, so the order of calls within a test matters:
 * what a command does to sound or MIDI shows in the next block. Blocks run at 48 kHz and the tempo
 * is 120 BPM unless a stem brings its own.
 */
#include "dovrel/service/plugin_processor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "testing/allocation_counter.h"
#include "vst3/host_stem_import.h"

namespace dovrel {
namespace {

// Conversions that never touch a model or a file.
WorkerConversions quick() {
  // Each conversion succeeds with an empty project titled Quick. The lambdas hold their own copy
  // of make, so they stay valid after this function returns.
  WorkerConversions c;
  const auto make = [] { return std::expected<Project, std::string>(Project("Quick")); };
  c.captured_audio = [make](const AudioTake&, std::uint8_t, float, const pcm::CancelToken&,
                            vst3::JobProgress&) { return make(); };
  c.captured_midi = [make](const MidiTake&, std::uint8_t) { return make(); };
  c.audio_file = [make](const std::filesystem::path&, std::uint8_t, float, std::optional<float>,
                        const pcm::CancelToken&, vst3::JobProgress&) { return make(); };
  c.midi_file = [make](const std::filesystem::path&) { return make(); };
  return c;
}

vst3::HostMidiEvent note(bool on, std::uint8_t pitch) {
  vst3::HostMidiEvent e;
  e.note_on = on;
  e.pitch = pitch;
  // A note-off carries velocity 0.
  e.velocity = on ? 0.8f : 0.0f;
  return e;
}

// The block length is the shorter of the two outputs, so the longer one keeps its old values from
// sample 32 on. The 9.0 marks samples that were not written. An empty second input means mono, and
// the first is then sent to both sides.
TEST(PluginProcessor, BlockLengthsAndThru) {
  PluginProcessor p(48000, quick());
  std::vector<float> in(64, 0.5f), left(64, 9.0f), right(32, 9.0f);
  std::array<vst3::HostMidiEvent, 256> out{};
  EXPECT_EQ(p.process_block(in, {}, std::span(left).first(0), right, {}, {}, out), 0u);
  EXPECT_EQ(right[0], 9.0f);  // a zero-length block touches nothing
  p.process_block(in, {}, left, right, {}, {}, out);  // mono input, thru on
  EXPECT_EQ(right[31], 0.5f);
  EXPECT_EQ(left[31], 0.5f);
  EXPECT_EQ(left[32], 9.0f);  // only the shorter length is processed
}

// Without a score the played note goes to the synth and to MIDI out. Once a score arrives the echo
// ends, and a note-off for 64 must come before anything else, or the receiver would be left with a
// hanging note.
TEST(PluginProcessor, MidiIsEchoedOnlyWithoutAScore) {
  PluginProcessor p(48000, quick());
  // Without the synth switched on, the output check below would have nothing to hear.
  p.set_parameter(3, 1.0);  // synth on
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  std::array<vst3::HostMidiEvent, 256> out{};
  const vst3::HostMidiEvent on[] = {note(true, 64)};
  EXPECT_EQ(p.process_block({}, {}, left, right, on, {}, out), 1u);
  EXPECT_TRUE(out[0].note_on);
  EXPECT_NE(right[200], 0.0f);  // heard through the synth

  Project scored("Scored");
  scored.push_note({0, 0, 960, 60, 90, Hand::Right, std::nullopt});
  p.handle_command(command::ReplaceProject{scored});
  std::fill(left.begin(), left.end(), 0.0f);
  // The same note-on is sent again, which shows that it is no longer echoed; further events may
  // belong to the score.
  const std::size_t n = p.process_block({}, {}, left, right, on, {}, out);
  ASSERT_GE(n, 1u);
  EXPECT_FALSE(out[0].note_on);  // the echoed note released first
  EXPECT_EQ(out[0].pitch, 64);
  for (std::size_t i = 1; i < n; ++i) EXPECT_NE(out[i].pitch, 64);  // no longer echoed
}

// The change counter moves only when a stored value changes, so resending the current one does not
// mark the state as changed. Parameter 0 has two positions: 0.2 lands on 0 and 0.7 on 1. Level and
// sensitivity are clamped, the latter to 0.1 to 0.95.
TEST(PluginProcessor, ParametersAndCommands) {
  PluginProcessor p(48000, quick());
  const std::uint64_t before = p.change_counter();
  p.set_parameter(0, 0.2);  // already Audio
  EXPECT_EQ(p.change_counter(), before);
  // NaN fails every ordered comparison, so a plain clamp could let it through; it has to be turned
  // into 0 explicitly.
  p.set_parameter(0, NAN);  // counts 0: still Audio
  EXPECT_EQ(p.change_counter(), before);
  p.set_parameter(0, 0.7);
  EXPECT_EQ(p.get_parameter(0), 1.0);
  EXPECT_GT(p.change_counter(), before);
  p.set_parameter(5, 3.0);
  EXPECT_EQ(p.get_parameter(5), 1.0);
  for (auto [given, stored] : {std::pair{0.01f, 0.1f}, {2.0f, 0.95f}}) {
    p.handle_command(command::SetSensitivity{given});
    EXPECT_FLOAT_EQ(p.status(0).sensitivity, stored);
  }
}

// Saves from one processor and restores into another with its own defaults, so each value found
// there came from the bytes. A refused state must leave the processor as it was, which the
// unchanged generation shows.
TEST(PluginProcessor, SaveRestoreAndRefusals) {
  PluginProcessor p(48000, quick());
  Project scored("Saved Piece");
  scored.push_note({0, 0, 960, 60, 90, Hand::Right, std::nullopt});
  p.handle_command(command::ReplaceProject{scored});
  p.handle_command(command::SetSynthLevel{0.25f});
  p.handle_command(command::SetMidiOut{false});
  const std::vector<std::uint8_t> saved = p.serialize_state();

  PluginProcessor q(48000, quick());
  ASSERT_TRUE(q.restore_state(saved));
  EXPECT_EQ(q.project().title, "Saved Piece");
  EXPECT_EQ(q.project().notes.size(), 1u);
  // Parameter 2 is the MIDI output that SetMidiOut switched off, and parameter 5 the synth level.
  EXPECT_EQ(q.get_parameter(2), 0.0);
  EXPECT_FLOAT_EQ(q.get_parameter(5), 0.25f);
  EXPECT_EQ(q.status(0).status_text, "Restored Saved Piece (1 notes)");

  // Restoring the state of a processor without a project has to replace the earlier message as
  // well, not keep the Restored text.
  PluginProcessor empty_saved(48000, quick());
  const auto empty_bytes = empty_saved.serialize_state();
  ASSERT_TRUE(q.restore_state(empty_bytes));
  EXPECT_EQ(q.status(0).status_text, kReadyText);

  // A crafted project with a note off the keyboard is refused and nothing changes.
  PluginStateWire crafted;
  // The fields are id, start, end, pitch and velocity. Pitch 5 lies below 21, the lowest piano
  // key. Encoding accepts it, so the check has to happen on restoring. The next id is set above
  // the used one, so the pitch is what is wrong here.
  crafted.project.notes.push_back({1, 0, 960, 5, 90, Hand::Left, std::nullopt});
  crafted.project.next_id = 2;
  const auto bad =
      encode_plugin_state(vst3::kKeyboardTranscriptionStateMagic, kDovrelStateVersion, crafted);
  ASSERT_TRUE(bad);
  const std::uint64_t generation = q.generation();
  const auto refused = q.restore_state(*bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The project contains an invalid piano note.");
  EXPECT_EQ(q.generation(), generation);
  // So is a velocity the byte holds but MIDI does not (the export failed on it).
  crafted.project.notes[0] = {1, 0, 960, 60, 200, Hand::Left, std::nullopt};
  const auto loud =
      encode_plugin_state(vst3::kKeyboardTranscriptionStateMagic, kDovrelStateVersion, crafted);
  ASSERT_TRUE(loud);
  EXPECT_EQ(q.restore_state(*loud).error(), "The project contains an invalid piano note.");
  EXPECT_EQ(q.generation(), generation);
  // Two bytes are too short to hold a framed state; the answer is an error, not a read past the
  // end.
  EXPECT_FALSE(q.restore_state(std::vector<std::uint8_t>{1, 2}));
}

// The bytes of a stem import go through restore_state like a saved state and are told apart there.
// Both limits are inclusive: 20 and 320 are taken, 19.5 and 400 leave the 120 in place. An
// unusable tempo does not reject the stem, so has_source is true in each case.
TEST(PluginProcessor, StemImportTempo) {
  // A stem tempo within 20..320 becomes the transport's; any other keeps it.
  struct Case {
    std::optional<float> tempo;
    double expected;
  };
  for (const Case& c : {Case{std::nullopt, 120.0}, Case{20.0f, 20.0}, Case{320.0f, 320.0},
                        Case{400.0f, 120.0}, Case{19.5f, 120.0}}) {
    PluginProcessor p(48000, quick());
    vst3::HostStemImport stem;
    stem.audio_path = "/stems/piano.wav";
    stem.tempo_bpm = c.tempo;
    auto bytes = vst3::write_host_stem_import(stem);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(p.restore_state(*bytes));
    EXPECT_EQ(p.transport().tempo, c.expected) << c.tempo.value_or(0);
    EXPECT_TRUE(p.status(0).has_source);
  }
}

// A second of the preview playing one 220 Hz note with the processor's current patch:
// harmonics 2..5 against the fundamental, over 22 periods after the attack.
std::array<float, 4> preview_profile(PluginProcessor& p) {
  Project scored("Scored");
  scored.push_note({0, 0, 1920, 57, 100, Hand::Right, std::nullopt});
  p.handle_command(command::ReplaceProject{scored});
  p.handle_command(command::TogglePlayback{});
  std::vector<float> heard;
  std::vector<float> left(480), right(480);
  std::array<vst3::HostMidiEvent, 256> out{};
  // 15 blocks of 480 frames are 7200 samples, or 0.15 s, well within the note, which lasts 1920
  // ticks.
  for (int block = 0; block < 15; ++block) {
    p.process_block({}, {}, left, right, {}, {}, out);
    heard.insert(heard.end(), left.begin(), left.end());
  }
  p.handle_command(command::StopPlayback{});
  // Dropping the first 2400 samples leaves 4800, or 0.1 s, which holds exactly 22 periods of 220
  // Hz. The harmonics then fit whole periods too, and do not leak into one another's magnitudes.
  const std::vector<float> window(heard.begin() + 2400, heard.end());
  // A single-frequency Fourier sum. The hypotenuse of both parts ignores the phase, so it does not
  // matter where in a period the window begins.
  const auto magnitude = [&](float hz) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
      const double w = 2.0 * 3.141592653589793 * hz * static_cast<double>(i) / 48000.0;
      re += window[i] * std::cos(w);
      im -= window[i] * std::sin(w);
    }
    return std::hypot(re, im);
  };
  std::array<float, 4> profile{};
  // Dividing by the fundamental removes the overall loudness, so two profiles differ only in tone
  // colour.
  const double fundamental = magnitude(220.0f);
  for (std::size_t h = 0; h < profile.size(); ++h)
    profile[h] = static_cast<float>(magnitude(220.0f * static_cast<float>(h + 2)) / fundamental);
  return profile;
}

float largest_difference(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  float d = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The patch is judged by ear, so to speak: the harmonic profiles of the two patches must differ by
// more than 0.05, and the restored one must match within 0.0001. The status alone would not show
// that the synth took the patch over.
TEST(PluginProcessor, ThePreviewSoundsTheChosenPatchAndTheStateKeepsIt) {
  PluginProcessor acoustic(48000, quick());
  const std::array<float, 4> heard_acoustic = preview_profile(acoustic);
  EXPECT_EQ(acoustic.status(0).preview_patch, PreviewPatch::Acoustic);

  PluginProcessor electric(48000, quick());
  const std::uint64_t before = electric.change_counter();
  // Sent before the preview starts, so the whole measured note sounds with the new patch. A change
  // of patch also has to raise the change counter, since it belongs to the saved state.
  electric.handle_command(command::SetPreviewPatch{1});
  EXPECT_GT(electric.change_counter(), before);
  EXPECT_EQ(electric.status(0).preview_patch, PreviewPatch::Electric);
  const std::array<float, 4> heard_electric = preview_profile(electric);
  EXPECT_GT(largest_difference(heard_acoustic, heard_electric), 0.05f);

  // Saved and restored, the patch is back and sounds the same.
  const std::vector<std::uint8_t> saved = electric.serialize_state();
  PluginProcessor reopened(48000, quick());
  ASSERT_TRUE(reopened.restore_state(saved));
  EXPECT_EQ(reopened.status(0).preview_patch, PreviewPatch::Electric);
  EXPECT_LT(largest_difference(preview_profile(reopened), heard_electric), 1e-4f);

  // A state saved before the patch existed restores the acoustic one.
  std::string json(saved.begin() + 10, saved.end());
  const std::string key = R"(,"previewPatch":1)";
  // Guards the erase below: if the field were written differently, find would return npos and the
  // erase would throw.
  ASSERT_NE(json.find(key), std::string::npos);
  json.erase(json.find(key), key.size());
  // The shortened text needs a new frame, because the old header was made for the longer one.
  const auto older =
      vst3::frame_plugin_state(vst3::kKeyboardTranscriptionStateMagic, kDovrelStateVersion, json);
  ASSERT_TRUE(older);
  // This processor still has the electric patch, so the check proves that a state without the
  // field resets it rather than leaving it alone.
  ASSERT_TRUE(reopened.restore_state(*older));
  EXPECT_EQ(reopened.status(0).preview_patch, PreviewPatch::Acoustic);

  electric.handle_command(command::SetPreviewPatch{200});  // no patch: the acoustic one
  EXPECT_EQ(electric.status(0).preview_patch, PreviewPatch::Acoustic);
}

// Follows one playhead through three owners: a pending seek, the processor's own playback and the
// host. The steps build on each other, so their order matters.
TEST(PluginProcessor, PlaybackCommandsAndThePendingPlayhead) {
  PluginProcessor p(48000, quick());
  const double ppq = p.project().clock.ppq();
  Project scored("Scored");
  scored.push_note({0, 0, static_cast<std::uint64_t>(8 * ppq), 60, 90, Hand::Right, std::nullopt});
  p.handle_command(command::ReplaceProject{scored});
  std::vector<float> left(256), right(256);
  std::array<vst3::HostMidiEvent, 256> out{};
  vst3::TransportSnapshot stopped;
  // Only a valid position can be compared with the last one. The first block gives position 0 as
  // the starting point from which a later jump is noticed.
  stopped.position_valid = true;
  p.process_block({}, {}, left, right, {}, stopped, out);
  EXPECT_EQ(p.status(0).playhead_ticks, 0u);  // nothing pending yet

  p.handle_command(command::Seek{static_cast<std::uint64_t>(2.5 * ppq)});
  EXPECT_EQ(p.status(0).playhead_ticks, static_cast<std::uint64_t>(2.5 * ppq));
  p.handle_command(command::TogglePlayback{});  // the own playback starts from there
  // No block has run since the start, so the playhead still stands at the seek target.
  ProcessorStatus s = p.status(0);
  EXPECT_TRUE(s.preview_playing);
  EXPECT_EQ(s.playhead_ticks, static_cast<std::uint64_t>(2.5 * ppq));
  p.handle_command(command::TogglePlayback{});
  EXPECT_FALSE(p.status(0).preview_playing);

  // A host jump while stopped is a pending seek, measured from the score's start.
  stopped.position = 4.0;
  p.process_block({}, {}, left, right, {}, stopped, out);
  EXPECT_EQ(p.status(0).playhead_ticks, static_cast<std::uint64_t>(4 * ppq));
  stopped.position = 4.00005;  // within the jitter a stopped host may show
  p.process_block({}, {}, left, right, {}, stopped, out);
  EXPECT_EQ(p.status(0).playhead_ticks, static_cast<std::uint64_t>(4 * ppq));
  vst3::TransportSnapshot playing = stopped;
  playing.playing = true;
  p.process_block({}, {}, left, right, {}, playing, out);
  EXPECT_EQ(p.status(0).playhead_ticks, 0u);  // the host's playback took over

  // While the host plays, the own playback cannot be started, only stopped.
  p.handle_command(command::TogglePlayback{});
  EXPECT_FALSE(p.status(0).preview_playing);
  // One block with the host stopped is needed before the processor knows it may start its own
  // playback again.
  p.process_block({}, {}, left, right, {}, stopped, out);
  p.handle_command(command::TogglePlayback{});
  EXPECT_TRUE(p.status(0).preview_playing);
  p.handle_command(command::StopPlayback{});
  EXPECT_FALSE(p.status(0).preview_playing);
}

// The editor's playhead follows the preview block by block while the host is stopped,
// and stands where the preview stopped. Blocks of 4800 frames at 48 kHz and 120 BPM
// are 0.2 beats; the score is 8 beats long, so the preview loops at beat 8.
TEST(PluginProcessor, ThePlayheadFollowsThePreviewBlockByBlock) {
  enum class Then { Nothing, Pause, StopPlayback, StopToStart, PauseAndResume, SeekPlayPause };
  struct Case {
    const char* name;
    std::optional<double> seek;  // beats, before the preview starts
    int blocks;
    Then then;
    double beats;  // where the playhead must stand
  };
  const Case cases[] = {
      {"from the start: the last block's start", std::nullopt, 5, Then::Nothing, 0.8},
      {"from a seek", 2.0, 5, Then::Nothing, 2.8},
      {"past the loop point: back near the start", 7.7, 3, Then::Nothing, 0.1},
      {"paused: where it stopped", std::nullopt, 5, Then::Pause, 1.0},
      {"stopped: where it stopped", 2.0, 5, Then::StopPlayback, 3.0},
      {"stopped and sent to the start", 2.0, 5, Then::StopToStart, 0.0},
      {"paused, then resumed for one block", std::nullopt, 5, Then::PauseAndResume, 1.0},
      {"sent to beat 6 while playing, one block, paused", std::nullopt, 5, Then::SeekPlayPause,
       6.2},
  };
  // 4800 frames at 48 kHz are 0.1 s, which is the 0.2 beats per block that the expected positions
  // are built on.
  std::vector<float> left(4800), right(4800);
  std::array<vst3::HostMidiEvent, 256> out{};
  // The position is not marked valid, so the host's snapshot cannot act as a seek and disturb the
  // preview.
  const vst3::TransportSnapshot stopped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginProcessor p(48000, quick());
    const double ppq = p.project().clock.ppq();
    Project scored("Scored");
    scored.push_note(
        {0, 0, static_cast<std::uint64_t>(8 * ppq), 60, 90, Hand::Right, std::nullopt});
    p.handle_command(command::ReplaceProject{scored});
    if (c.seek) p.handle_command(command::Seek{static_cast<std::uint64_t>(*c.seek * ppq)});
    p.handle_command(command::TogglePlayback{});
    const double start = c.seek.value_or(0.0);
    std::optional<std::uint64_t> last;
    for (int i = 0; i < c.blocks; ++i) {
      p.process_block({}, {}, left, right, {}, stopped, out);
      const ProcessorStatus s = p.status(0);
      ASSERT_TRUE(s.preview_playing);
      // While playing, the status gives the start of the last block: five blocks from 0 give 4 *
      // 0.2 = 0.8. From 7.7 the third block starts at 8.1, which wraps to 0.1, so the rising order
      // is only checked for blocks that end by beat 8.
      if (start + 0.2 * (i + 1) <= 8.0) {  // before the loop point it only moves on
        if (last) {
          EXPECT_GT(s.playhead_ticks, *last) << "block " << i;
        }
        last = s.playhead_ticks;
      }
    }
    switch (c.then) {
      case Then::Nothing:
        break;
      case Then::Pause:
        // The same command that starts the preview pauses it. The playhead then shows the end of
        // what was played, 5 * 0.2 = 1.0, not the last block's start.
        p.handle_command(command::TogglePlayback{});
        break;
      case Then::StopPlayback:
        p.handle_command(command::StopPlayback{});
        break;
      case Then::StopToStart:
        p.handle_command(command::StopPlayback{});
        // The seek has to follow the stop, since stopping by itself leaves the playhead where the
        // sound ended.
        p.handle_command(command::Seek{0});
        break;
      case Then::PauseAndResume:
        p.handle_command(command::TogglePlayback{});
        p.handle_command(command::TogglePlayback{});
        // Resuming starts at 1.0, and after one block the status gives that block's start, so the
        // expected value is 1.0 and not 1.2.
        p.process_block({}, {}, left, right, {}, stopped, out);
        break;
      case Then::SeekPlayPause:
        // A seek during playback moves the preview itself: one block from beat 6 and a pause end
        // at 6.2.
        p.handle_command(command::Seek{static_cast<std::uint64_t>(6 * ppq)});
        p.process_block({}, {}, left, right, {}, stopped, out);
        p.handle_command(command::TogglePlayback{});
        break;
    }
    // Stopped, blocks keep coming: the playhead stays.
    if (c.then != Then::Nothing && c.then != Then::PauseAndResume)
      for (int i = 0; i < 3; ++i) p.process_block({}, {}, left, right, {}, stopped, out);
    const ProcessorStatus s = p.status(0);
    // The tolerance of one tick allows for rounding between frames and ticks.
    EXPECT_NEAR(static_cast<double>(s.playhead_ticks), c.beats * ppq, 1.0);
  }

  // While the host plays, the playhead is the host's, as before: the status says none.
  PluginProcessor p(48000, quick());
  const double ppq = p.project().clock.ppq();
  Project scored("Scored");
  scored.push_note({0, 0, static_cast<std::uint64_t>(8 * ppq), 60, 90, Hand::Right, std::nullopt});
  p.handle_command(command::ReplaceProject{scored});
  vst3::TransportSnapshot playing;
  playing.playing = true;
  playing.position_valid = true;
  playing.position = 3.0;
  // The host stands at beat 3, yet the status keeps reporting 0, since its playhead covers the
  // processor's own playback and pending seeks.
  for (int i = 0; i < 3; ++i) p.process_block({}, {}, left, right, {}, playing, out);
  EXPECT_EQ(p.status(0).playhead_ticks, 0u);
}

// Starting a capture in the middle of a sounding score note must not leave that note hanging. The
// order in the output matters as much as the content: the release of 60 comes before the new 72.
TEST(PluginProcessor, ACaptureReleasesTheScoresSoundingNotesFirst) {
  PluginProcessor p(48000, quick());
  const double ppq = p.project().clock.ppq();
  Project scored("Scored");
  scored.push_note({0, 0, static_cast<std::uint64_t>(8 * ppq), 60, 90, Hand::Right, std::nullopt});
  p.handle_command(command::ReplaceProject{scored});
  p.handle_command(command::TogglePlayback{});
  std::vector<float> left(256), right(256);
  std::array<vst3::HostMidiEvent, 256> out{};
  vst3::TransportSnapshot stopped;
  // The first block of the preview emits the score's note-on, so there is something to release.
  std::size_t n = p.process_block({}, {}, left, right, {}, stopped, out);
  ASSERT_EQ(n, 1u);
  EXPECT_TRUE(out[0].note_on);
  EXPECT_EQ(out[0].pitch, 60);

  // Capturing switches to thru: the score's note and MIDI out's copy end before
  // the played note passes.
  p.handle_command(command::StartCapture{});
  const vst3::HostMidiEvent played[] = {note(true, 72)};
  // Exactly two events: the score does not sound on while capturing, so nothing else may follow.
  n = p.process_block({}, {}, left, right, played, stopped, out);
  ASSERT_EQ(n, 2u);
  EXPECT_FALSE(out[0].note_on);
  EXPECT_EQ(out[0].pitch, 60);
  EXPECT_TRUE(out[1].note_on);
  EXPECT_EQ(out[1].pitch, 72);
}

// Hosts send a parameter's value again (automation read, a reopened editor): a
// second Capture = 1 during a take keeps the take and what it holds.
TEST(PluginProcessor, CaptureSentAgainDuringATakeKeepsTheTake) {
  PluginProcessor p(48000, quick());
  std::vector<float> in(512, 0.1f), left(512), right(512);
  std::array<vst3::HostMidiEvent, 256> out{};
  vst3::TransportSnapshot playing;
  playing.playing = true;
  playing.position_valid = true;
  p.set_parameter(1, 1.0);
  // The shared marker of when the take began; if it changed, the take would have been started
  // anew.
  const std::uint64_t take = p.worker().shared().take_started.load();
  for (int block = 0; block < 4; ++block) p.process_block(in, in, left, right, {}, playing, out);
  p.set_parameter(1, 1.0);
  // 0.75 also counts as on, so it is another repeat rather than a new value. The parameter still
  // reads 1.0 afterwards.
  p.set_parameter(1, 0.75);
  for (int block = 0; block < 2; ++block) p.process_block(in, in, left, right, {}, playing, out);
  const ProcessorStatus status = p.status(p.generation());
  EXPECT_TRUE(status.capturing);
  // Four blocks before the repeats and two after, 512 frames each: a restarted take would hold
  // just the last two.
  EXPECT_EQ(status.captured_frames, 6u * 512);
  EXPECT_EQ(p.worker().shared().take_started.load(), take);
  EXPECT_EQ(p.get_parameter(1), 1.0);
}

// A take in which the transcription found nothing says so in the notice the editor
// shows; the next take with notes clears it.
TEST(PluginProcessor, ATakeWithoutNotesSaysSoInTheNotice) {
  WorkerConversions c = quick();
  // Declared before the processor, so it outlives it; the conversion reads it by reference. It is
  // written before a take starts, and the wait below ends only when that take's result has
  // arrived, so a write does not meet a running conversion.
  bool with_notes = false;
  c.captured_audio = [&](const AudioTake&, std::uint8_t, float, const pcm::CancelToken&,
                         vst3::JobProgress&) {
    Project p("Take");
    if (with_notes) p.push_note({0, 0, 480, 60, 90, Hand::Right, std::nullopt});
    return std::expected<Project, std::string>(std::move(p));
  };
  PluginProcessor p(48000, std::move(c));
  std::vector<float> in(512, 0.1f), left(512), right(512);
  std::array<vst3::HostMidiEvent, 256> out{};
  vst3::TransportSnapshot playing;
  playing.playing = true;
  playing.position_valid = true;
  // The take without notes comes first, so the second pass checks that an existing notice is
  // cleared and not merely that none appears.
  for (const bool notes : {false, true}) {
    with_notes = notes;
    p.set_parameter(1, 1.0);
    for (int block = 0; block < 4; ++block) p.process_block(in, in, left, right, {}, playing, out);
    // Read before the capture ends. Read later, it could already include the new result, and the
    // loop would wait for a change that had happened.
    const std::uint64_t before = p.generation();
    p.set_parameter(1, 0.0);
    // Finished work is taken over by poll_worker, so waiting without calling it would not move the
    // generation. 2500 rounds of 2 ms allow at least five seconds before the test fails.
    for (int i = 0; i < 2500 && p.generation() == before; ++i) {
      p.poll_worker();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(p.generation(), before);
    const ProcessorStatus s = p.status(0);
    if (notes) {
      EXPECT_FALSE(s.notice.has_value());
    } else {
      EXPECT_EQ(s.notice, std::optional<std::string>("No clear keyboard notes were found."));
    }
  }
}

// 24 voices sounding, 256 incoming events, a newly published preview adopted and
// a capture running: the block path allocates nothing.
TEST(PluginProcessor, TheBlockPathAllocatesNothing) {
  PluginProcessor p(48000, quick());
  p.set_parameter(3, 1.0);
  std::vector<float> in(512, 0.1f), left(512), right(512);
  std::array<vst3::HostMidiEvent, 256> out{};
  std::vector<vst3::HostMidiEvent> events;
  // Events come in pairs, a note-on and then a note-off for the same pitch: i / 2 % 60 runs from 0
  // to 59 and wraps, so the pitches lie between 30 and 89. The 256 events equal the room in the
  // output array.
  for (int i = 0; i < 256; ++i) events.push_back(note(i % 2 == 0, static_cast<std::uint8_t>(30 + i / 2 % 60)));
  // A first block outside the count. It runs before the capture starts, so its frames are not
  // among those checked below.
  p.process_block(in, in, left, right, events, {}, out);
  Project scored("Scored");
  for (int i = 0; i < 24; ++i) {
    scored.push_note({0, 0, 3840, static_cast<std::uint8_t>(40 + i), 90, Hand::Right, std::nullopt});
  }
  // This local pointer keeps the sequence alive past the counted part, so giving up another
  // reference to it there cannot free it.
  auto sequence = std::make_shared<const vst3::PreviewSequence>(scored.preview_sequence(99, 0.0));
  p.worker().shared().preview.publish(sequence);
  p.handle_command(command::StartCapture{});
  vst3::TransportSnapshot playing;
  playing.playing = true;
  playing.position_valid = true;
  {
    // The counter lives only for the block loop, so what the status calls allocate is not counted.
    testing_support::AllocationCounter counter;
    for (int block = 0; block < 8; ++block) p.process_block(in, in, left, right, events, playing, out);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
  }
  const ProcessorStatus status = p.status(p.generation());
  EXPECT_TRUE(status.capturing);
  // The 8 counted blocks of 512 frames were really captured, so the zero counts do not come from a
  // path that did nothing.
  EXPECT_EQ(status.captured_frames, 8u * 512);
  EXPECT_GT(status.captured_note_ons, 0u);
  EXPECT_FALSE(status.has_project);
  // Aborting drops the take, which leaves no capture running when the processor is destroyed.
  p.handle_command(command::AbortCapture{});
  EXPECT_FALSE(p.status(0).capturing);
}

}  // namespace
}  // namespace dovrel
