// What a MIDI-capable component reads from and writes to the host around a
// block, and the texts of the capture parameters.

#include "vst3/abi/host_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vst3/abi/block_road.h"
#include "vst3/abi/com_object.h"
#include "vst3/capture_parameters.h"

namespace {

using namespace vst3::abi;

TEST(HostTransport, ContextFieldsAndTheirDefaults) {
  struct Case {
    double rate;
    std::uint32_t expected;
  };
  // The rate is rounded to the nearest whole number, with halves going up: 96000.5 gives 96001.
  // Zero and NaN cannot be rates and fall back to 48000.
  const Case cases[] = {{44100.4, 44100},
                        {0.0, 48000},
                        {std::numeric_limits<double>::quiet_NaN(), 48000},
                        {96000.5, 96001}};
  for (const Case& c : cases) {
    ProcessContext context{};
    context.sampleRate = c.rate;
    EXPECT_EQ(transport_from_context(&context).sample_rate, c.expected) << c.rate;
  }
  ProcessContext context{};
  // The time signature is flagged valid but its fields are still zero, so 4/4 is expected. The
  // tempo flag is left out, so 90 is ignored in favour of 120.
  context.state = kTimeSigValid | kPlaying | kProjectTimeMusicValid;
  context.tempo = 90.0;  // not flagged valid
  context.projectTimeMusic = 8.5;
  const vst3::TransportSnapshot t = transport_from_context(&context);
  EXPECT_EQ(t.numerator, 4);
  EXPECT_EQ(t.denominator, 4);
  EXPECT_EQ(t.tempo, 120.0);
  EXPECT_TRUE(t.playing);
  EXPECT_TRUE(t.position_valid);
  EXPECT_EQ(t.position, 8.5);
  EXPECT_FALSE(transport_from_context(nullptr).position_valid);
}

// Events handed in, and the events written back.
class Events final : public ComObject<Events, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IEventList::iid, 0}};
  Events() : ComObject({&kTable}) {}
  int32 getEventCount() { return static_cast<int32>(events.size()); }
  tresult getEvent(int32 index, Event* e) {
    // Lets a test make one index fail. The default of -1 matches no real index, so every event is
    // readable until a test sets it.
    if (index == unreadable) return kResultFalse;
    *e = events[static_cast<std::size_t>(index)];
    return kResultOk;
  }
  tresult addEvent(Event* e) {
    events.push_back(*e);
    return kResultOk;
  }
  IEventList* list() { return face_as<IEventList, 0>(); }
  std::vector<Event> events;
  int32 unreadable = -1;
  static constexpr IEventListVtbl kTable{unknown_slots<0>(), entry<0, &Events::getEventCount>,
                                         entry<0, &Events::getEvent>, entry<0, &Events::addEvent>};

 private:
  ~Events() = default;
};

TEST(HostEvents, NotesInAndOut) {
  auto* in = new Events;
  Event on{};
  on.type = kNoteOnEvent;
  on.sampleOffset = -5;
  // Channel and pitch lie outside the MIDI range on purpose: 17 wraps to 1 and 200 to 72. Velocity
  // 0.5 becomes 63.5 of 127, which rounds to 64.
  on.noteOn = {17, 200, 0.0f, 0.5f, 0, -1};
  Event quiet = on;
  quiet.noteOn.velocity = 0.001f;  // rounds to 0 of 127: a note-off
  Event data{};
  data.type = kDataEvent;
  in->events = {on, data, quiet, on};
  // The fourth event cannot be read and the data event is no note, so only two of the four events
  // are counted.
  in->unreadable = 3;
  vst3::HostMidiEvent read[4];
  ASSERT_EQ(read_host_events(in->list(), read), 2u);
  EXPECT_TRUE(read[0].note_on);
  EXPECT_EQ(read[0].offset, 0);
  EXPECT_EQ(read[0].channel, 1);
  EXPECT_EQ(read[0].pitch, 200 & 127);
  EXPECT_FLOAT_EQ(read[0].velocity, 64.0f / 127.0f);
  EXPECT_FALSE(read[1].note_on);
  EXPECT_EQ(read_host_events(in->list(), std::span(read, 1)), 1u);  // capacity
  EXPECT_EQ(read_host_events(nullptr, read), 0u);
  in->release();

  auto* out = new Events;
  vst3::TransportSnapshot t;
  t.tempo = 120.0;
  t.sample_rate = 48000;
  t.position = 2.0;
  t.position_valid = true;
  // The later note stands first, and the output is expected in this same order, not sorted by
  // offset. 24000 frames at 48000 Hz are 0.5 s, one quarter note at 120 BPM, so position 2.0
  // becomes 3.0.
  const vst3::HostMidiEvent notes[] = {vst3::make_note_on(24000, 3, 60, 0.75f),
                                       vst3::make_note_off(0, 3, 60)};
  write_host_events(out->list(), notes, t);
  ASSERT_EQ(out->events.size(), 2u);
  EXPECT_EQ(out->events[0].type, kNoteOnEvent);
  EXPECT_DOUBLE_EQ(out->events[0].ppqPosition, 3.0);  // half a second at 120 BPM
  EXPECT_EQ(out->events[0].flags, 1);
  EXPECT_EQ(out->events[0].noteOn.noteId, -1);
  EXPECT_FLOAT_EQ(out->events[0].noteOn.velocity, 0.75f);
  EXPECT_EQ(out->events[1].type, kNoteOffEvent);
  EXPECT_EQ(out->events[1].noteOff.velocity, 0.0f);
  out->release();
}

TEST(CaptureParameterTexts, ShownAndTyped) {
  // A two-state parameter switches at exactly 0.5: this value already shows the upper text, while
  // 0.49 below still shows the lower one.
  EXPECT_EQ(vst3::capture_parameter_text(0, 0.5), "MIDI");
  EXPECT_EQ(vst3::capture_parameter_text(1, 0.49), "Idle");
  EXPECT_EQ(vst3::capture_parameter_text(3, 0.7), "On");
  EXPECT_EQ(vst3::capture_parameter_text(5, 0.78), "78%");
  EXPECT_EQ(vst3::capture_parameter_text(5, -3.0), "0%");
  // Repeated percent signs are tolerated, but a sign without a number, as in the last check, gives
  // no value.
  EXPECT_EQ(vst3::parse_capture_parameter_text(5, "25%%"), 0.25);
  EXPECT_EQ(vst3::parse_capture_parameter_text(0, " Audio "), 0.0);
  // The words belong to the parameter: "on" means nothing to id 0, so the result is empty and not
  // a guess at 1.0.
  EXPECT_EQ(vst3::parse_capture_parameter_text(0, "on"), std::nullopt);
  EXPECT_EQ(vst3::parse_capture_parameter_text(4, "TRUE"), 1.0);
  EXPECT_EQ(vst3::parse_capture_parameter_text(5, "%"), std::nullopt);
}

}  // namespace
