#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "testing/allocation_counter.h"
#include "vst3/audio_capture.h"
#include "vst3/midi_capture.h"

namespace {

using vst3::AudioCapture;
using vst3::CapturedEventList;
using vst3::CaptureTake;
using vst3::MidiCapture;
using vst3::TransportSnapshot;

constexpr float kInf = std::numeric_limits<float>::infinity();

TransportSnapshot host_playing(double position) {
  return TransportSnapshot{120.0, position, 48000, 4, 4, true, true};
}
TransportSnapshot host_stopped() {
  return TransportSnapshot{120.0, 0.0, 48000, 4, 4, false, false};
}

struct AudioRig {
  std::unique_ptr<AudioCapture> capture = std::make_unique<AudioCapture>();
  CaptureTake take;
  AudioRig() {
    capture->arm(48000, 120.0, 4, 4);
    take.active = true;
  }
  void write(const std::vector<float>& left, const std::vector<float>& right = {},
             TransportSnapshot t = host_playing(0.0)) {
    capture->write_block(left, right, static_cast<std::uint32_t>(left.size()), t);
  }
};

TEST(AudioCapture, MixesCleansAndClampsSamples) {
  AudioRig rig;
  rig.write({1.0f, 2.0f, 3.0f}, {3.0f, 0.0f, -3.0f});
  rig.write({0.5f, 0.25f, 0.125f}, {1.0f});  // right too short: left alone
  rig.write({kInf, 10.0f, -7.0f, std::nanf("")});
  rig.take.drain_from(*rig.capture);
  EXPECT_EQ(rig.take.samples,
            (std::vector<float>{2.0f, 1.0f, 0.0f, 0.5f, 0.25f, 0.125f, 0.0f, 4.0f, -4.0f, 0.0f}));
  EXPECT_EQ(rig.capture->written(), 10u);
  EXPECT_EQ(rig.capture->peak(), 4.0f);
  rig.write({0.0f});
  EXPECT_FLOAT_EQ(rig.capture->peak(), 3.4f);  // decays by 0.85
  EXPECT_DOUBLE_EQ(rig.capture->captured_seconds(), 11.0 / 48000.0);
}

TEST(AudioCapture, FullRingKeepsTheOldestAndCountsDrops) {
  AudioRig rig;
  // Sample n holds n / 2^20, exact in a float and inside the clamp range.
  std::vector<float> block(4096);
  std::uint64_t total = 0;
  for (int b = 0; b < 257; ++b) {
    for (float& s : block) s = static_cast<float>(total++) / 1048576.0f;
    rig.write(block);
  }
  EXPECT_EQ(rig.capture->written(), AudioCapture::RING_CAP);
  EXPECT_EQ(rig.capture->dropped(), total - AudioCapture::RING_CAP);
  rig.take.drain_from(*rig.capture);
  ASSERT_EQ(rig.take.samples.size(), AudioCapture::RING_CAP);
  EXPECT_EQ(rig.take.samples.front(), 0.0f);
  EXPECT_EQ(rig.take.samples.back(), 1048575.0f / 1048576.0f);
}

TEST(AudioCapture, TakeStopsAtThreeMinutes) {
  AudioRig rig;
  const std::vector<float> block(1'000'000, 0.5f);
  for (int i = 0; i < 9; ++i) {
    rig.write(block);
    rig.take.drain_from(*rig.capture);
  }
  EXPECT_EQ(rig.take.samples.size(), 48000u * 180u);
  auto result = rig.capture->finish(rig.take);
  EXPECT_EQ(result.samples.size(), 8'640'000u);
  EXPECT_FALSE(rig.take.active);
  EXPECT_TRUE(rig.take.samples.empty());
  // Everything was consumed: a new take starts from an empty ring.
  rig.capture->arm(48000, 120.0, 4, 4);
  rig.take.active = true;
  rig.write({0.25f});
  rig.take.drain_from(*rig.capture);
  EXPECT_EQ(rig.take.samples, std::vector<float>{0.25f});
}

TEST(AudioCapture, ArmDiscardsLeftoversAndFirstBlockLatchesContext) {
  AudioRig rig;
  rig.write({1.0f, 1.0f});
  rig.capture->arm(44100, 1000.0, 0, 3);
  auto unlatched = rig.capture->finish(rig.take);
  EXPECT_TRUE(unlatched.samples.empty());
  EXPECT_EQ(unlatched.sample_rate, 44100u);
  EXPECT_EQ(unlatched.tempo, 300.0);
  EXPECT_EQ(unlatched.numerator, 1);
  EXPECT_EQ(unlatched.denominator, 3);  // kept until a block replaces it

  struct Case {
    TransportSnapshot first;
    double origin;
  };
  const double beat_per_sample = 90.0 / 60.0 / 96000.0;
  const Case cases[] = {
      // A later block's position does not move a placed take, even a jump.
      {TransportSnapshot{90.0, 6.5, 96000, 3, 3, true, true}, 6.5},
      // Without a position the next block that carries one places the take.
      {TransportSnapshot{90.0, 6.5, 96000, 3, 3, true, false}, 100.0 - beat_per_sample},
  };
  for (const auto& c : cases) {
    rig.capture->arm(48000, 120.0, 4, 4);
    rig.take.active = true;
    rig.write({0.5f}, {}, c.first);
    rig.write({0.5f}, {}, TransportSnapshot{90.0, 100.0, 96000, 3, 3, true, true});
    rig.write({0.5f}, {}, host_playing(300.0));  // the context stays the first block's
    auto r = rig.capture->finish(rig.take);
    EXPECT_DOUBLE_EQ(r.origin, c.origin);
    EXPECT_EQ(r.sample_rate, 96000u);
    EXPECT_EQ(r.tempo, 90.0);
    EXPECT_EQ(r.numerator, 3);
    EXPECT_EQ(r.denominator, 4);
    EXPECT_EQ(r.samples.size(), 3u);
  }
}

TEST(AudioCapture, TakeBeginsWhereTheHostStartsPlaying) {
  // Armed while stopped, then played from beat 4: what came in while stopped
  // has no place on the host timeline and must not shift the take.
  AudioRig rig;
  const TransportSnapshot stopped{90.0, 2.0, 44100, 3, 4, false, true};
  rig.write({9.0f, 9.0f, 9.0f}, {}, stopped);
  EXPECT_EQ(rig.capture->written(), 0u);
  EXPECT_EQ(rig.capture->captured_seconds(), 0.0);  // the take's clock stands still
  EXPECT_EQ(rig.capture->peak(), 4.0f);             // the meter still shows the input
  rig.write({0.5f, 0.25f}, {}, TransportSnapshot{100.0, 4.0, 96000, 6, 8, true, true});
  rig.write({9.0f}, {}, stopped);  // a pause adds nothing either
  rig.write({0.125f}, {}, host_playing(4.1));
  auto r = rig.capture->finish(rig.take);
  EXPECT_EQ(r.samples, (std::vector<float>{0.5f, 0.25f, 0.125f}));
  EXPECT_EQ(r.origin, 4.0);
  EXPECT_EQ(r.tempo, 100.0);
  EXPECT_EQ(r.sample_rate, 96000u);
  EXPECT_EQ(r.numerator, 6);
  EXPECT_EQ(r.denominator, 8);
  EXPECT_EQ(rig.capture->written(), 3u);
}

TEST(AudioCapture, PreRollBlocksBeforeTheTransportMovesDoNotShiftTheTake) {
  // Hosts play latency and pre-roll blocks at one position (or at none)
  // before the transport moves; the first moving block tells where the
  // frames stored before it sit. Sample i of every sequence holds i / 2^20.
  constexpr double kBeat = 120.0 / 60.0 / 48000.0;  // beats a frame at 120 BPM, 48 kHz
  struct Block {
    std::uint32_t frames;
    double position_frames;  // host position in frames; NaN: the block carries none
  };
  const double none = std::nan("");
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    double origin_frames;
    std::uint64_t dropped_lead;  // frames before timeline 0 that leave the take
  };
  const Case cases[] = {
      {"768 pre-roll frames at 0, then rolling from 0",
       {{768, 0}, {256, 0}, {1024, 256}, {1024, 1280}},
       0,
       768},
      {"pre-roll said to be at 0 while the host's time is negative",
       {{1024, 0}, {1024, 256}, {1024, 1280}},
       0,
       768},
      {"pre-roll blocks without a position",
       {{512, none}, {512, none}, {1024, 0}, {1024, 1024}},
       0,
       1024},
      {"pre-roll at a later start counts back from the moving block",
       {{512, 9000}, {512, 9000}, {512, 9512}},
       9000 - 512,
       0},
      {"a first block before 0 loses what lies before 0", {{1024, -300}, {1024, 724}}, 0, 300},
      {"an ordinary start from 0", {{1024, 0}, {1024, 1024}, {1024, 2048}}, 0, 0},
      {"a host that never moves keeps the first position", {{1024, 0}, {1024, 0}, {1024, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioRig rig;
    std::uint64_t total = 0;
    for (const Block& b : c.blocks) {
      std::vector<float> samples(b.frames);
      for (float& s : samples) s = static_cast<float>(total++) / 1048576.0f;
      const bool valid = !std::isnan(b.position_frames);
      rig.write(samples, {},
                TransportSnapshot{120.0, valid ? b.position_frames * kBeat : 0.0, 48000, 4, 4, true,
                                  valid});
    }
    auto r = rig.capture->finish(rig.take);
    EXPECT_NEAR(r.origin, c.origin_frames * kBeat, 1e-9);
    ASSERT_EQ(r.samples.size(), total - c.dropped_lead);
    EXPECT_EQ(r.samples.front(), static_cast<float>(c.dropped_lead) / 1048576.0f);
  }
}

TEST(AudioCapture, ATakeArmedMidSongOnAHostThatRoundsItsBeatsIsPlacedToTheSample) {
  // The host rolls from 2 s in 1024-frame blocks and writes its musical position in
  // ticks of 1/1920 quarter note, rounded down; its sample position is exact. The take
  // begins with the block at frame 104192, which the ticks put 4.5 frames early.
  constexpr double kBeat = 120.0 / 60.0 / 48000.0;
  AudioRig rig;
  for (std::int64_t at = 104192; at < 104192 + 4 * 1024; at += 1024) {
    const double ticks = std::floor(static_cast<double>(at) * kBeat * 1920.0);
    rig.write(std::vector<float>(1024, 0.5f), {},
              TransportSnapshot{120.0, ticks / 1920.0, 48000, 4, 4, true, true, true, at});
  }
  const auto r = rig.capture->finish(rig.take);
  EXPECT_DOUBLE_EQ(r.origin, 104192 * kBeat);
  EXPECT_EQ(r.samples.size(), 4u * 1024u);
}

TEST(AudioCapture, APreRollInRoundedBeatsIsPlacedByTheFirstBlockTheSampleClockConfirms) {
  // Ardour 7 with a plug-in of 480 frames' latency in front, armed at 0: 1024 frames
  // of pre-roll come first, in blocks that carry only beats rounded down to ticks of
  // 1/1920 quarter note (the first says frame -1025) and no sample position; the
  // block at 0 has both. Frame i of the input holds i / 2^20.
  constexpr double kBeat = 120.0 / 60.0 / 48000.0;
  auto ticks = [](double frames) { return std::floor(frames * kBeat * 1920.0) / 1920.0; };
  struct Block {
    std::uint32_t frames;
    double frame;  // where the block lies on the timeline
    bool samples;  // the host gives its sample position
  };
  const Block blocks[] = {
      {544, -1024, false}, {480, -480, false}, {1024, 0, true}, {1024, 1024, true}};
  AudioRig rig;
  std::uint64_t total = 0;
  for (const Block& b : blocks) {
    std::vector<float> samples(b.frames);
    for (float& s : samples) s = static_cast<float>(total++) / 1048576.0f;
    rig.write(samples, {},
              TransportSnapshot{120.0, ticks(b.frame), 48000, 4, 4, true, true, b.samples,
                                b.samples ? static_cast<std::int64_t>(b.frame) : 0});
  }
  const auto r = rig.capture->finish(rig.take);
  EXPECT_EQ(r.origin, 0.0);
  ASSERT_EQ(r.samples.size(), total - 1024);
  EXPECT_EQ(r.samples.front(), 1024.0f / 1048576.0f) << "the take begins at timeline frame 0";
}

TEST(AudioCapture, WriteBlockAllocatesNothing) {
  AudioRig rig;
  std::vector<float> left(512, 0.1f), right(512, -0.1f);
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 3000; ++i) {  // past the ring's end: drops too
    rig.capture->write_block(left, right, 512, host_playing(i * 0.02));
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_GT(rig.capture->dropped(), 0u);
}

TEST(AudioCapture, ConsumerDrainsWhileTheAudioThreadWrites) {
  AudioRig rig;
  constexpr int kBlocks = 4000;
  constexpr std::uint32_t kLength = 256;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> block(kLength);
    for (int b = 0; b < kBlocks; ++b) {
      for (std::uint32_t i = 0; i < kLength; ++i)
        block[i] = float((b * kLength + i) % 4096) / 4096.0f;
      rig.capture->write_block(block, {}, kLength, host_playing(0.0));
    }
    done.store(true);
  });
  while (!done.load()) rig.take.drain_from(*rig.capture);
  audio.join();
  auto result = rig.capture->finish(rig.take);
  EXPECT_EQ(result.samples.size() + rig.capture->dropped(), std::size_t{kBlocks} * kLength);
  if (rig.capture->dropped() == 0) {
    for (std::size_t i = 0; i < result.samples.size(); ++i) {
      ASSERT_EQ(result.samples[i], float(i % 4096) / 4096.0f) << i;
    }
  }
}

// ---------------------------------------------------------------------------

struct MidiRig {
  std::unique_ptr<MidiCapture> capture = std::make_unique<MidiCapture>();
  CapturedEventList list;
  MidiRig() {
    capture->arm(48000, 120.0, 4, 4);
    list.active = true;
  }
  // One block with its events (note_on, pitch, velocity, offset).
  struct Ev {
    bool on;
    std::uint8_t pitch;
    std::uint8_t velocity;
    std::int32_t offset;
  };
  void block(const TransportSnapshot& t, std::uint32_t length, std::initializer_list<Ev> events) {
    capture->update_transport(t);
    for (const Ev& e : events) capture->record_event(e.on, 0, e.pitch, e.velocity, e.offset, t);
    capture->advance(length, t);
  }
};

TEST(MidiCapture, StampsSyncedEventsWithHostBeats) {
  MidiRig rig;
  rig.block(host_playing(8.0), 48000, {{true, 60, 100, 24000}, {false, 60, 0, -5}});
  rig.list.drain_from(*rig.capture);
  ASSERT_EQ(rig.list.events.size(), 2u);
  EXPECT_EQ(rig.list.events[0].position, 9.0);
  EXPECT_EQ(rig.list.events[1].position, 8.0);  // a negative offset counts as 0
  EXPECT_EQ(rig.capture->note_on_count(), 1u);
}

TEST(MidiCapture, PairsEventsIntoNotes) {
  MidiRig rig;
  // Synced from beat 4. 120 BPM: one beat is 24,000 samples and 500 ms.
  rig.block(host_playing(4.0), 24000,
            {{true, 60, 90, 0},
             {false, 60, 0, 240},  // 0.01 beats: the shortest note
             {true, 62, 0, 0},     // velocity 0: a note-off
             {true, 64, 70, 12000}});
  rig.block(host_playing(5.0), 24000, {{true, 64, 80, 0}});  // the same pitch again
  rig.block(host_playing(6.0), 24000, {{true, 67, 127, 0}, {true, 72, 100, 12000}});
  rig.block(host_playing(44.0), 24000, {{false, 67, 0, 0}});      // 38 beats held
  rig.block(host_playing(45.0), 24000, {{true, 48, 60, 23000}});  // still held at the end
  auto result = rig.capture->finish(rig.list);
  EXPECT_EQ(result.origin, 4.0);
  EXPECT_EQ(rig.capture->note_on_count(), 6u);
  ASSERT_EQ(result.notes.size(), 6u);
  const auto& n = result.notes;
  EXPECT_EQ(n[0].pitch, 60);
  EXPECT_EQ(n[0].duration, 0.0625);
  EXPECT_EQ(n[0].duration_ms, 40u);  // 31.25 ms raised to the minimum
  EXPECT_EQ(n[1].pitch, 64);
  EXPECT_EQ(n[1].start, 0.5);
  EXPECT_EQ(n[1].duration, 0.5);  // ended where the repeated note-on starts
  EXPECT_EQ(n[1].start_ms, 250u);
  EXPECT_EQ(n[1].duration_ms, 250u);
  EXPECT_EQ(n[1].velocity, 70);
  EXPECT_EQ(n[2].pitch, 64);
  EXPECT_EQ(n[2].start, 1.0);
  EXPECT_EQ(n[2].duration, 32.0);  // held to the take's end, 41 beats, capped
  EXPECT_EQ(n[3].pitch, 67);
  EXPECT_EQ(n[3].start, 2.0);
  EXPECT_EQ(n[3].duration, 32.0);  // 38 beats capped
  EXPECT_EQ(n[3].duration_ms, 16000u);
  EXPECT_EQ(n[4].pitch, 72);
  EXPECT_EQ(n[4].start, 2.5);
  EXPECT_EQ(n[5].pitch, 48);
  // Held at the end: the take ends at beat 46, 1/24 beat after the note-on,
  // so the note lasts the quarter-beat minimum.
  EXPECT_DOUBLE_EQ(n[5].start, 41.0 + 23000.0 / 24000.0);
  EXPECT_DOUBLE_EQ(n[5].duration, 0.25);
  EXPECT_EQ(n[5].velocity, 60);
}

TEST(MidiCapture, UnsyncedTakeIsMeasuredFromItsFirstEvent) {
  MidiRig rig;
  rig.block(host_stopped(), 36000, {});  // 1.5 beats of silence
  rig.block(host_stopped(), 24000, {{true, 50, 64, 0}, {false, 50, 0, 12000}});
  auto result = rig.capture->finish(rig.list);
  EXPECT_EQ(result.origin, 0.0);
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0].start, 0.0);
  EXPECT_EQ(result.notes[0].duration, 0.5);
}

TEST(MidiCapture, RingAndListLimits) {
  MidiRig rig;
  const TransportSnapshot t = host_playing(0.0);
  for (int i = 0; i < 4097; ++i) rig.capture->record_event(true, 0, 60, 100, i, t);
  EXPECT_EQ(rig.capture->note_on_count(), 4096u);  // the 4097th was dropped
  for (int round = 0; round < 8; ++round) {
    rig.list.drain_from(*rig.capture);
    for (int i = 0; i < 4096; ++i) rig.capture->record_event(false, 0, 60, 0, i, t);
  }
  rig.list.drain_from(*rig.capture);
  EXPECT_EQ(rig.list.events.size(), CapturedEventList::kMaxEvents);
  rig.capture->record_event(true, 0, 61, 100, 0, t);
  rig.list.drain_from(*rig.capture);  // consumed, not kept
  EXPECT_EQ(rig.list.events.size(), CapturedEventList::kMaxEvents);
  // The ring is empty again: the next 4096 events fit.
  for (int i = 0; i < 4096; ++i) rig.capture->record_event(true, 0, 61, 100, 0, t);
  EXPECT_EQ(rig.capture->note_on_count(), 4096u + 1u + 4096u);
}

TEST(MidiCapture, AudioThreadCallsAllocateNothing) {
  MidiRig rig;
  testing_support::AllocationCounter counter;
  for (int b = 0; b < 2000; ++b) {
    const TransportSnapshot t = b % 3 ? host_playing(b * 0.25) : host_stopped();
    rig.block(t, 512, {{true, 60, 100, 3}, {false, 60, 0, 400}});
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
