/*
 * Drives the realtime mix path and checks what crosses between the audio side and an editor. A
 * chain's frames go through MeterPublisher into the queues of a MeterChannel, whole programs pass
 * through the versioned mailbox of SharedMixState, and an attached editor's link carries monitor
 * and preview settings. MixProcessor joins the three: prepare_block takes in what the other side
 * left, process_frame runs the audio, and publish hands automation edits back, in that order for a
 * block. Versions start at 0 and grow by 2 for a write that lands, so the tests can tell a real
 * write from a refused or repeated one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "nattle/realtime/meter_channel.h"
#include "nattle/realtime/mix_processor.h"
#include "nattle/realtime/shared_mix_state.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

namespace nattle {
namespace {

using fx::mixbus::kChainLatency;
using fx::mixbus::ListenMode;
using fx::mixbus::MixChain;
using fx::mixbus::StereoFrame;

TEST(MeterPublisher, OneLevelRecordPerTenMilliseconds) {
  // 4000 Hz expects 80 frames although a hundredth of its rate is 40, so the window does not
  // shrink below the 80 frames that 8000 Hz gives.
  struct Case {
    double rate;
    unsigned frames;
  } cases[] = {{48000, 480}, {44100, 441}, {8000, 80}, {4000, 80}, {96000, 960}};
  for (const Case& c : cases) {
    MeterChannel channel(1024, 16, 64);
    MeterPublisher publisher(c.rate);
    auto chain = MixChain::create(c.rate, fx::mixbus::Patch::default_patch());
    std::vector<unsigned> at;
    // Five windows are run so that an error building up from one window to the next would show:
    // 44100 Hz must give records at 441, 882, 1323, 1764 and 2205.
    for (unsigned n = 1; n <= 5 * c.frames; ++n) {
      chain->process({0.25f, -0.5f}, true);
      publisher.push_frame(channel, *chain);
      if (channel.levels().size() > at.size()) at.push_back(n);
      // The sample queue has no reader here and 1024 places, while the 96000 Hz case runs 4800
      // frames, so it is emptied by hand. The level queue is left to grow because its size marks
      // the records.
      channel.samples().discard();
    }
    EXPECT_EQ(at, (std::vector<unsigned>{c.frames, 2 * c.frames, 3 * c.frames, 4 * c.frames,
                                         5 * c.frames}))
        << c.rate;
  }
}

TEST(MeterPublisher, LevelRecordHoldsTheWindowsPeaksAndReductions) {
  MeterChannel channel(1024, 16, 64);
  MeterPublisher publisher(48000);
  fx::mixbus::Patch p = fx::mixbus::Patch::default_patch();
  p.set_param(fx::mixbus::kBypass, 1);
  auto chain = MixChain::create(48000, p);
  for (unsigned n = 0; n < 480 * 2; ++n) {
    chain->process({n == 500 ? 0.5f : 0.1f, n == 500 ? 0.3f : -0.1f}, true);
    publisher.push_frame(channel, *chain);
  }
  // The first record covers frames 0 to 479 and is dropped. The spike enters at frame 500 and
  // leaves the chain at 500 + 384 = 884, both within 480 to 959, so the second record must show it
  // at the input and the output.
  channel.levels().pop();
  const LevelRecord r = *channel.levels().pop();
  // Bypassed: the output is the input 384 frames later, so frame 500 lands in
  // the second window's output and its first window's input.
  EXPECT_FLOAT_EQ(r.output_left_peak, 0.5f);
  EXPECT_FLOAT_EQ(r.output_right_peak, 0.3f);
  // Mid is taken from the two channels of one frame, (0.5 + 0.3) / 2 = 0.4. The other frames carry
  // 0.1 and -0.1, whose mid is 0.
  EXPECT_FLOAT_EQ(r.output_mid_peak, 0.4f);
  EXPECT_NEAR(r.output_peak_db, 20 * std::log10(0.5), 1e-5);
  EXPECT_NEAR(r.input_peak_db, 20 * std::log10(0.5), 1e-5);
  EXPECT_EQ(r.dynamics_reduction_db, 0.0f);
  EXPECT_EQ(r.limiter_reduction_db, 0.0f);
}

// A stopped transport still runs the chain on silence: once the meters have fallen
// to their floor nothing visible changes and no change is noted, so an editor at rest
// draws nothing; sound notes a change again at once.
TEST(MeterPublisher, SilenceAfterSilenceNotesNoChange) {
  MeterChannel channel(1024, 16, 64);
  MeterPublisher publisher(48000);
  auto chain = MixChain::create(48000, fx::mixbus::Patch::default_patch());
  const auto run = [&](unsigned frames, float level) {
    for (unsigned n = 0; n < frames; ++n) {
      chain->process({level, -level}, true);
      publisher.push_frame(channel, *chain);
      // A reading goes in once per 128 frames, at n = 127, 255 and so on, and the queues are
      // emptied after each frame so that a full queue plays no part in the result.
      if (n % 128 == 127) publisher.push_reading(channel, chain->meter_reading());
      channel.discard_pending();
    }
  };
  EXPECT_TRUE(channel.take_change());  // a new channel has something to show
  run(4800, 0.3f);
  EXPECT_TRUE(channel.take_change());
  // The fall of the meters notes changes of its own, so the flag is taken once after these four
  // seconds and the next 4800 silent frames are judged alone.
  run(48000 * 4, 0.0f);  // the loudness windows forget the sound
  (void)channel.take_change();
  run(4800, 0.0f);
  EXPECT_FALSE(channel.take_change());
  EXPECT_FALSE(channel.has_pending());
  run(1024, 0.3f);  // past the chain's latency
  EXPECT_TRUE(channel.take_change());
}

TEST(MeterPublisher, ABlockThatDoesNotFitIsDroppedWholeAndFlagged) {
  MeterChannel channel(256, 16, 64);
  MeterPublisher publisher(48000);
  auto chain = MixChain::create(48000, fx::mixbus::Patch::default_patch());
  std::vector<ScopeFrame> filler(129);
  ASSERT_EQ(channel.samples().push_slice(filler), 129u);  // 127 places free
  // One block is offered against the 127 free places. Storing the part that fits would show as a
  // size above 129.
  for (unsigned n = 0; n < kScopeBlock; ++n) publisher.push_frame(channel, *chain);
  EXPECT_EQ(channel.samples().size(), 129u);
  EXPECT_TRUE(channel.take_frames_dropped());
  // Taking the flag clears it, so one loss is reported once.
  EXPECT_FALSE(channel.take_frames_dropped());
  channel.samples().discard();
  // The frames pushed so far are fewer than the 480 a level record needs at 48 kHz and no reading
  // was pushed, so has_pending below answers for the samples alone.
  EXPECT_FALSE(channel.levels().size() > 0 || channel.snapshots().size() > 0);
  EXPECT_FALSE(channel.has_pending());
  for (unsigned n = 0; n < kScopeBlock; ++n) publisher.push_frame(channel, *chain);
  EXPECT_EQ(channel.samples().size(), kScopeBlock);
  EXPECT_FALSE(channel.take_frames_dropped());
  EXPECT_TRUE(channel.has_pending());
}

// Builds a program that can be worked out again from its morph alone. A morph of 0.5 asks for a
// threshold of -20 in scene 0 and a width of 100 in scene 1, and the rest comes from the initial
// program.
Program program_with_morph(float morph) {
  Program p = initial_program();
  p.morph = morph;
  // Values tied to the morph, so that a torn copy shows.
  p.scenes[0].patch.set_param(fx::mixbus::kThreshold, -40.0f * morph);
  p.scenes[1].patch.set_param(fx::mixbus::kWidth, 200.0f * morph);
  p.scenes[1].preset.reset();
  return p;
}

TEST(ProgramMailbox, AReaderNeverSeesATornProgram) {
  SharedMixState shared;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= 20000; ++i)
      ASSERT_TRUE(shared.mailbox().publish(program_with_morph(i / 20000.0f)));
    done = true;
  });
  unsigned reads = 0;
  while (!done) {
    // A read may come back empty, in which case the loop tries again. Successful reads are counted
    // so that the test cannot pass without one.
    if (const auto r = shared.mailbox().read()) {
      ++reads;
      if (r->version == 0) continue;  // the start-up program
      // The expected program is rebuilt from the morph just read, so fields taken from two
      // different publishes would not match.
      ASSERT_EQ(r->program, program_with_morph(r->program.morph)) << r->version;
      ASSERT_EQ(r->version % 2, 0u);
    }
  }
  writer.join();
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(shared.mailbox().read()->program, program_with_morph(1.0f));
  // A publish adds 2 whether or not the reader saw it, which makes 40000.
  EXPECT_EQ(shared.mailbox().version(), 2u * 20000);
}

TEST(ProgramMailbox, InvalidProgramsAreRefusedByBothPublishes) {
  Program morph = initial_program();
  morph.morph = 1.5f;
  Program preset = initial_program();
  preset.scenes[1].preset = 72;
  Program unclean = initial_program();
  // The NaN is stored in the value array directly, past set_param, so it is sure to be in the
  // program the mailbox is given.
  unclean.scenes[0].patch.values[fx::mixbus::kGain] = NAN;
  for (const Program& bad : {morph, preset, unclean}) {
    SharedMixState shared;
    EXPECT_FALSE(shared.mailbox().publish(bad));
    // 0 is the current version, so this call cannot lose for being out of date; the refusal has to
    // come from the program itself.
    EXPECT_FALSE(shared.mailbox().try_publish(0, bad));
    EXPECT_EQ(shared.mailbox().version(), 0u);
    EXPECT_EQ(shared.mailbox().read()->program, initial_program());
  }
}

TEST(ProgramMailbox, TryPublishLosesToAPublishInBetween) {
  SharedMixState shared;
  const auto seen = shared.mailbox().read();
  ASSERT_TRUE(shared.mailbox().publish(program_with_morph(0.25f)));
  // The publish moved the version from the 0 in seen to 2. Neither 0 nor the odd 1 may win now; 2
  // does, and the version becomes 4.
  EXPECT_FALSE(shared.mailbox().try_publish(seen->version, program_with_morph(0.75f)));
  EXPECT_FALSE(shared.mailbox().try_publish(seen->version + 1, program_with_morph(0.75f)));
  EXPECT_EQ(shared.mailbox().read()->program, program_with_morph(0.25f));
  EXPECT_TRUE(shared.mailbox().try_publish(2, program_with_morph(0.75f)));
  EXPECT_EQ(shared.mailbox().read()->program.morph, 0.75f);
  EXPECT_EQ(shared.mailbox().version(), 4u);
}

TEST(ProgramMailbox, ControllerEditsGoStraightToThePublishedProgram) {
  SharedMixState shared;
  EXPECT_TRUE(shared.mailbox().set_plain_value(fx::mixbus::kInput, 3.0f));
  EXPECT_EQ(shared.mailbox().version(), 2u);
  const Program p = shared.mailbox().read()->program;
  // One call sets the value in both scenes and costs a single version step.
  EXPECT_EQ(p.scenes[0].patch.param(fx::mixbus::kInput), 3.0f);
  EXPECT_EQ(p.scenes[1].patch.param(fx::mixbus::kInput), 3.0f);
  EXPECT_TRUE(shared.mailbox().set_plain_value(fx::mixbus::kInput, 3.0f)) << "unchanged is done";
  EXPECT_EQ(shared.mailbox().version(), 2u);
  EXPECT_FALSE(shared.mailbox().set_plain_value(fx::mixbus::kInput, NAN));
  EXPECT_FALSE(shared.mailbox().set_plain_value(fx::mixbus::kInput, INFINITY));
}

TEST(SharedMixState, OneEditorAtATimeAndLeavingClearsItsState) {
  SharedMixState shared;
  {
    auto link = shared.attach_editor();
    ASSERT_TRUE(link);
    // A second attach comes back empty while link is alive. Its destruction at the end of the
    // block frees the place.
    EXPECT_FALSE(shared.attach_editor());
    link->set_monitor(true, 2);
    // The flag is bit 0 and the mode sits above it: 2 * 2 + 1 = 5.
    EXPECT_EQ(shared.monitor_word(), 5u);
    link->set_preview(fx::mixbus::factory_patches()[3]);
    EXPECT_EQ(shared.preview_version(), 2u);
    link->set_preview(fx::mixbus::factory_patches()[3]);
    EXPECT_EQ(shared.preview_version(), 2u) << "the same preview again writes nothing";
    EXPECT_EQ(shared.read_preview().patch, fx::mixbus::factory_patches()[3]);
  }
  EXPECT_FALSE(shared.editor_attached());
  EXPECT_EQ(shared.monitor_word(), 0u);
  // Clearing the preview on leaving is a write too, so its version moves from 2 to 4.
  EXPECT_EQ(shared.preview_version(), 4u);
  EXPECT_FALSE(shared.read_preview().patch);
  EXPECT_TRUE(shared.attach_editor());
}

// A processor with the state and channel it works on. It is constructed from both, so it must stay
// declared after them: members are initialised in the order of declaration.
struct Rig {
  SharedMixState shared;
  MeterChannel channel{4096, 64, 256};
  MixProcessor processor{shared, channel, 48000};

  // One block of `frames` frames of a sine.
  void block(unsigned frames, bool offline = false) {
    processor.prepare_block(offline);
    for (unsigned n = 0; n < frames; ++n)
      processor.process_frame({0.2f * std::sin(0.05f * float(n)), 0.1f});
    processor.publish();
  }
};

TEST(MixProcessor, AutomationThatChangesNothingPublishesNothing) {
  Rig rig;
  const float heard = rig.processor.program().heard_patch().param(fx::mixbus::kThreshold);
  rig.processor.prepare_block(false);
  // A step of 1e-6 from the heard value counts as no edit. Otherwise automation that repeats a
  // value with a little rounding noise would publish a new program again and again.
  rig.processor.set_plain_value(fx::mixbus::kThreshold, heard + 1e-6f);
  rig.processor.publish();
  EXPECT_EQ(rig.shared.mailbox().version(), 0u);
  rig.processor.set_plain_value(fx::mixbus::kThreshold, -30.0f);
  rig.processor.publish();
  EXPECT_EQ(rig.shared.mailbox().version(), 2u);
  // The processor also keeps the version its own publish made, so it agrees with the mailbox
  // without waiting for another block.
  EXPECT_EQ(rig.processor.program_version(), 2u);
  EXPECT_EQ(rig.shared.mailbox().read()->program, rig.processor.program());
}

// Automation while the blend sits between A and B: the processor bakes the
// blend it already gave the chain; the program must be the one a plain
// program reaches through the same edits, frame after frame.
TEST(MixProcessor, AutomationDuringABlendBakesTheHeardPatch) {
  Rig rig;
  Program expected = rig.processor.program();
  rig.processor.prepare_block(false);
  // Blend moves are mixed with other edits: bass is set at a blend of 40, ratio and width at 70,
  // input and threshold at 20.
  const struct {
    unsigned id;
    float plain;
  } edits[] = {{fx::mixbus::kBlend, 40}, {fx::mixbus::kBass, 3},       {fx::mixbus::kBlend, 70},
               {fx::mixbus::kRatio, 6},  {fx::mixbus::kWidth, 150},    {fx::mixbus::kBlend, 20},
               {fx::mixbus::kInput, -2}, {fx::mixbus::kThreshold, -25}};
  for (const auto& e : edits) {
    rig.processor.set_plain_value(e.id, e.plain);
    expected.set_plain_value(e.id, e.plain);
    // One frame is run and both results compared after each edit, so a wrong bake is reported with
    // its id and not hidden by a later edit.
    rig.processor.process_frame({0.1f, 0.1f});
    ASSERT_EQ(rig.processor.program(), expected) << e.id;
    ASSERT_EQ(rig.processor.main_chain().target_patch(), expected.heard_patch()) << e.id;
  }
}

TEST(MixProcessor, TakesTheEditorsProgramAtTheNextBlock) {
  Rig rig;
  Program p = program_with_morph(0.5f);
  ASSERT_TRUE(rig.shared.mailbox().publish(p));
  rig.block(16);
  EXPECT_EQ(rig.processor.program(), rig.shared.mailbox().read()->program);
  EXPECT_EQ(rig.processor.main_chain().target_patch(), p.heard_patch());
}

TEST(MixProcessor, PreviewPrimesThenFadesInAndFadesOutUnprimed) {
  Rig rig;
  auto link = rig.shared.attach_editor();
  link->set_preview(fx::mixbus::factory_patches()[12]);
  rig.processor.prepare_block(false);
  EXPECT_TRUE(rig.processor.preview_active());
  // The countdown holds the crossfade at 0 for the chain's latency, so the fade does not begin
  // before the preview's sound can come out.
  EXPECT_EQ(rig.processor.prime_countdown(), kChainLatency);
  unsigned frames = 0;
  // The limit of 10000 turns a crossfade that never moves into a wrong count instead of an endless
  // loop.
  while (rig.processor.crossfade_position() == 0.0f && frames < 10000) {
    rig.processor.process_frame({0.1f, 0.1f});
    ++frames;
  }
  EXPECT_EQ(frames, kChainLatency + 1) << "primed for the latency, then the first step";
  // The loop above already took the first step, so the count starts at 1; from 0 it would end at
  // 383.
  unsigned fade = 1;
  while (rig.processor.crossfade_position() < 1.0f && fade < 10000) {
    rig.processor.process_frame({0.1f, 0.1f});
    ++fade;
  }
  EXPECT_EQ(fade, 384u);  // 8 ms at 48 kHz

  link->set_preview(std::nullopt);
  rig.processor.prepare_block(false);
  // The preview is inactive as soon as the block is prepared, although the crossfade is still at 1
  // and has 384 frames to fall.
  EXPECT_FALSE(rig.processor.preview_active());
  EXPECT_EQ(rig.processor.prime_countdown(), 0u);
  unsigned out = 0;
  while (rig.processor.crossfade_position() > 0.0f && out < 10000) {
    rig.processor.process_frame({0.1f, 0.1f});
    ++out;
  }
  EXPECT_EQ(out, 384u);
}

TEST(MixProcessor, AnOfflineBlockStopsThePreviewAtOnce) {
  Rig rig;
  auto link = rig.shared.attach_editor();
  link->set_preview(fx::mixbus::factory_patches()[12]);
  // Long enough to get past the priming. The assertion on the position matters: from 0, the
  // offline check below would prove nothing.
  rig.block(1000);
  ASSERT_GT(rig.processor.crossfade_position(), 0.0f);
  rig.processor.prepare_block(true);
  EXPECT_EQ(rig.processor.crossfade_position(), 0.0f);
  EXPECT_FALSE(rig.processor.preview_active());
  EXPECT_EQ(rig.processor.prime_countdown(), 0u);
}

TEST(MixProcessor, MonitoringPreviewAndSnapshotsNeedAnAttachedEditor) {
  // Words 5 and 6 split into mode 2 with the flag and mode 3 without it. Words 8 and 9 carry mode
  // 4, which falls back to Normal while the flag is still kept.
  struct Case {
    std::uint32_t word;
    bool flag;
    ListenMode mode;
  } cases[] = {{0, false, ListenMode::Normal},
               {5, true, ListenMode::Side},
               {6, false, ListenMode::Difference},
               {9, true, ListenMode::Normal},
               {8, false, ListenMode::Normal}};
  for (const Case& c : cases) {
    Rig rig;
    auto link = rig.shared.attach_editor();
    link->set_monitor((c.word & 1) != 0, c.word >> 1);
    rig.block(256);
    EXPECT_EQ(rig.processor.monitor_flag(), c.flag) << c.word;
    EXPECT_EQ(rig.processor.monitor_mode(), c.mode) << c.word;
    EXPECT_EQ(rig.channel.snapshots().size(), 1u);
    EXPECT_EQ(rig.channel.samples().size(), 256u);
  }
  // This editor leaves before the first block, so its settings must have no effect and 512 frames
  // must queue nothing for a reader.
  Rig rig;
  {
    auto link = rig.shared.attach_editor();
    link->set_monitor(true, 1);
    link->set_preview(fx::mixbus::factory_patches()[2]);
  }
  rig.block(512);
  EXPECT_FALSE(rig.processor.monitor_flag());
  EXPECT_FALSE(rig.processor.preview_active());
  EXPECT_FALSE(rig.channel.has_pending());
}

TEST(MixProcessor, MeterResetRequestReachesTheChains) {
  Rig rig;
  rig.block(48000);
  // The sound has to register first, so that the -120 below can be put down to the reset, which
  // takes effect in prepare_block.
  ASSERT_GT(rig.processor.main_chain().meter_reading()[fx::mixbus::kMomentary], -60.0f);
  rig.channel.request_meter_reset();
  rig.processor.prepare_block(false);
  EXPECT_EQ(rig.processor.main_chain().meter_reading()[fx::mixbus::kMomentary], -120.0f);
}

TEST(MixProcessor, AudioThreadCallsAllocateNothing) {
  Rig rig;
  auto link = rig.shared.attach_editor();
  link->set_monitor(true, 3);
  // Counting starts after the rig is built and the editor attached, and pauses for the editor's
  // calls in block 5, because the rule covers the audio calls alone.
  testing_support::AllocationCounter counter;
  for (unsigned b = 0; b < 40; ++b) {
    if (b == 5) {
      counter.pause();
      link->set_preview(fx::mixbus::factory_patches()[b]);
      rig.shared.mailbox().publish(program_with_morph(0.3f));
      counter.resume();
    }
    if (b == 20) rig.channel.request_meter_reset();
    // The run passes through a new preview and program at block 5, a meter reset at 20 and an
    // offline block at 30.
    rig.processor.prepare_block(b == 30);
    for (unsigned n = 0; n < 256; ++n) {
      // The threshold goes from -20 to -59 over the 40 blocks and changes in the middle of each
      // one, so the edit path is run every time.
      if (n == 100) rig.processor.set_plain_value(fx::mixbus::kThreshold, -20.0f - float(b));
      rig.processor.process_frame({0.3f * std::sin(0.01f * float(n)), 0.1f});
    }
    rig.processor.publish();
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace nattle
