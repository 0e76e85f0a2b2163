/*
 * Drives the plugin processor through saved states, commands, parameters and audio blocks.
 * Restoring a stem import starts a job on the worker, and its outcome changes the score and status
 * once the results are drained. The job tests hold the runner's gate shut to fix what is running
 * when the next call arrives. The audio tests call process directly with a made-up transport and
 * look at the samples and MIDI events it writes.
 */
#include "zephyne/service/plugin_processor.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gated_jobs.h"
#include "testing/allocation_counter.h"
#include "vst3/host_stem_import.h"
#include "zephyne/domain/plugin_state.h"

namespace zephyne {
namespace {

std::vector<std::uint8_t> stem_import(const char* path, std::optional<float> tempo) {
  return vst3::write_host_stem_import({path, tempo, std::nullopt}).value();
}

onset::DrumScore score_with(std::vector<onset::DrumScoreEvent> hits) {
  onset::DrumScore score;
  score.title = "Groove";
  score.events = std::move(hits);
  score.normalize();
  return score;
}

// Buffers for one process call. The two inputs differ so that swapped channels show, and the
// outputs start at 9, which is neither input nor silence, so samples left unwritten show too. A
// test wanting another block size reassigns all four vectors to keep their lengths equal.
struct Block {
  std::vector<float> in_left = std::vector<float>(64, 0.25f);
  std::vector<float> in_right = std::vector<float>(64, -0.5f);
  std::vector<float> out_left = std::vector<float>(64, 9.0f);
  std::vector<float> out_right = std::vector<float>(64, 9.0f);
  std::array<vst3::HostMidiEvent, kBlockEvents> out{};
  std::size_t written = 0;

  std::size_t run(PluginProcessor& p, const vst3::TransportSnapshot& t,
                  std::span<const vst3::HostMidiEvent> events = {}, bool mono = false) {
    // Mono input is expressed as an empty right span.
    written = p.process(in_left, mono ? std::span<const float>() : std::span<const float>(in_right),
                        out_left, out_right, events, t, out);
    return written;
  }
  // Entries past the written count may be left from an earlier run, so only the front of the array
  // is returned.
  std::vector<vst3::HostMidiEvent> sent() const {
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)};
  }
};

// The position is in beats, and the tempo keeps the snapshot's default.
vst3::TransportSnapshot playing_at(double beats) {
  vst3::TransportSnapshot t;
  t.playing = true;
  t.position = beats;
  t.position_valid = true;
  return t;
}

// The runner holds a pointer to jobs, so jobs is declared first: it is then destroyed after the
// processor that may still call it.
struct Processor : ::testing::Test {
  GatedJobs jobs;
  PluginProcessor processor{48000, jobs.runner()};

  // The worker clears its busy flag after sending the outcome, so draining once it is idle finds
  // the result. The gate must be open, or this spins forever.
  void settle() {
    yield_until([&] { return !processor.worker().busy(); });
    processor.drain_results();
  }
};

TEST_F(Processor, OfThreeQuickSubmissionsTheFirstAndLastRunAndOnlyTheLastIsInstalled) {
  jobs.shut();
  ASSERT_TRUE(processor.restore_state(stem_import("a.wav", 100.0f)));
  // The first job must be running before the next two are submitted; were it still waiting, a
  // later one could take its place and a.wav would never run.
  jobs.wait_started(1);
  ASSERT_TRUE(processor.restore_state(stem_import("b.wav", 100.0f)));
  ASSERT_TRUE(processor.restore_state(stem_import("c.wav", 100.0f)));
  EXPECT_EQ(processor.busy_text(), std::string(kFullTrackBusyText));
  jobs.release();
  settle();
  EXPECT_EQ(jobs.runs(), (std::vector<std::string>{"a.wav", "c.wav"}));
  ASSERT_TRUE(processor.score());
  EXPECT_EQ(processor.score()->title, "c.wav");
  EXPECT_EQ(processor.status(), "Transcribed c.wav");
  EXPECT_FALSE(processor.busy_text());
  EXPECT_EQ(processor.snapshot().takes, 1u);  // the one outcome installed is the one new take
}

TEST_F(Processor, CancellingARunningJobKeepsScoreAndStatusAndClearsTheBusyText) {
  processor.apply(command::ReplaceScore{score_with({{"k", 0, 90, onset::DrumPiece::kick}})});
  jobs.shut();
  ASSERT_TRUE(processor.restore_state(stem_import("slow.wav", std::nullopt)));
  jobs.wait_started(1);
  // Read before the cancel, so the increase seen is the cancel's own and not that of the
  // submission.
  const std::uint64_t before = processor.change_counter();
  processor.apply(command::CancelJob{});
  EXPECT_GT(processor.change_counter(), before);
  EXPECT_FALSE(processor.busy_text());
  EXPECT_FALSE(processor.snapshot().busy_text);
  jobs.release();
  // This does not wait for the worker, so the cancelled run may or may not have finished; neither
  // case may touch the score or status.
  processor.drain_results();
  EXPECT_EQ(processor.score()->title, "Groove");
  EXPECT_EQ(processor.status(), kReadyText);
  EXPECT_EQ(processor.snapshot().takes, 0u);  // an edited score is no take
}

TEST_F(Processor, AStemImportTakesItsTempoOnlyWithinRangeAndAlwaysStartsTheJob) {
  struct Case {
    std::optional<float> tempo;
    double transport_tempo;
  };
  // One processor serves all cases, so their order matters: 330 is refused and leaves 120, 200 is
  // taken, then 19 and a missing tempo both leave that 200.
  for (const Case c :
       {Case{330.0f, 120.0}, Case{200.0f, 200.0}, Case{19.0f, 200.0}, Case{std::nullopt, 200.0}}) {
    SCOPED_TRACE(c.tempo.value_or(-1.0f));
    // Counted before the restore, so the wait below is for this case's run and not an earlier one.
    const std::size_t runs = jobs.runs().size();
    ASSERT_TRUE(processor.restore_state(stem_import("stem.wav", c.tempo)));
    EXPECT_EQ(processor.transport().tempo, c.transport_tempo);
    jobs.wait_started(runs + 1);
    settle();
    EXPECT_TRUE(processor.snapshot().has_source);
  }
}

// A score an edit takes past the bound would be saved and then refused at every
// restore: the processor keeps the score it had and says why; the saved state reads.
TEST_F(Processor, AScoreNoExportWritesIsNeverInstalled) {
  const auto kept = score_with({{"k", 0, 90, onset::DrumPiece::kick}});
  processor.apply(command::ReplaceScore{kept});
  // The far hit at 10,000,000,000 ms falls some 5,000,000 bars of 2000 ms in, well past the limit
  // of 10000.
  processor.apply(
      command::ReplaceScore{score_with({{"k", 0, 90, onset::DrumPiece::kick},
                                        {"far", 10'000'000'000, 90, onset::DrumPiece::snare}})});
  ASSERT_TRUE(processor.score());
  EXPECT_EQ(processor.score()->events.size(), 1u);
  EXPECT_EQ(processor.error_text(), "drum score is longer than 10000 bars");
  EXPECT_TRUE(decode_plugin_state(processor.save_state()));
}

TEST_F(Processor, RestoredStatesSetTheStatusLine) {
  PluginStateWire wire;
  wire.synthLevel = 0.3f;
  processor.apply(command::ReplaceScore{score_with({{"k", 0, 90, onset::DrumPiece::kick}})});
  // A state without a score removes the one installed above; it does not leave it in place.
  ASSERT_TRUE(processor.restore_state(encode_plugin_state(wire).value()));
  EXPECT_EQ(processor.status(), kReadyText);
  EXPECT_FALSE(processor.score());
  EXPECT_FLOAT_EQ(processor.parameter_value(5), 0.3f);

  wire.score =
      score_with({{"a", 0, 90, onset::DrumPiece::kick}, {"b", 500, 90, onset::DrumPiece::snare}});
  ASSERT_TRUE(processor.restore_state(encode_plugin_state(wire).value()));
  EXPECT_EQ(processor.status(), "Restored Groove (2 hits)");

  const std::vector<std::uint8_t> saved = processor.save_state();
  EXPECT_EQ(decode_plugin_state(saved)->score, wire.score);
  // A refused state must leave everything as it was, so the status still describes the last good
  // restore.
  EXPECT_FALSE(processor.restore_state(std::vector<std::uint8_t>{'Z', 'P', 'H', '1'}));
  EXPECT_EQ(processor.status(), "Restored Groove (2 hits)");
}

TEST_F(Processor, ParametersFollowTheirThresholdsAndOnlyRealChangesCount) {
  struct Case {
    std::uint32_t id;
    double value;
    double reads;
    bool counts;
  };
  // The rows run in order on one processor and rely on what came before. Switches turn on at 0.5.
  // Parameter 5 is clamped to 1, and NaN then counts as a change because it reads back as 0.
  // Writing a value already held, or an id that does not exist, leaves the counter alone.
  const Case cases[] = {
      {0, 0.4, 0.0, false},         {0, 0.5, 1.0, true},  {2, 0.2, 0.0, true},
      {3, 0.7, 1.0, true},          {4, 0.49, 0.0, true}, {5, 1.5, 1.0, true},
      {5, std::nan(""), 0.0, true}, {1, 0.0, 0.0, false}, {9, 1.0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " = " << c.value);
    const std::uint64_t before = processor.change_counter();
    processor.set_parameter(c.id, c.value);
    EXPECT_EQ(processor.parameter_value(c.id), c.reads);
    EXPECT_EQ(processor.change_counter() != before, c.counts);
  }
}

TEST_F(Processor, TheThirtyThirdAuditionIsIgnored) {
  for (int i = 0; i < 33; ++i) {
    processor.apply(command::AuditionHit{onset::DrumPiece::snare, onset::Articulation::normal, 0});
  }
  // No block runs between the commands, so the queue fills and its length stops at the bound.
  EXPECT_EQ(processor.queued_auditions(), kAuditionQueue);
}

TEST_F(Processor, AudioThruCopiesPairsSpreadsMonoAndOtherwiseSilences) {
  Block b;
  EXPECT_EQ(b.run(processor, {}), 0u);
  EXPECT_EQ(b.out_left[0], 0.25f);
  EXPECT_EQ(b.out_right[0], -0.5f);
  b.run(processor, {}, {}, true);
  EXPECT_EQ(b.out_right[63], 0.25f);
  // The outputs still hold the previous block's samples, so the zeros below prove that silence is
  // written and not merely skipped.
  processor.set_parameter(4, 0.0);
  b.run(processor, {});
  EXPECT_EQ(b.out_left[0], 0.0f);
  EXPECT_EQ(b.out_right[0], 0.0f);
  // An empty output channel makes the call return no events.
  std::vector<float> none;
  EXPECT_EQ(processor.process(b.in_left, b.in_right, none, b.out_right, {}, {}, b.out), 0u);
}

TEST_F(Processor, HeldNotesAreReleasedWhenMidiOutTurnsOffAndARetriggerEndsTheNoteFirst) {
  // Two kicks 10 ms apart: the second starts while the first still sounds.
  processor.apply(command::ReplaceScore{
      score_with({{"a", 0, 90, onset::DrumPiece::kick}, {"b", 10, 90, onset::DrumPiece::kick}})});
  Block b;
  // 960 frames: 20 ms, 0.04 beats at 120 BPM; both notes last longer.
  b.out_left.assign(960, 0.0f);
  b.out_right.assign(960, 0.0f);
  b.in_left.assign(960, 0.0f);
  b.in_right.assign(960, 0.0f);
  // The second kick falls at frame 480 of 960. Its note-off has to come before its note-on, since
  // both share a pitch and the reverse order would end the new note at once.
  b.run(processor, playing_at(0.0));
  const std::vector<vst3::HostMidiEvent> first = b.sent();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(first[0].note_on);
  EXPECT_FALSE(first[1].note_on);
  EXPECT_EQ(first[1].pitch, first[0].pitch);
  EXPECT_TRUE(first[2].note_on);

  // The second kick is still held here. Turning MIDI out off must still send its release, or the
  // receiver would sound it on; the block after that sends nothing, so the release goes out once.
  processor.set_parameter(2, 0.0);
  b.run(processor, playing_at(0.04));
  const std::vector<vst3::HostMidiEvent> after = b.sent();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].note_on);
  EXPECT_EQ(after[0].pitch, first[0].pitch);
  b.run(processor, playing_at(0.08));
  EXPECT_EQ(b.written, 0u);
}

TEST_F(Processor, ABlockWithSynthAndEventsAllocatesNothing) {
  processor.set_parameter(3, 1.0);
  processor.apply(command::ReplaceScore{
      score_with({{"a", 0, 90, onset::DrumPiece::kick}, {"b", 5, 90, onset::DrumPiece::snare}})});
  Block b;
  b.out_left.assign(512, 0.0f);
  b.out_right.assign(512, 0.0f);
  b.in_left.assign(512, 0.1f);
  b.in_right.assign(512, 0.1f);
  // 300 events are more than one block can pass on, so the full output buffer is covered as well.
  std::array<vst3::HostMidiEvent, 300> events{};
  for (std::size_t i = 0; i < events.size(); ++i)
    events[i] = {static_cast<std::int32_t>(i), 0.5f, 0, 60, true};
  // Created after the buffers and the score are set up, so that only the process calls are
  // counted.
  testing_support::AllocationCounter counter;
  // 512 frames last about 0.021 beats at 120 BPM, but each position moves on by just 0.01, so
  // every block starts before the last one ended. The final run covers a stopped transport.
  for (int i = 0; i < 8; ++i) b.run(processor, playing_at(0.01 * i), events);
  b.run(processor, {}, events);
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(Processor, WhileCapturingTheFirst256InputEventsPassThrough) {
  processor.set_parameter(1, 1.0);
  ASSERT_EQ(processor.parameter_value(1), 1.0);
  std::vector<vst3::HostMidiEvent> events;
  // The loop is bounded by the size because an 8-bit counter wraps at 256 and never reaches 300.
  // The first 256 channel and pitch pairs are all different, so event 255, channel 15 and pitch
  // 15, can be told from the rest.
  for (std::uint8_t i = 0; events.size() < 300; ++i) {
    events.push_back(
        {0, 0.5f, static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16), true});
  }
  Block b;
  ASSERT_EQ(b.run(processor, playing_at(0.0), events), kBlockEvents);
  EXPECT_EQ(b.out[255].channel, events[255].channel);
  EXPECT_EQ(b.out[255].pitch, events[255].pitch);
  // Discarding the take also switches capturing off, which parameter 1 shows.
  processor.apply(command::DiscardCapture{});
  EXPECT_EQ(processor.parameter_value(1), 0.0);
}

}  // namespace
}  // namespace zephyne
