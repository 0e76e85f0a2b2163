/*
 * Feeds PreviewPlayer one audio block at a time and checks the note events it writes into a
 * caller's buffer. A playing transport places the sequence by the host's position, while a stopped
 * one lets an active preview run on its own clock. Auditioned notes go through a separate queue
 * and sound with or without a sequence. The cases cover looping, jumps, full note slots, a full
 * buffer and allocation during processing.
 */
#include "vst3/preview_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testing/allocation_counter.h"

namespace {

using vst3::HostMidiEvent;
using vst3::PreviewPlayer;
using vst3::PreviewSequence;
using vst3::SequenceNote;
using vst3::TransportSnapshot;

// 120 BPM at 48 kHz: 24,000 samples per beat; 4,800-sample blocks are 0.2 beats.
constexpr std::uint32_t kBlock = 4800;

// The last two values are playing and position_valid; here the host's position counts as usable.
TransportSnapshot playing_at(double position) {
  return TransportSnapshot{120.0, position, 48000, 4, 4, true, true};
}
TransportSnapshot stopped() {
  return TransportSnapshot{120.0, 0.0, 48000, 4, 4, false, false};
}

// The player keeps a pointer to the sequence member, so a rig must stay where it is after
// publish(). Later changes to the sequence are seen through that pointer.
struct Rig {
  PreviewPlayer player;
  PreviewSequence sequence;
  std::vector<HostMidiEvent> buffer = std::vector<HostMidiEvent>(256);

  std::vector<HostMidiEvent> block(const TransportSnapshot& t, std::uint32_t length = kBlock,
                                   bool wanted = true) {
    // process() returns how many events it wrote; the rest of the buffer holds old data and is
    // left out of the copy. That copy allocates, so the allocation test that expects zero calls
    // process() directly.
    const std::size_t n = player.process(length, t, wanted, false, buffer);
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)};
  }
  void publish(std::vector<SequenceNote> notes, double length = 0.0) {
    sequence.notes = std::move(notes);
    sequence.length = length;
    ++sequence.revision;
    player.set_sequence(&sequence);
  }
};

std::size_t count_on(const std::vector<HostMidiEvent>& events) {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                [](const HostMidiEvent& e) { return e.note_on; }));
}

TEST(PreviewPlayer, LoopsOverWholeBarsOnItsOwnClock) {
  struct Case {
    double length;
    double clock;  // 0.1 beats before the loop end
  };
  // The loop end is the length rounded up to whole bars of 4 beats: 5.0 becomes 8, 0.1 becomes 4,
  // and 8.0 stays 8.
  for (const Case c : {Case{5.0, 7.9}, Case{0.1, 3.9}, Case{8.0, 7.9}}) {
    Rig rig;
    rig.publish({{0.0, 0.05, 0, 60, 100}}, c.length);
    rig.player.set_preview_active(true);
    rig.player.set_preview_clock(c.clock);
    const auto events = rig.block(stopped());
    // The loop point falls in the middle of the block; the note at beat 0 starts there.
    ASSERT_EQ(events.size(), 2u) << c.length;
    // The remaining 0.1 beats are 2,400 samples. The note lasts 0.05 beats, or 1,200 samples, so
    // its end falls in the same block and the clock stops at beat 0.1.
    EXPECT_EQ(events[0], (HostMidiEvent{2400, 100.0f / 127.0f, 0, 60, true})) << c.length;
    EXPECT_FALSE(events[1].note_on);
    EXPECT_EQ(events[1].offset, 2400 + 1200);
    EXPECT_NEAR(rig.player.preview_clock(), 0.1, 1e-12);
  }
}

TEST(PreviewPlayer, StopsAtTheEndWithoutLoop) {
  Rig rig;
  rig.publish({{0.0, 1.0, 0, 60, 100}, {3.95, 4.5, 0, 62, 100}}, 4.0);
  rig.player.set_loop(false);
  rig.player.set_preview_active(true);
  rig.player.set_preview_clock(3.9);
  // The block covers beats 3.9 to 4.1, so the note at 3.95 starts. With looping on, the note at
  // beat 0 would start too and the count would be 2.
  auto first = rig.block(stopped());  // runs past the end once
  EXPECT_EQ(count_on(first), 1u);
  auto second = rig.block(stopped());
  EXPECT_EQ(count_on(second), 0u);
  EXPECT_FALSE(rig.player.preview_active());
  EXPECT_FALSE(rig.player.status().preview_active);
}

TEST(PreviewPlayer, ShortNoteStartsAndEndsInOneBlock) {
  Rig rig;
  // Start and end are equal, so the note-off is moved one sample after the note-on, from 2400 to
  // 2401.
  rig.publish({{0.1, 0.1, 3, 64, 127}});
  const auto events = rig.block(playing_at(0.0));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].note_on);
  EXPECT_EQ(events[0].offset, 2400);
  EXPECT_FALSE(events[1].note_on);
  EXPECT_EQ(events[1].offset, 2401);
  EXPECT_EQ(rig.player.status().active_slots, 0u);
}

TEST(PreviewPlayer, HostJumpBackEndsSoundingNotesFirst) {
  Rig rig;
  rig.publish({{3.0, 10.0, 0, 60, 100}, {3.5, 3.55, 0, 62, 100}});
  // Starting inside a held note sounds it at once.
  auto first = rig.block(playing_at(4.0));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (HostMidiEvent{0, 100.0f / 127.0f, 0, 60, true}));
  // Beat 4.2 is just where the previous block ended, so it counts as steady playback and the held
  // note is not started again.
  EXPECT_TRUE(rig.block(playing_at(4.2)).empty());
  // The note-off at offset 0 comes before anything new. Pitch 62 starts at 3.5, 0.1 beats or 2,400
  // samples in, and no new note-on for pitch 60 comes between them.
  const auto back = rig.block(playing_at(3.4));  // one beat back
  ASSERT_GE(back.size(), 2u);
  EXPECT_EQ(back[0], (HostMidiEvent{0, 0.0f, 0, 60, false}));
  EXPECT_TRUE(back[1].note_on);
  EXPECT_EQ(back[1].pitch, 62);
  EXPECT_EQ(back[1].offset, 2400);
}

TEST(PreviewPlayer, SixtyFifthNoteTakesSlotZero) {
  Rig rig;
  std::vector<SequenceNote> notes;
  // Starts are 0.001 beats, or 24 samples, apart, so the last falls at sample 1536, well inside
  // the block. The notes last 100 beats, so none ends by itself and the one note-off comes from
  // the slot being taken over.
  for (int i = 0; i < 65; ++i)
    notes.push_back({0.001 * i, 100.0, 0, static_cast<std::uint8_t>(i), 90});
  rig.publish(notes);
  const auto events = rig.block(playing_at(0.0));
  EXPECT_EQ(count_on(events), 65u);
  ASSERT_EQ(events.size(), 66u);
  const auto off =
      std::find_if(events.begin(), events.end(), [](const HostMidiEvent& e) { return !e.note_on; });
  const auto last_on = std::find_if(events.begin(), events.end(),
                                    [](const HostMidiEvent& e) { return e.pitch == 64; });
  // The replaced note ends at the same offset at which the new one starts, so 64 slots stay in
  // use.
  EXPECT_EQ(off->pitch, 0);
  EXPECT_EQ(off->offset, last_on->offset);
  EXPECT_EQ(rig.player.status().active_slots, 64u);
}

TEST(PreviewPlayer, FullBufferDropsEventsButFreesSlots) {
  Rig rig;
  std::vector<SequenceNote> notes;
  for (int i = 0; i < 60; ++i) notes.push_back({0.1, 0.3, 0, static_cast<std::uint8_t>(i), 90});
  for (int i = 0; i < 120; ++i) {
    // Starts run from 0.25 to about 0.262 and each note lasts 0.01 beats, so they begin and end
    // inside the second block. Channel and pitch together are unique, so no note repeats another.
    const double start = 0.25 + 0.0001 * i;
    notes.push_back({start, start + 0.01, static_cast<std::uint8_t>(1 + i % 2),
                     static_cast<std::uint8_t>(i / 2), 90});
  }
  rig.publish(notes);
  EXPECT_EQ(rig.block(playing_at(0.0)).size(), 60u);
  EXPECT_EQ(rig.player.status().active_slots, 60u);
  testing_support::AllocationCounter counter;
  const auto second = rig.block(playing_at(0.2));  // 60 note-offs + 240 events due
  // Counting stops before the checks, so what they allocate does not matter.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 1u);  // the test's own copy of the events
  EXPECT_EQ(second.size(), 256u);
  // 300 events are due and 256 fit. Slots are freed even when their note-off finds no room;
  // otherwise those notes would stay marked as sounding.
  EXPECT_EQ(rig.player.status().active_slots, 0u);
}

TEST(PreviewPlayer, AuditionEndsInTheThirdBlock) {
  Rig rig;
  const TransportSnapshot t = stopped();
  ASSERT_TRUE(rig.player.audition().queue({10, 0x12, 0xC5, 0}));  // masked to channel 2, pitch 69
  EXPECT_TRUE(rig.player.has_content());
  auto b1 = rig.block(t, 512, rig.player.has_content());
  ASSERT_EQ(b1.size(), 1u);
  // Velocity 0 is raised to 1/127, and pitch 0xC5 keeps its low seven bits, 0x45.
  EXPECT_EQ(b1[0], (HostMidiEvent{0, 1.0f / 127.0f, 2, 0x45, true}));
  EXPECT_TRUE(rig.block(t, 512, rig.player.has_content()).empty());
  EXPECT_TRUE(rig.player.has_content());  // the voice still sounds with the preview off
  auto b3 = rig.block(t, 512, rig.player.has_content());
  ASSERT_EQ(b3.size(), 1u);
  // The note ends after 2 x 512 + 416 = 1,440 samples, which is 30 ms at 48 kHz.
  EXPECT_EQ(b3[0], (HostMidiEvent{416, 0.0f, 2, 0x45, false}));
  EXPECT_FALSE(rig.player.has_content());
}

TEST(PreviewPlayer, AuditionQueueHoldsThirtyTwoRequests) {
  Rig rig;
  for (int i = 0; i < 32; ++i) {
    EXPECT_TRUE(rig.player.audition().queue({2000, 0, static_cast<std::uint8_t>(i), 100}));
  }
  // No block has run yet, so nothing has been taken from the queue and the 33rd request is
  // refused.
  EXPECT_FALSE(rig.player.audition().queue({2000, 0, 99, 100}));
  EXPECT_EQ(count_on(rig.block(stopped(), 512)), 32u);
  EXPECT_EQ(rig.player.audition().active_voices(), 32u);
  // A 33rd voice replaces voice 0; bypass then ends everything at offset 0.
  rig.player.audition().queue({2000, 0, 100, 100});
  auto events = rig.block(stopped(), 512);
  EXPECT_EQ(events.size(), 2u);
  const std::size_t n = rig.player.process(512, stopped(), true, true, rig.buffer);
  EXPECT_EQ(n, 32u);
  EXPECT_EQ(rig.player.audition().active_voices(), 0u);
}

TEST(PreviewPlayer, BlocksAllocateNothing) {
  Rig rig;
  std::vector<SequenceNote> notes;
  for (int i = 0; i < 40; ++i)
    notes.push_back({0.5 * i, 0.5 * i + 0.7, 0, static_cast<std::uint8_t>(40 + i % 12), 80});
  rig.publish(notes, 20.0);
  std::vector<HostMidiEvent>& buffer = rig.buffer;
  testing_support::AllocationCounter counter;
  double pos = 0.0;
  for (int i = 0; i < 200; ++i, pos += 0.2) {
    rig.player.process(kBlock, playing_at(pos), true, false, buffer);
  }
  rig.player.set_preview_active(true);
  // 600 blocks of 0.2 beats are 120 beats, or six passes through the 20-beat loop, with 12
  // auditions on the way.
  for (int i = 0; i < 600; ++i) {
    if (i % 50 == 0) rig.player.audition().queue({100, 1, 60, 100});
    rig.player.process(kBlock, stopped(), true, false, buffer);
  }
  rig.player.all_notes_off(buffer, 0);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

TEST(PreviewPlayer, StoppedPreviewFollowsTheHostCursor) {
  Rig rig;
  rig.publish({}, 8.0);
  // Set after publishing and read through the player's pointer. The clock becomes host position
  // minus origin, 5.5 - 2.0 = 3.5.
  rig.sequence.origin = 2.0;
  rig.block(TransportSnapshot{120.0, 5.5, 48000, 4, 4, false, true});
  EXPECT_EQ(rig.player.preview_clock(), 3.5);
  EXPECT_EQ(rig.player.status().playhead, 3.5);
}

}  // namespace
