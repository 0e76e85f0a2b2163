// The host objects a render hands a plug-in: the input parameter changes and event
// list, and the output capture's event list and parameter changes, driven through the
// faces a plug-in sees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "com/component_handler.h"
#include "com/events.h"
#include "com/outputevents.h"
#include "com/outputparams.h"
#include "com/params.h"
#include "runtime/capture.h"
#include "runtime/sort.h"
#include "vst3/abi/interfaces.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

// Exercises the containers through which a host and a plug-in exchange events and parameter points
// while rendering, mainly by calling the interfaces the plug-in calls. The input side checks how
// queues, edits and routed events fill fixed room and what happens once it is full. The output
// side follows one cycle: a block is opened at a frame position, the plug-in writes with offsets
// relative to that block, the capture is finished, and the result is read back with offsets
// counted from the chunk start. Refused writes are checked through return codes and, for the
// capture, through counters.
std::vector<QueuePoint> points_of(IParamValueQueue* queue) {
  std::vector<QueuePoint> out;
  for (int32 i = 0; i < queue->getPointCount(); ++i) {
    QueuePoint p;
    EXPECT_EQ(queue->getPoint(i, &p.offset, &p.value), kResultOk);
    out.push_back(p);
  }
  return out;
}

// Exact comparison of doubles is right here, because the values are stored and read back without
// arithmetic.
MATCHER_P2(IsPoint, offset, value, "") {
  return arg.offset == offset && arg.value == value;
}

TEST(HostParameterChanges, QueuesAreClaimedOncePerParameterUpToTheirCount) {
  auto face = HostParameterChanges::create(3);
  // The interface pointer owns the object, and of() gives the host's view of the same object, so
  // the reference is good only while the pointer lives.
  HostParameterChanges& changes = HostParameterChanges::of(face.get());
  const ParamID a = 7, b = 9, c = 11, d = 13;
  int32 index = -1;
  EXPECT_EQ(face->addParameterData(nullptr, &index), nullptr);
  IParamValueQueue* qa = face->addParameterData(&a, &index);
  ASSERT_NE(qa, nullptr);
  EXPECT_EQ(index, 0);
  IParamValueQueue* qb = face->addParameterData(&b, &index);
  EXPECT_EQ(qb, face->getParameterData(1));
  EXPECT_EQ(face->addParameterData(&a, &index), qa);  // found again, not claimed twice
  EXPECT_EQ(index, 0);
  // The index is optional: a null pointer still claims the third and last queue.
  ASSERT_NE(face->addParameterData(&c, nullptr), nullptr);
  EXPECT_EQ(face->addParameterData(&d, &index), nullptr);  // all in use
  EXPECT_EQ(face->getParameterCount(), 3);
  EXPECT_EQ(face->getParameterData(3), nullptr);
  EXPECT_EQ(face->getParameterData(-1), nullptr);
  EXPECT_EQ(qa->getParameterId(), a);

  // A queue holds 32 points in the order written; offsets below 0 become 0.
  int32 at = -1;
  EXPECT_EQ(qa->addPoint(-5, 0.25, &at), kResultOk);
  EXPECT_EQ(at, 0);
  // The offsets fall from 99 to 69 and are kept in that order, so the queue does not sort. With
  // the first point this makes 32, and the next write is refused although its offset is valid.
  for (int32 i = 1; i < 32; ++i) EXPECT_EQ(qa->addPoint(100 - i, 0.5, nullptr), kResultOk);
  EXPECT_EQ(qa->addPoint(3, 0.5, &at), kOutOfMemory);
  EXPECT_THAT(points_of(qa)[0], IsPoint(0, 0.25));
  EXPECT_THAT(points_of(qa)[31], IsPoint(69, 0.5));
  int32 offset = 0;
  double value = 0;
  // Valid indices are 0 to 31, so 32 is the first one past the end. A null output pointer is
  // refused as well, even with a good index.
  EXPECT_EQ(qa->getPoint(32, &offset, &value), kInvalidArgument);
  EXPECT_EQ(qa->getPoint(-1, &offset, &value), kInvalidArgument);
  EXPECT_EQ(qa->getPoint(0, nullptr, &value), kInvalidArgument);

  // Clearing empties the queues without destroying them, so a pointer obtained earlier can still
  // be called and reports no points.
  changes.clear();
  EXPECT_EQ(face->getParameterCount(), 0);
  EXPECT_EQ(qa->getPointCount(), 0);
}

TEST(HostParameterChanges, EditsJoinTheirParametersQueueWithinTheBudget) {
  auto face = HostParameterChanges::create();
  HostParameterChanges& changes = HostParameterChanges::of(face.get());
  const std::vector<QueuePoint> lane = {{0, 0.1}, {40, 0.2}};
  // The lane is written first, because edits are merged into what a parameter's queue already
  // holds.
  ASSERT_TRUE(changes.write_queue(5, lane));
  changes.write_edit(5, 40, 0.9, 2);  // the same offset as the last point: replaced
  changes.write_edit(5, 50, 0.3, 2);  // appended
  changes.write_edit(6, 0, 0.4, 2);   // a new queue within the budget
  changes.write_edit(7, 0, 0.5, 2);   // the budget of 2 is used up: dropped
  ASSERT_EQ(face->getParameterCount(), 2);
  EXPECT_THAT(points_of(face->getParameterData(0)),
              testing::ElementsAre(IsPoint(0, 0.1), IsPoint(40, 0.9), IsPoint(50, 0.3)));
  EXPECT_THAT(points_of(face->getParameterData(1)), testing::ElementsAre(IsPoint(0, 0.4)));

  // A full queue's last point gives way to the newest edit.
  std::vector<QueuePoint> full;
  for (int32 i = 0; i < 32; ++i) full.push_back({i, 0.0});
  ASSERT_TRUE(changes.write_queue(8, full));
  // The queue holds offsets 0 to 31 when the edit for offset 100 arrives. The point at 31 is
  // overwritten and the count stays at 32, so the parameter still ends on its latest value.
  changes.write_edit(8, 100, 1.0, 256);
  const auto points = points_of(face->getParameterData(2));
  ASSERT_EQ(points.size(), 32u);
  EXPECT_THAT(points.back(), IsPoint(100, 1.0));

  full.push_back({32, 0.0});
  // The list is checked before a queue is claimed, so the refusal leaves the three queues of
  // parameters 5, 6 and 8 and no empty one for 9.
  EXPECT_FALSE(changes.write_queue(9, full));  // a 33rd point
  EXPECT_EQ(changes.in_use(), 3u);             // nothing claimed
}

TEST(ComponentHandler, RenderTakesEditsOnlyAsFarAsTheyFit) {
  auto face = ComponentHandler::create();
  ComponentHandler& h = ComponentHandler::of(face.get());
  for (int i = 0; i < 5; ++i) face->performEdit(static_cast<ParamID>(i), 0.5);
  std::vector<HostEdit> pending;
  // The room is reserved up front and matches the limit given to take_edits, so taking edits does
  // not have to grow the vector.
  pending.reserve(3);
  h.take_edits(pending, 3);
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].id, 0u);
  EXPECT_EQ(pending[2].id, 2u);
  EXPECT_EQ(h.queued_edit_count(), 2u);  // the later ones wait, in order
  // clear() keeps the capacity, so the second call has the same room as the first and collects the
  // two edits left over, 3 and 4.
  pending.clear();
  h.take_edits(pending, 3);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].id, 3u);
}

Event note_at(int32 offset, int16 pitch) {
  // Zeroing the whole event first puts it on bus 0, channel 0, at musical position 0, so a test
  // has to change just the field it is about.
  Event e{};
  e.type = kNoteOnEvent;
  e.sampleOffset = offset;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = 0.5f;
  return e;
}

TEST(HostEventList, HoldsItsRoomAndSortsRoutedEventsStably) {
  auto made = HostEventList::create(3);
  ASSERT_TRUE(made);
  IEventList* face = made->get();
  HostEventList& list = HostEventList::of(face);
  Event e = note_at(30, 60);
  EXPECT_EQ(face->addEvent(nullptr), kInvalidArgument);
  // This event, at offset 30, takes one of the three places and is later sorted behind the routed
  // ones although it came first.
  EXPECT_EQ(face->addEvent(&e), kResultOk);
  Event out{};
  EXPECT_EQ(face->getEvent(1, &out), kInvalidArgument);
  EXPECT_EQ(face->getEvent(-1, &out), kInvalidArgument);
  EXPECT_EQ(face->getEvent(0, nullptr), kInvalidArgument);

  // Routed events at chunk frames 110, 110, 140 into a sub-block starting at 100.
  const std::vector<CapturedEvent> routed = {
      {note_at(0, 61), 110, 0}, {note_at(0, 62), 110, 1}, {note_at(0, 63), 140, 2}};
  // Three more events would make four in a list of three. The call refuses them all together: the
  // next call still finds room for two, which it would not if part of this batch had been kept.
  EXPECT_EQ(to_string(list.route(routed, 100).error()),
            "VST3 event input exceeds its prepared storage");
  // The frame 110 less the start of 100 gives offset 10 for both events. That replaces the offset
  // of 0 which the events themselves carry.
  ASSERT_TRUE(list.route(std::span(routed).first(2), 100));
  EXPECT_EQ(face->getEventCount(), 3);
  std::vector<int> pitches;
  for (int32 i = 0; i < face->getEventCount(); ++i) {
    face->getEvent(i, &out);
    pitches.push_back(out.noteOn.pitch);
  }
  EXPECT_EQ(pitches, (std::vector<int>{61, 62, 60}));  // 10, 10, 30; equal offsets keep order
  EXPECT_EQ(face->addEvent(&e), kOutOfMemory);
  list.clear();
  EXPECT_EQ(face->getEventCount(), 0);
}

TEST(StableSort, EqualKeysKeepTheirOrderAtEveryLength) {
  // The lengths include the empty and the one-element case, neighbours such as 20 and 21, and 257,
  // one past a power of two.
  for (std::size_t n : {0, 1, 20, 21, 64, 257}) {
    std::vector<std::pair<int, int>> items, scratch(n);
    // The key takes 13 different values, so from length 20 on some repeat; items 0 and 13 both
    // have key 0. The second number records the original place, which makes a swap of equal keys
    // visible when the pairs are compared.
    for (std::size_t i = 0; i < n; ++i)
      items.push_back({static_cast<int>((i * 7919) % 13), static_cast<int>(i)});
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    // The scratch span is as long as the input. The comparison looks at the key alone, so the
    // order of equal items depends on the sort and not on their second number.
    stable_sort_bounded(std::span(items), std::span(scratch),
                        [](auto& a, auto& b) { return a.first < b.first; });
    EXPECT_EQ(items, expected) << n;
  }
}

// An output capture with event bus 0 (16 channels) and bus 2 (2 channels).
class OutputCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Besides the two buses this reserves 4 events, 8 bytes of event data, 6 text units, 2
    // parameter queues and 3 points. The limits are this small so that the tests can reach each of
    // them.
    auto built = build_output_capture({{0, 2}, 4, 8, 6, 2, 3});
    ASSERT_TRUE(built) << to_string(built.error());
    capture = std::move(*built);
    ASSERT_TRUE(store_event_output_buses(capture, {{"Out", 16, 0, true}, {"Two", 2, 2, true}}));
    // These pointers are borrowed from the capture and taken after it has been moved into its
    // final place; they must not be used once it is gone.
    events = capture.events.get();
    parameters = capture.parameters.get();
  }
  OutputEventList& event_list() { return OutputEventList::of(events); }

  OutputCaptureState capture;
  IEventList* events = nullptr;
  IParameterChanges* parameters = nullptr;
};

TEST_F(OutputCapture, ValidatesCopiesAndCountsEveryEventWrite) {
  static const std::uint8_t kTen[10] = {};
  // The array has three units, the two letters and the terminating zero, so a row may claim a text
  // length of 3 without reading past it.
  static const TChar kText[] = u"ab";
  ASSERT_TRUE(open_capture_block(capture, 0, 512));
  struct Case {
    const char* name;
    Event event;
    tresult result;
  };
  std::vector<Case> cases;
  // The event is passed by value, so each row edits its own copy and rows cannot affect one
  // another.
  const auto with = [](Event e, auto edit) {
    edit(e);
    return e;
  };
  cases.push_back({"note on", note_at(5, 60), kResultOk});
  cases.push_back({"pitch 128", note_at(5, 128), kInvalidArgument});
  cases.push_back({"bus 1 not in the table", with(note_at(5, 60), [](Event& e) { e.busIndex = 1; }),
                   kInvalidArgument});
  cases.push_back({"channel 2 of a two-channel bus",
                   with(note_at(5, 60),
                        [](Event& e) {
                          e.busIndex = 2;
                          e.noteOn.channel = 2;
                        }),
                   kInvalidArgument});
  // A block of 512 frames has offsets 0 to 511, so 512 is the first one outside.
  cases.push_back({"offset at the block end", note_at(512, 60), kInvalidArgument});
  cases.push_back({"ppq not a number",
                   with(note_at(5, 60), [](Event& e) { e.ppqPosition = std::nan(""); }),
                   kInvalidArgument});
  cases.push_back({"10 bytes with 8 left",
                   with(Event{},
                        [](Event& e) {
                          e.type = kDataEvent;
                          e.data = {10, kMidiSysEx, kTen};
                        }),
                   kOutOfMemory});
  cases.push_back({"type 9", with(Event{}, [](Event& e) { e.type = 9; }), kNotImplemented});
  cases.push_back({"chord text",
                   with(Event{},
                        [](Event& e) {
                          e.type = kChordEvent;
                          e.chord.textLen = 2;
                          e.chord.text = kText;
                        }),
                   kResultOk});
  // The chord before it used 3 of the 6 text units, two letters and an end mark. This text needs 3
  // and an end mark, 4 in all, and only 3 are left.
  cases.push_back({"text without room for its end",
                   with(Event{},
                        [](Event& e) {
                          e.type = kScaleEvent;
                          e.scale.textLen = 3;
                          e.scale.text = kText;
                        }),
                   kOutOfMemory});
  cases.push_back({"controller out",
                   with(Event{},
                        [](Event& e) {
                          e.type = kLegacyMIDICCOutEvent;
                          e.midiCCOut = {7, 3, 100, 55};
                        }),
                   kResultOk});
  cases.push_back({"fourth stored", note_at(6, 61), kResultOk});
  cases.push_back({"beyond the room", note_at(7, 62), kOutOfMemory});
  // The order of the rows matters, as they share one store: the accepted ones fill its four
  // places, which is why the last row finds none left.
  for (Case& c : cases) EXPECT_EQ(events->addEvent(&c.event), c.result) << c.name;
  EXPECT_EQ(events->addEvent(nullptr), kInvalidArgument);

  std::span<const CapturedEvent> stored;
  EventCaptureCounters counters;
  ASSERT_TRUE(event_list().read(stored, counters));
  // The five refused rows are the pitch, the bus, the channel, the offset and the position that is
  // not a number; the null pointer makes six.
  EXPECT_EQ(counters.invalid, 6u);  // the null event counts too
  EXPECT_EQ(counters.unsupported, 1u);
  // These are the data bytes, the scale text and the event beyond the fourth place.
  EXPECT_EQ(counters.storage, 3u);
  ASSERT_EQ(stored.size(), 4u);
  const Event& chord = stored[1].event;
  EXPECT_NE(chord.chord.text, kText);  // a copy in the capture's own store, terminated
  EXPECT_EQ(std::u16string(chord.chord.text), u"ab");
  EXPECT_EQ(stored[2].event.midiCCOut.value2, 0);  // no second byte for controller 7
  EXPECT_EQ(events->getEventCount(), 4);

  // Closed between blocks: nothing is shown or taken.
  ASSERT_TRUE(finish_event_capture_block(capture, 512));
  EXPECT_EQ(events->getEventCount(), 0);
  // The offset and pitch would be valid in an open block, so the refusal comes from the block
  // being closed.
  Event late = note_at(1, 60);
  EXPECT_EQ(events->addEvent(&late), kInvalidArgument);
}

TEST_F(OutputCapture, PlacesEachBlockFromTheChunkStartAndSortsAtTheEnd) {
  ASSERT_TRUE(open_capture_block(capture, 0, 4096));
  Event first = note_at(100, 60), second = note_at(5, 61);
  ASSERT_EQ(events->addEvent(&first), kResultOk);
  // Opening the second block hides the first block's event from the plug-in but keeps it for the
  // final result.
  ASSERT_TRUE(open_capture_block(capture, 4096, 4096));
  EXPECT_EQ(events->getEventCount(), 0);  // only the current block is shown
  ASSERT_EQ(events->addEvent(&second), kResultOk);
  Event shown{};
  ASSERT_EQ(events->getEvent(0, &shown), kResultOk);
  EXPECT_EQ(shown.noteOn.pitch, 61);
  ASSERT_TRUE(finish_event_capture_block(capture, 8192));
  auto done = read_completed_output(capture, 48000);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->events.size(), 2u);
  EXPECT_EQ(done->events[0].offset, 100u);
  // The second event was written at offset 5 of a block that starts at frame 4096, which gives
  // 4101.
  EXPECT_EQ(done->events[1].offset, 4101u);
  EXPECT_EQ(done->frames, 8192u);

  // After a reset there is no finished block to read, and asking for one is an error and not an
  // empty result.
  reset_event_capture(capture);
  EXPECT_EQ(to_string(read_completed_output(capture, 48000).error()),
            "there is no completed VST3 event output block");
}

TEST_F(OutputCapture, ChainsParameterPointsByOffset) {
  ASSERT_TRUE(open_capture_block(capture, 1000, 512));
  const ParamID id = 4, other = 5, third = 6;
  int32 queue_index = -1;
  IParamValueQueue* queue = parameters->addParameterData(&id, &queue_index);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue_index, 0);
  EXPECT_EQ(parameters->addParameterData(&id, &queue_index), queue);
  ASSERT_NE(parameters->addParameterData(&other, nullptr), nullptr);
  EXPECT_EQ(parameters->addParameterData(&third, nullptr), nullptr);  // 2 queues
  EXPECT_EQ(parameters->getParameterCount(), 2);

  struct Write {
    int32 offset;
    double value;
    tresult result;
    int32 position;
  };
  // Traced by offset: 50 is alone, 10 goes in front of it, and 30 lands between them at position
  // 1. Writing 30 again changes its value and takes no further storage. Values outside 0 to 1 and
  // offsets outside the block are refused, and so is a fourth point. On a refusal the position is
  // left untouched, so it still reads -1.
  const Write writes[] = {
      {50, 0.5, kResultOk, 0},
      {10, 0.1, kResultOk, 0},
      {30, 0.3, kResultOk, 1},
      {30, 0.35, kResultOk, 1},  // the same frame again: replaced in place
      {512, 0.5, kInvalidArgument, -1},
      {-1, 0.5, kInvalidArgument, -1},
      {20, 1.5, kInvalidArgument, -1},
      {20, std::nan(""), kInvalidArgument, -1},
      {60, 0.6, kOutOfMemory, -1},  // the store holds 3 points
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.offset);
    int32 position = -1;
    EXPECT_EQ(queue->addPoint(w.offset, w.value, &position), w.result);
    EXPECT_EQ(position, w.position);
  }
  EXPECT_EQ(queue->getPointCount(), 3);
  int32 offset = -1;
  double value = 0;
  std::vector<std::pair<int32, double>> chain;
  for (int32 i = 0; i < queue->getPointCount(); ++i) {
    ASSERT_EQ(queue->getPoint(i, &offset, &value), kResultOk);
    chain.push_back({offset, value});
  }
  EXPECT_EQ(chain, (std::vector<std::pair<int32, double>>{{10, 0.1}, {30, 0.35}, {50, 0.5}}));

  // The second block starts where the first ended, at 1000 plus 512. The queue pointer from the
  // first block stays usable but shows no points.
  ASSERT_TRUE(open_capture_block(capture, 1512, 512));
  EXPECT_EQ(parameters->getParameterCount(), 0);  // queues start empty each block
  EXPECT_EQ(queue->getPointCount(), 0);
  ASSERT_TRUE(finish_event_capture_block(capture, 1024));
  auto done = read_completed_output(capture, 48000);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->points.size(), 3u);  // the points stayed, in chunk order
  // The block began at frame 1000, so offsets 10 and 50 come back as 1010 and 1050.
  EXPECT_EQ(done->points[0].offset, 1010u);
  EXPECT_EQ(done->points[2].offset, 1050u);
  EXPECT_EQ(done->points[2].id, id);
  // The four are the offsets 512 and -1 and the values 1.5 and not a number. The refused third
  // parameter and the refused point at 60 are counted separately.
  EXPECT_EQ(done->parameter_counters.invalid, 4u);
  EXPECT_EQ(done->parameter_counters.queues, 1u);
  EXPECT_EQ(done->parameter_counters.storage, 1u);
}

TEST(OutputCaptureConfig, ReservesWhatItIsGivenOrRefuses) {
  struct Case {
    OutputCaptureConfig config;
    const char* error;  // empty: built
    bool events, parameters;
  };
  // Each side is optional: an empty configuration builds neither, buses with event room build the
  // event list, and queues with points build the parameter changes. A bus with no event room, or
  // text room with no bus, is contradictory and refused. The request for 2 to the power 62 data
  // bytes cannot be met and must come back as an error value, not as an exception.
  const Case cases[] = {
    {{}, "", false, false},
    {{{0}, 16, 0, 0, 0, 0}, "", true, false},
    {{{}, 0, 0, 0, 4, 8}, "", false, true},
    {{{0}, 0, 0, 0, 0, 0}, "invalid VST3 output capture configuration", false, false},
    {{{}, 0, 0, 16, 0, 0}, "invalid VST3 output capture configuration", false, false},
  // The sanitizers' allocators end the process on such a request instead of failing it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    {{{0}, 1, 1ull << 62, 0, 0, 0}, "could not reserve VST3 output capture storage", false, false},
#endif
  };
  for (const Case& c : cases) {
    auto built = build_output_capture(c.config);
    // An empty text marks a configuration that has to be built; error() is read only for the
    // others.
    if (*c.error != '\0') {
      EXPECT_EQ(to_string(built.error()), c.error);
      continue;
    }
    ASSERT_TRUE(built);
    EXPECT_EQ(static_cast<bool>(built->events), c.events);
    EXPECT_EQ(static_cast<bool>(built->parameters), c.parameters);
  }
}

}  // namespace
}  // namespace vst3host
