/*
 * Checks the tracking of sounding notes, velocity conversion, clamping of transport and preview
 * data, and the guards around the host's frame callbacks. A tracker remembers between calls which
 * notes sound, so the order of calls within a test matters. Its calls append to an output array:
 * the last argument is the number of events already there, and the result is the new total.
 */
#include "vst3/active_notes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"
#include "vst3/abi/frame_surface.h"
#include "vst3/preview_player.h"
#include "vst3/transport.h"

namespace {

using vst3::ActiveNotes;
using vst3::HostMidiEvent;

HostMidiEvent on(std::int32_t offset, std::uint8_t channel, std::uint8_t note, float v = 0.5f) {
  return HostMidiEvent{offset, v, channel, note, true};
}
HostMidiEvent off(std::int32_t offset, std::uint8_t channel, std::uint8_t note) {
  return HostMidiEvent{offset, 0.0f, channel, note, false};
}

// A repeated note-on for a sounding note needs two slots, the off before the on. When only one is
// left the off takes it and the on is left out, yet the note stays marked as sounding, so a later
// release still covers it.
TEST(ActiveNotes, RetriggerEmitsOffThenOnAndRoomForOneKeepsTheNoteSounding) {
  ActiveNotes notes;
  std::array<HostMidiEvent, 8> out{};
  const HostMidiEvent first[] = {on(3, 0, 60)};
  ASSERT_EQ(notes.track(true, first, out, 0), 1u);

  const HostMidiEvent again[] = {on(7, 0, 60, 1.0f)};
  ASSERT_EQ(notes.track(true, again, out, 0), 2u);
  EXPECT_EQ(out[0], off(7, 0, 60));
  EXPECT_EQ(out[1], (HostMidiEvent{7, 1.0f, 0, 60, true}));

  std::array<HostMidiEvent, 1> one{};
  ASSERT_EQ(notes.track(true, again, one, 0), 1u);
  EXPECT_EQ(one[0], off(7, 0, 60));
  EXPECT_TRUE(notes.sounding(0, 60));
}

TEST(ActiveNotes, ClampsMasksAndDropsOffsOfSilentNotes) {
  ActiveNotes notes;
  std::array<HostMidiEvent, 8> out{};
  // The first off has no sounding note and disappears. The note-on is brought into range: offset
  // -5 becomes 0, channel 18 & 15 is 2 and pitch 200 & 127 is 72. The last off therefore matches
  // it.
  const HostMidiEvent input[] = {off(0, 0, 40), on(-5, 18, 200, 0.0f), off(-1, 2, 72)};
  ASSERT_EQ(notes.track(true, input, out, 0), 2u);
  EXPECT_EQ(out[0].offset, 0);
  EXPECT_EQ(out[0].channel, 2);
  EXPECT_EQ(out[0].pitch, 72);
  EXPECT_FLOAT_EQ(out[0].velocity, 1.0f / 127.0f);  // velocity 0 plays as the softest step
  EXPECT_EQ(out[1], off(0, 2, 72));
  EXPECT_FALSE(notes.sounding(2, 72));
}

TEST(ActiveNotes, ReleaseAllGoesChannelByChannelLowestFirstWithinRoom) {
  ActiveNotes notes;
  std::array<HostMidiEvent, 8> out{};
  // Entered out of order on purpose, so the sorted release cannot come from the order of arrival.
  // Pitch 127 covers the top end of the range.
  const HostMidiEvent input[] = {on(0, 9, 36), on(0, 0, 64), on(0, 0, 60), on(0, 0, 127)};
  ASSERT_EQ(notes.track(true, input, out, 0), 4u);

  std::array<HostMidiEvent, 3> room{};
  ASSERT_EQ(notes.release_all(room, 0), 3u);
  EXPECT_EQ(room[0], off(0, 0, 60));
  EXPECT_EQ(room[1], off(0, 0, 64));
  EXPECT_EQ(room[2], off(0, 0, 127));
  EXPECT_TRUE(notes.sounding(9, 36));  // found no room

  // Disabled tracking releases the rest and ignores the input.
  const HostMidiEvent ignored[] = {on(0, 1, 50)};
  // Passing 2 marks two slots as taken, so the remaining release lands in out[2] and the total is
  // 3.
  ASSERT_EQ(notes.track(false, ignored, out, 2), 3u);
  EXPECT_EQ(out[2], off(0, 9, 36));
  EXPECT_FALSE(notes.sounding(1, 50));
  EXPECT_EQ(notes.release_all(out, 0), 0u);
}

TEST(ActiveNotes, AudioThreadCallsAllocateNothing) {
  ActiveNotes notes;
  std::array<HostMidiEvent, 256> out{};
  std::array<HostMidiEvent, 64> input{};
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = on(static_cast<std::int32_t>(i), static_cast<std::uint8_t>(i % 16),
                  static_cast<std::uint8_t>(i));
  }
  // Counting starts after the arrays are filled, so only the tracker calls and the two event
  // builders are measured.
  testing_support::AllocationCounter counter;
  std::size_t n = notes.track(true, input, out, 0);
  // All 64 notes still sound, so each one gives an off and an on. With the 64 releases that
  // follow, the output is filled to exactly its 256 slots.
  n = notes.track(true, input, out, n);
  n = notes.release_all(out, n);
  const HostMidiEvent built[] = {vst3::make_note_on_7bit(-1, 3, 4, 200),
                                 vst3::make_note_off(-1, 3, 4)};
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(n, 256u);  // 64 on, 64 off-and-on, 64 released
  EXPECT_EQ(built[0].offset, 0);
  EXPECT_EQ(built[1].offset, 0);
}

TEST(HostMidiEvent, SevenBitVelocities) {
  struct Case {
    std::uint8_t byte;
    float stored;
  };
  // The stored value is byte / 127 after the byte is held to 1 to 127, so 0 is stored as 1/127 and
  // 200 as 1.0.
  for (const Case c :
       {Case{0, 1.0f / 127.0f}, Case{200, 1.0f}, Case{127, 1.0f}, Case{64, 64.0f / 127.0f}}) {
    EXPECT_FLOAT_EQ(vst3::make_note_on_7bit(0, 0, 60, c.byte).velocity, c.stored) << int(c.byte);
  }
  EXPECT_EQ(on(0, 0, 0, 0.0f).velocity_7bit(), 1);
  EXPECT_EQ(on(0, 0, 0, 1.0f).velocity_7bit(), 127);
  // 0.5 * 127 is 63.5, which rounds up to 64.
  EXPECT_EQ(on(0, 0, 0, 0.5f).velocity_7bit(), 64);
}

TEST(BeatsPerSample, ClampsARawSnapshot) {
  // Tempo 500 is lowered to 300 and sample rate 0 is raised to 8000, giving 0.000625 beats a
  // sample with no division by zero.
  const auto r = vst3::beats_per_sample(vst3::TransportSnapshot{500.0, 0.0, 0});
  EXPECT_EQ(r.sample_rate, 8000.0);
  EXPECT_EQ(r.beats_per_sample, 300.0 / 60.0 / 8000.0);
}

TEST(PreviewSequenceBuild, CleansOrdersAndMeasures) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Fields are start, end, channel, pitch and velocity. The negative start and the NaN end drop
  // their notes, so four of six remain, sorted by start and then pitch. Channel 17 and pitch 200
  // are masked to 1 and 72, while velocity is clamped: 130 becomes 127 and 0 becomes 1. The note
  // from 1.0 to 1.005 is stretched to the minimum of 1/16 beat.
  std::vector<vst3::SequenceNote> notes = {
      {2.0, 3.0, 17, 200, 0}, {1.0, 1.005, 0, 60, 127}, {-0.5, 1.0, 0, 61, 90},
      {1.0, kNaN, 0, 62, 90}, {-0.0, 0.5, 1, 40, 130},  {1.0, 1.5, 0, 59, 90},
  };
  // The arguments are revision, origin and tempo: origin -3 becomes 0 and a NaN tempo falls back
  // to 120.
  const auto seq = vst3::PreviewSequence::build(7, -3.0, kNaN, std::move(notes));
  EXPECT_EQ(seq.revision, 7u);
  EXPECT_EQ(seq.tempo, 120.0);
  EXPECT_EQ(seq.origin, 0.0);
  ASSERT_EQ(seq.notes.size(), 4u);
  EXPECT_TRUE(std::signbit(seq.notes[0].start));  // negative zero stays, first
  EXPECT_EQ(seq.notes[0].velocity, 127);
  EXPECT_EQ(seq.notes[1].pitch, 59);
  EXPECT_EQ(seq.notes[2].pitch, 60);
  EXPECT_EQ(seq.notes[2].end, 1.0625);
  EXPECT_EQ(seq.notes[3].channel, 1);
  EXPECT_EQ(seq.notes[3].pitch, 72);
  EXPECT_EQ(seq.notes[3].velocity, 1);
  // The length is the latest end among the kept notes.
  EXPECT_EQ(seq.length, 3.0);
  EXPECT_EQ(vst3::PreviewSequence::build(1, 2.5, 500.0, {}).tempo, 300.0);
  EXPECT_EQ(vst3::PreviewSequence::build(1, 2.5, 5.0, {}).origin, 2.5);
  EXPECT_EQ(vst3::PreviewSequence::build(1, 2.5, 5.0, {}).length, 0.0);
}

// Records what the callbacks were given; answer is the event count the fake host claims, whatever
// the capacity.
struct FakeHost {
  int presents = 0;
  std::uint32_t asked = 0;
  std::uint32_t answer = 0;
  std::uint32_t waited = 0;
};

// The lambdas capture nothing, so they convert to plain function pointers and reach the host
// through the context pointer. The host must outlive the descriptor.
vst3::abi::FrameSurfaceDescriptor surface(FakeHost& host) {
  using vst3::abi::EditorInputEvent;
  return {vst3::abi::kFrameSurfaceVersion,
          sizeof(vst3::abi::FrameSurfaceDescriptor),
          &host,
          [](void* c, const std::uint8_t*, std::uint32_t, std::uint32_t) {
            ++static_cast<FakeHost*>(c)->presents;
          },
          [](void* c, EditorInputEvent*, std::uint32_t capacity) {
            auto* h = static_cast<FakeHost*>(c);
            h->asked = capacity;
            return h->answer;
          },
          [](void* c, std::uint32_t ms) -> std::uint8_t {
            static_cast<FakeHost*>(c)->waited = ms;
            // A nonzero answer other than 1 must still count as true.
            return 2;
          },
          [](void*, std::uint32_t) {}};
}

TEST(FrameSurfaceGuards, CallTheHostOnlyWithinTheBuffers) {
  FakeHost host;
  const auto d = surface(host);
  // Room for six pixels of four bytes. Width 0 and width 7 are refused, while 2 by 3 fills the
  // buffer exactly and gets through.
  std::vector<std::uint8_t> pixels(4 * 6);
  vst3::abi::present_frame_checked(d, pixels.data(), 6, 0, 3);
  vst3::abi::present_frame_checked(d, pixels.data(), 6, 7, 1);
  EXPECT_EQ(host.presents, 0);
  vst3::abi::present_frame_checked(d, pixels.data(), 6, 2, 3);
  EXPECT_EQ(host.presents, 1);

  std::array<vst3::abi::EditorInputEvent, vst3::abi::kEditorPollCapacity> events{};
  // More events than any buffer here can hold; the guard must cut the count to the capacity it
  // offered, 0 and then 64.
  host.answer = 99;
  EXPECT_EQ(vst3::abi::poll_input_checked(d, events.data(), 0), 0u);
  EXPECT_EQ(host.asked, 0u);
  EXPECT_EQ(vst3::abi::poll_input_checked(d, events.data(), events.size()), 64u);
  EXPECT_EQ(host.asked, 64u);

  // Frame delays are held between 1 and 100 ms, so 250 reaches the host as 100.
  EXPECT_TRUE(vst3::abi::wait_input_checked(d, vst3::abi::editor_frame_delay(250)));
  EXPECT_EQ(host.waited, 100u);
  EXPECT_EQ(vst3::abi::editor_frame_delay(0), 1u);
}

}  // namespace
