// The engine record, its host parameters and the block road. The engine runs its
// two threads in every test, so these suites run under the thread sanitizer too.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixture.h"
#include "testing/allocation_counter.h"

namespace brisquel {
namespace {

using testing::Block;
using testing::score_of;
using testing::wait_until;

TEST(ThreadedMelodyEngine, SampleRateIsClampedAtCreationAndLater) {
  const struct {
    // Rates are kept within 8000 to 384000, so even a host that reports 0 leaves a usable rate.
    std::uint32_t given, kept;
  } cases[] = {{0, 8000}, {7999, 8000}, {8000, 8000}, {48000, 48000}, {500000, 384000}};
  for (const auto& c : cases) {
    MelodyEngine e(c.given);
    EXPECT_EQ(e.sample_rate(), c.kept) << c.given;
    // The transport holds its own copy of the rate, and the two must agree after creation and
    // after a later change.
    EXPECT_EQ(e.transport().sample_rate, c.kept) << c.given;
  }
  MelodyEngine e(48000);
  e.set_sample_rate(1);
  EXPECT_EQ(e.sample_rate(), 8000u);
  EXPECT_EQ(e.transport().sample_rate, 8000u);
}

TEST(ThreadedMelodyEngine, FreshParametersAndWriteRules) {
  MelodyEngine e(48000);
  // Indexed by parameter id. Ids 0 to 4 act as switches, and 5 is the synth level.
  const float fresh[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.78f};
  for (std::uint16_t id = 0; id < 6; ++id) EXPECT_FLOAT_EQ(e.get_parameter(id), fresh[id]) << id;
  // An id outside the table reads as parameter 0.
  EXPECT_EQ(e.get_parameter(9), e.get_parameter(0));
  EXPECT_EQ(e.title(), "Melody Session");
  EXPECT_EQ(e.status(), "Ready · Single Audio or Single-Track MIDI");

  // A NaN compares false with both bounds and would slip through a plain clamp, so it has to be
  // turned into 0 explicitly.
  e.set_parameter(5, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(e.synth_level(), 0.0f);
  e.set_parameter(5, 2.0f);
  EXPECT_EQ(e.synth_level(), 1.0f);
  // Switches flip at 0.5 and read back as exactly 0 or 1, whatever value was written.
  e.set_parameter(2, 0.49f);
  EXPECT_EQ(e.get_parameter(2), 0.0f);
  e.set_parameter(2, 0.5f);
  EXPECT_EQ(e.get_parameter(2), 1.0f);
}

TEST(ThreadedMelodyEngine, UnchangedInputModeBumpsNothing) {
  MelodyEngine e(48000);
  auto revision = e.settings_revision_handle();
  const std::uint64_t before = revision->load();
  e.set_parameter(0, 1.0f);
  EXPECT_EQ(e.input_mode(), InputMode::MidiInput);
  EXPECT_EQ(revision->load(), before + 1);
  // Writing the mode already in force must leave the revision alone, so that watchers of the
  // counter see no change.
  e.set_parameter(0, 1.0f);
  EXPECT_EQ(revision->load(), before + 1);
}

TEST(ThreadedMelodyEngine, RevisionsSkipZeroWhenTheyWrap) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The largest value plus one wraps to 0, which is skipped, so the next revision is 1.
  EXPECT_EQ(next_revision(kMax), 1u);
  EXPECT_EQ(next_revision(1), 2u);
  std::atomic<std::uint64_t> counter{kMax};
  EXPECT_EQ(increment_revision(counter), 1u);
  EXPECT_EQ(counter.load(), 1u);
}

TEST(ThreadedMelodyEngine, PublishWithoutScoreGivesEmptyContentAndANewGeneration) {
  MelodyEngine e(48000);
  const std::uint64_t g = e.player_generation();
  // Publishing without a score still swaps in content, with no notes and the tempo of 120, and
  // each publish takes a new generation even when nothing changed.
  e.publish_score();
  ASSERT_NE(e.player_content(), nullptr);
  EXPECT_TRUE(e.player_content()->notes.empty());
  EXPECT_EQ(e.player_content()->tempo, 120.0);
  EXPECT_EQ(e.player_content()->revision, g + 1);
  e.publish_score();
  EXPECT_EQ(e.player_content()->revision, g + 2);
}

TEST(ThreadedMelodyEngine, CaptureParameterArmsOnceAndStops) {
  MelodyEngine e(48000);
  e.set_parameter(1, 1.0f);
  EXPECT_EQ(e.get_parameter(1), 1.0f);
  const std::uint64_t started = e.worker().shared().captures_started.load();
  // A host may repeat a parameter value. The second 1.0 must not begin a new capture, which would
  // throw away the take in progress.
  e.set_parameter(1, 1.0f);
  EXPECT_EQ(e.worker().shared().captures_started.load(), started);
  e.set_parameter(1, 0.0f);
  EXPECT_EQ(e.get_parameter(1), 0.0f);
  ASSERT_TRUE(wait_until([&] { return !e.worker().busy(); }));
}

// A voice that sounds a constant 1.0 on both channels while a note is held.
class LoudVoices final : public PreviewVoices {
 public:
  // The counter is shared because the engine takes ownership of the voices, and the test still has
  // to read the resets.
  explicit LoudVoices(std::shared_ptr<std::atomic<int>> resets) : resets_(std::move(resets)) {}
  std::string select_preset(std::string_view id, std::uint32_t) override { return std::string(id); }
  void set_sample_rate(std::uint32_t) override {}
  void note_on(std::uint8_t, float) noexcept override { ++held_; }
  // An extra off must not take the count below zero, or idle() would stay false after the next
  // note ended.
  void note_off(std::uint8_t) noexcept override {
    if (held_ > 0) --held_;
  }
  // The level does not depend on held_; idle() is what reports that no note is down.
  void render(std::span<float> l, std::span<float> r) noexcept override {
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
  }
  void reset() noexcept override {
    held_ = 0;
    resets_->fetch_add(1);
  }
  bool idle() const noexcept override { return held_ == 0; }

 private:
  std::shared_ptr<std::atomic<int>> resets_;
  int held_ = 0;
};

vst3::HostMidiEvent on(std::uint8_t pitch, std::int32_t offset = 0) {
  return vst3::make_note_on(offset, 0, pitch, 0.8f);
}

TEST(ThreadedBlockRoad, EmptyOutputDoesNothing) {
  MelodyEngine e(48000);
  Block b(0);
  b.transport.tempo = 90.0;
  b.midi_in = {on(60)};
  EXPECT_EQ(b.run(e), 0u);
  // The block had no frames, so its tempo of 90 is not taken over and the starting 120 stays.
  EXPECT_EQ(e.transport().tempo, 120.0);
}

TEST(ThreadedBlockRoad, AudioThruCases) {
  struct Case {
    const char* name;
    bool thru;
    bool left, right;
    std::size_t in_frames;
    float expect_left, expect_right;
  };
  // An input shorter than the output is dropped whole: 32 frames for a block of 64 give silence,
  // not half a block of sound. A missing right side is fed from the left.
  const Case cases[] = {
      {"stereo copied", true, true, true, 64, 0.25f, -0.5f},
      {"left only feeds both", true, true, false, 64, 0.25f, 0.25f},
      {"input shorter clears", true, true, true, 32, 0.0f, 0.0f},
      {"thru off clears", false, true, true, 64, 0.0f, 0.0f},
      {"no input clears", true, false, false, 64, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    MelodyEngine e(48000);
    e.set_parameter(4, c.thru ? 1.0f : 0.0f);
    Block b(64);
    b.in_left.assign(c.in_frames, 0.25f);
    b.in_right.assign(c.in_frames, -0.5f);
    if (!c.left) b.in_left.clear();
    if (!c.right) b.in_right.clear();
    b.run(e);
    for (std::size_t i = 0; i < 64; ++i) {
      ASSERT_EQ(b.out_left[i], c.expect_left) << c.name << " frame " << i;
      ASSERT_EQ(b.out_right[i], c.expect_right) << c.name << " frame " << i;
    }
  }
}

TEST(ThreadedBlockRoad, WithoutScoreInputNotesAreForwardedAndSilentWhenSynthOff) {
  MelodyEngine e(48000);
  // Thru is on in a fresh engine and would let the 0.9 input through. With it off, silence shows
  // that the synth adds nothing.
  e.set_parameter(4, 0.0f);
  Block b(128, 0.9f);
  b.midi_in = {on(64, 5)};
  ASSERT_EQ(b.run(e), 1u);
  EXPECT_TRUE(b.out()[0].note_on);
  EXPECT_EQ(b.out()[0].pitch, 64);
  for (float s : b.out_left) ASSERT_EQ(s, 0.0f);
}

TEST(ThreadedBlockRoad, ScoreReplacesInputUntilACaptureIsArmed) {
  MelodyEngine e(48000);
  e.apply_command(command::ReplaceScore{score_of(4)});
  Block b(256);
  b.transport.playing = true;
  b.transport.position_valid = true;
  b.midi_in = {on(90)};
  b.run(e);
  // The score's first note (pitch 60 at beat 0) plays; the input note is not forwarded.
  std::vector<vst3::HostMidiEvent> first = b.out();
  ASSERT_FALSE(first.empty());
  for (const auto& ev : first) EXPECT_NE(ev.pitch, 90);
  EXPECT_TRUE(first.back().note_on);
  EXPECT_EQ(first.back().pitch, 60);

  e.apply_command(command::StartCapture{});
  Block live(256);
  live.transport = b.transport;
  // Follows on from the first block: 256 / 48000 s at 2 beats a second is about 0.0107 beats. The
  // transport does not jump, so the note off below comes from arming the capture.
  live.transport.position = 256.0 / 48000.0 * 2.0;
  live.midi_in = {on(90, 3)};
  live.run(e);
  const std::vector<vst3::HostMidiEvent> out = live.out();
  // Arming hands the output back to the live input. The score's sounding note 60 has to be ended
  // first or it would hang in the host, and then the input note 90 passes.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(out[0].note_on);
  EXPECT_EQ(out[0].pitch, 60);
  EXPECT_TRUE(out[1].note_on);
  EXPECT_EQ(out[1].pitch, 90);
}

TEST(ThreadedBlockRoad, MidiOutOffSendsOnlyTheOffsOfSentNotes) {
  MelodyEngine e(48000);
  Block b(64);
  b.midi_in = {on(61), on(62)};
  ASSERT_EQ(b.run(e), 2u);
  e.set_parameter(2, 0.0f);
  Block next(64);
  next.midi_in = {on(70)};
  // Notes 61 and 62 are still held on the receiving side, so their offs go out at the start of the
  // block even with MIDI out switched off. Note 70 was never sent and gets nothing.
  const std::vector<vst3::HostMidiEvent> expect = {vst3::make_note_off(0, 0, 61),
                                                   vst3::make_note_off(0, 0, 62)};
  next.run(e);
  EXPECT_EQ(next.out(), expect);
  Block after(64);
  // The offs are sent once; after that the engine owes nothing.
  EXPECT_EQ(after.run(e), 0u);
}

TEST(ThreadedBlockRoad, SynthAddsOnTopClampsAndResetsOnceWhenUnused) {
  auto resets = std::make_shared<std::atomic<int>>(0);
  EngineParts parts;
  parts.voices = std::make_unique<LoudVoices>(resets);
  MelodyEngine e(48000, std::move(parts));
  e.set_parameter(3, 1.0f);
  e.set_parameter(5, 0.25f);  // gain 0.18
  Block b(64, 0.5f);
  // The note lands inside the block, so the synth has to come in at frame 16 exactly, and frame 15
  // is checked for thru alone.
  b.midi_in = {on(60, 16)};
  b.run(e);
  EXPECT_EQ(b.out_left[15], 0.5f);  // before the note: thru only
  EXPECT_FLOAT_EQ(b.out_left[16], 0.5f + 0.18f);
  EXPECT_FLOAT_EQ(b.out_right[63], 0.5f + 0.18f);

  e.set_parameter(5, 1.0f);
  Block loud(64, 0.5f);
  loud.run(e);
  // Note 60 is still held, and thru plus synth at full level passes the limit, so the sum is held
  // at 0.98.
  EXPECT_EQ(loud.out_left[0], 0.98f);

  const int before = resets->load();
  e.set_parameter(3, 0.0f);  // switched off while nothing previews: reset
  EXPECT_EQ(resets->load(), before + 1);
  Block off(64, 0.5f);
  // The first run finds that the synth sounded in the block before and resets it. The second finds
  // nothing to do, so the total grows by two and not three.
  off.run(e);  // was sounding: one more reset
  off.run(e);
  EXPECT_EQ(resets->load(), before + 2);
  EXPECT_EQ(off.out_left[0], 0.5f);
}

TEST(ThreadedBlockRoad, PreviewWithTheHostStoppedSoundsWithTheSynthOff) {
  auto resets = std::make_shared<std::atomic<int>>(0);
  EngineParts parts;
  parts.voices = std::make_unique<LoudVoices>(resets);
  MelodyEngine e(48000, std::move(parts));
  // Thru is off and parameter 3 keeps its fresh 0, so any sound in the output must come from the
  // preview.
  e.set_parameter(4, 0.0f);
  e.apply_command(command::ReplaceScore{score_of(2)});
  e.apply_command(command::TogglePreview{});
  Block b(512);
  b.run(e);
  EXPECT_GT(b.out_left[511], 0.0f);
}

TEST(ThreadedBlockRoad, BlocksAllocateNothing) {
  MelodyEngine e(48000);
  e.set_parameter(3, 1.0f);
  e.apply_command(command::ReplaceScore{score_of(50)});
  Block b(512, 0.1f);
  b.transport.playing = true;
  b.transport.position_valid = true;
  b.run(e);
  e.apply_command(command::StartCapture{});
  Block armed(512, 0.1f);
  armed.midi_in = {on(60)};
  armed.transport = b.transport;
  // Made after the blocks are set up, because their vectors allocate. From here on, score playback
  // and capture run on storage that already exists.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 8; ++i) {
    b.run(e);
    armed.run(e);
  }
  const std::size_t allocations = counter.allocations();
  const std::size_t frees = counter.frees();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
}

TEST(ThreadedBlockRoad, FinishedContentArrivesAndRetiresThroughTheSlots) {
  MelodyEngine e(48000);
  WorkerHandle& w = e.worker();
  // All 16 retired slots taken: the replaced content is freed on the block.
  for (int i = 0; i < 20; ++i) {
    {
      // Stands in for a finished job by filling the pending slot directly. The lock ends with the
      // inner scope, before the block runs on this same thread.
      std::lock_guard lock(w.shared().pending_mutex);
      // The revision 100 + i marks each content, so the check after the block can tell the new one
      // from the one it replaced.
      w.shared().pending_content = build_player_content(score_of(1), 100 + i, 0.0);
    }
    Block b(32);
    b.run(e);
    EXPECT_EQ(e.player_content()->revision, 100u + i);
  }
  (void)w.drain_messages();
  std::lock_guard lock(w.shared().retired_mutex);
  // Once the messages are drained, no retired content may stay behind in a slot.
  for (const PlayerContent& c : w.shared().retired_content) EXPECT_EQ(c, nullptr);
}

TEST(ThreadedBlockRoad, ContentLeftByAJobNeverReplacesAScoreEditedSince) {
  auto c = std::make_shared<testing::BodyControl>();
  MelodyEngine e(48000, testing::parts_with(c));
  e.apply_command(command::ImportMidiFile{"/m/four.mid"});
  ASSERT_TRUE(wait_until([&] { return !e.worker().busy(); }));
  // The imported score is now in the record, but no block has run, so the job's content has not
  // yet been picked up by one.
  e.take_messages();
  ASSERT_EQ(e.score()->notes.size(), 4u);
  e.apply_command(command::ReplaceScore{score_of(1)});
  Block b(64);
  // This is the first block after the edit. Taking the job's content here would bring back the 4
  // imported notes in place of the single edited one.
  b.run(e);
  EXPECT_EQ(e.player_content()->notes.size(), 1u);
}

}  // namespace
}  // namespace brisquel
