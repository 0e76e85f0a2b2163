/*
 * Tests write_format0 by comparing whole byte sequences, error values and a round trip through
 * parse_smf. Each test starts from the valid default Input and changes only what it is about, so
 * the fixed opening bytes can be skipped and the rest compared exactly. The refusal and acceptance
 * tables probe both sides of several limits.
 */
#include "midi/smf_format0.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "midi/smf_reader.h"

namespace midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults form a valid song: an empty track on channel 0 that ends at tick 1920, which is two
// quarters at 960 ticks each.
struct Input {
  SmfExportHeader song{1920, 500'000, 960};
  ExportTrack track{"Lead", {}, std::nullopt, 0};
  std::vector<SmfBend> bends;
  std::vector<SmfControl> controls;
  std::uint8_t range = 2;

  auto write() const { return write_format0(song, track, bends, controls, range); }
};

// A failed write is recorded with its error text and gives an empty vector. The error is read only
// when there is no value, as expected requires.
Bytes write_ok(const Input& in) {
  auto bytes = in.write();
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : error_text(bytes.error()));
  return bytes ? *bytes : Bytes{};
}

// The opening events of a "Lead" track at tempo 500,000 on channel 0 with range 2.
const Bytes kLeadOpening = {
    0x00, 0xFF, 0x03, 0x04, 'L',  'e',  'a',  'd',  0x00, 0xFF, 0x51, 0x03, 0x07,
    0xA1, 0x20, 0x00, 0xB0, 0x65, 0x00, 0x00, 0x64, 0x00, 0x00, 0x06, 0x02, 0x00,
    0x26, 0x00, 0x00, 0x65, 0x7F, 0x00, 0x64, 0x7F, 0x00, 0xE0, 0x00, 0x40,
};

// Skips 14 bytes of header chunk, 8 of track header and the fixed opening. It fits only files that
// keep the default name, tempo, channel and bend range, because another name length, for example,
// would shift the offset.
Bytes body_after_opening(const Bytes& file) {
  const std::size_t start = 22 + kLeadOpening.size();
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

TEST(Format0Writer, HeaderOpeningAndEndOfTrackOfAnEmptyTrack) {
  const Bytes file = write_ok(Input{});
  const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k'};
  // Guards the fixed offsets read below.
  ASSERT_GT(file.size(), 22u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
  const std::uint32_t length = (std::uint32_t{file[18]} << 24) | (std::uint32_t{file[19]} << 16) |
                               (std::uint32_t{file[20]} << 8) | file[21];
  // The stored length counts what follows the 22 bytes of chunk headers.
  EXPECT_EQ(length, file.size() - 22);
  EXPECT_EQ(Bytes(file.begin() + 22, file.begin() + 22 + 38), kLeadOpening);
  // End of Track at tick 1920 (0x8F 0x00).
  EXPECT_EQ(body_after_opening(file), (Bytes{0x8F, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Format0Writer, ProgramFollowsTheCentredBend) {
  Input in;
  // The program change is expected at delta 0 with its own status byte, 0xC0, since the bend
  // before it used 0xE0.
  in.track.program = 5;
  EXPECT_EQ(body_after_opening(write_ok(in)),
            (Bytes{0x00, 0xC0, 0x05, 0x8F, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Format0Writer, OneTickHoldsNoteOffBendControllerNoteOnInThatOrder) {
  Input in;
  // One note ends at 480 just as the next begins, so all the event kinds under test meet at that
  // tick.
  in.track.notes = {{0, 480, 60, 100}, {480, 960, 62, 90}};
  // Given out of tick order, and two of each kind at 480 to show their given order.
  in.controls = {{0, 480, 7, 5}, {0, 480, 1, 6}};
  in.bends = {{0, 480, 1.0f}, {0, 480, -1.0f}};
  // The deltas read as 7-bit groups: 0x83 0x60 is 3 * 128 + 96 = 480, and 0x87 0x40 is 7 * 128 +
  // 64 = 960.
  const Bytes expected = {
      0x00, 0x90, 60,   100,         // note-on at 0 carries its status after the bend
      0x83, 0x60, 0x80, 60,   0,     // at 480: the note-off (a real Note Off),
      0x00, 0xE0, 0x00, 0x60,        // the bends (+1 of 2 semitones: 12288,
      0x00, 0x00, 0x20,              // then -1: 4096, running status),
      0x00, 0xB0, 7,    5,           // the controllers in their given order,
      0x00, 1,    6,                 //
      0x00, 0x90, 62,   90,          // then the note-on
      0x83, 0x60, 0x80, 62,   0,     // note-off at 960
      0x87, 0x40, 0xFF, 0x2F, 0x00,  // End of Track at 1920
  };
  EXPECT_EQ(body_after_opening(write_ok(in)), expected);
}

TEST(Format0Writer, LongGapsAreBridgedWithEmptyTextEvents) {
  Input in;
  // The gap is longer than the 268,435,455 ticks that one delta can hold.
  in.song.end_tick = 300'000'000;
  in.track.notes = {{0, 300'000'000, 60, 100}};
  const Bytes expected = {
      0x00, 0x90, 60,   100,                     //
      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00,  // filler: delta 268,435,455
      0x8F, 0x86, 0xC6, 0x01, 0x80, 60,   0,     // 31,564,545, status again
      0x00, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(body_after_opening(write_ok(in)), expected);

  // Exactly two largest deltas: one filler, then the event with the largest delta.
  in.song.end_tick = 536'870'910;
  // With no notes, the End of Track itself has to cross the whole gap.
  in.track.notes = {};
  EXPECT_EQ(body_after_opening(write_ok(in)), (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00, 0xFF,
                                                     0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}));
}

TEST(Format0Writer, BendValues) {
  struct Case {
    float semitones;
    std::uint8_t range;
    std::uint16_t value;
  };
  // The centre is 8192 and the full range spans 8192 steps each way: 1 of 2 semitones gives 8192 +
  // 4096 = 12288. The upper end would be 16384, one more than 14 bits hold, so 16383 is expected.
  const Case cases[] = {
      {2.0f, 2, 16383}, {-2.0f, 2, 0},      {0.0f, 2, 8192},  {1.0f, 2, 12288},
      {-1.0f, 2, 4096}, {48.0f, 96, 12288}, {0.5f, 1, 12288},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pitch_bend_value(c.semitones, c.range), c.value)
        << c.semitones << "/" << int(c.range);
}

// Each case breaks one rule of an otherwise valid input and expects both the exact kind and the
// exact message. SizeBounds cases expect an empty message.
TEST(Format0Writer, RefusesBadInputWithTheStepsTexts) {
  struct Case {
    const char* what;
    void (*change)(Input&);
    SmfExportError::Kind kind;
    const char* message;
  };
  using K = SmfExportError::Kind;
  const Case cases[] = {
      {"range 0", [](Input& in) { in.range = 0; }, K::Invalid,
       "pitch-bend range outside 1..=96 semitones"},
      {"range 97", [](Input& in) { in.range = 97; }, K::Invalid,
       "pitch-bend range outside 1..=96 semitones"},
      {"bend above range",
       [](Input& in) {
         in.bends = {{0, 0, 2.001f}};
       },
       K::Invalid, "invalid bend track, tick or semitone offset"},
      {"bend NaN",
       [](Input& in) {
         // NaN makes ordered comparisons false, so a plain test for being above the range would
         // let it through.
         in.bends = {{0, 0, std::numeric_limits<float>::quiet_NaN()}};
       },
       K::Invalid, "invalid bend track, tick or semitone offset"},
      {"bend on track 1",
       [](Input& in) {
         // There is a single track, so index 0 is the only valid one.
         in.bends = {{1, 0, 0.0f}};
       },
       K::Invalid, "invalid bend track, tick or semitone offset"},
      {"bend after end",
       [](Input& in) {
         // One tick past the default end of 1920.
         in.bends = {{0, 1921, 0.0f}};
       },
       K::Invalid, "invalid bend track, tick or semitone offset"},
      {"same pitch one tick early",
       [](Input& in) {
         // A Note Off names only its channel and pitch, so with two sounding notes of one pitch it
         // would be unclear which one ends.
         in.track.notes = {{0, 480, 60, 100}, {479, 960, 60, 100}};
       },
       K::Invalid, "same-pitch notes overlap on the one output channel"},
      {"velocity 0",
       [](Input& in) {
         in.track.notes = {{0, 480, 60, 0}};
       },
       K::Invalid, "invalid note pitch, velocity or tick interval"},
      {"start equals end",
       [](Input& in) {
         in.track.notes = {{480, 480, 60, 100}};
       },
       K::Invalid, "invalid note pitch, velocity or tick interval"},
      {"tempo 16,777,216", [](Input& in) { in.song.base_micros = 16'777'216; }, K::Invalid,
       "tempo or PPQ outside SMF bounds"},
      {"tempo 0", [](Input& in) { in.song.base_micros = 0; }, K::Invalid,
       "tempo or PPQ outside SMF bounds"},
      {"PPQ 0", [](Input& in) { in.song.ppq = 0; }, K::Invalid, "tempo or PPQ outside SMF bounds"},
      {"PPQ 32,768", [](Input& in) { in.song.ppq = 32'768; }, K::Invalid,
       "tempo or PPQ outside SMF bounds"},
      {"control on track 1",
       [](Input& in) {
         in.controls = {{1, 0, 7, 100}};
       },
       K::Invalid, "invalid control track, tick, controller or value"},
      // A data byte holds seven bits: 128 would be written as 0.
      {"controller 128",
       [](Input& in) {
         in.controls = {{0, 0, 128, 100}};
       },
       K::Invalid, "invalid control track, tick, controller or value"},
      {"control value 128",
       [](Input& in) {
         in.controls = {{0, 0, 7, 128}};
       },
       K::Invalid, "invalid control track, tick, controller or value"},
      {"control past the end",
       [](Input& in) {
         in.controls = {{0, 1921, 7, 100}};
       },
       K::Invalid, "invalid control track, tick, controller or value"},
      {"channel 16", [](Input& in) { in.track.channel = 16; }, K::Invalid,
       "channel or program outside MIDI bounds"},
      {"end tick 2^32", [](Input& in) { in.song.end_tick = 1ull << 32; }, K::SizeBounds, ""},
      {"too many bends", [](Input& in) { in.bends.assign(262'145, SmfBend{}); }, K::SizeBounds, ""},
      {"name of 1025 bytes", [](Input& in) { in.track.name.assign(1025, 'x'); }, K::SizeBounds, ""},
  };
  for (const Case& c : cases) {
    // A fresh Input keeps one case's change from reaching the next.
    Input in;
    c.change(in);
    auto bytes = in.write();
    // Stops here if the write succeeded, because error() may not be called on a result that holds
    // a value.
    ASSERT_FALSE(bytes.has_value()) << c.what;
    EXPECT_EQ(bytes.error(), (SmfExportError{c.kind, c.message})) << c.what;
  }
}

// The counterpart of the refusal table: values exactly on a limit have to pass.
TEST(Format0Writer, AcceptsTheEdgesOfItsBounds) {
  const std::pair<const char*, void (*)(Input&)> cases[] = {
      {"tempo 16,777,215", [](Input& in) { in.song.base_micros = 16'777'215; }},
      {"bend of exactly the range",
       [](Input& in) {
         // Covers both ends of the range and both ends of the song, ticks 0 and 1920.
         in.bends = {{0, 0, -2.0f}, {0, 1920, 2.0f}};
       }},
      {"range 96", [](Input& in) { in.range = 96; }},
      {"controller and value 127 at the end",
       [](Input& in) {
         in.controls = {{0, 1920, 127, 127}};
       }},
      {"same pitch starting at the previous end",
       [](Input& in) {
         // Touching notes of one pitch are allowed, and they are given here with the later one
         // first.
         in.track.notes = {{480, 960, 60, 100}, {0, 480, 60, 100}};
       }},
      {"different pitches overlapping",
       [](Input& in) {
         // Overlap is refused only for equal pitches.
         in.track.notes = {{0, 960, 60, 100}, {480, 1440, 64, 100}};
       }},
  };
  for (const auto& [what, change] : cases) {
    Input in;
    change(in);
    auto bytes = in.write();
    EXPECT_TRUE(bytes.has_value()) << what << ": " << (bytes ? "" : error_text(bytes.error()));
  }
}

// The written file reads back through the library's own reader as one track.
TEST(Format0Writer, ReadsBackAsTheSameNotes) {
  Input in;
  // The note starting at 240 is given last but expected second, since the notes read back are
  // compared in order of their start.
  in.track.notes = {{0, 480, 60, 100}, {480, 960, 60, 90}, {240, 1200, 67, 70}};
  // The bend adds an event between the notes, so the deltas around it must still add up to the
  // right ticks.
  in.bends = {{0, 100, 0.5f}};
  auto imported = parse_smf(write_ok(in));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  ASSERT_EQ(imported->tracks.size(), 1u);
  EXPECT_EQ(imported->tracks[0].name, std::optional<std::string>("Lead"));
  EXPECT_EQ(imported->tracks[0].notes,
            (std::vector<SmfNote>{{0, 480, 60, 100}, {240, 1200, 67, 70}, {480, 960, 60, 90}}));
  // The last note ends at 1200, so 1920 can only come from the time of the End of Track event.
  EXPECT_EQ(imported->end_tick, 1920u);
}

}  // namespace
}  // namespace midi
