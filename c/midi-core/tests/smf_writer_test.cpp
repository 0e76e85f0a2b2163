/*
 * Encodes exports and compares the written bytes, the refusal texts and what parse_smf reads back.
 * Byte tests run encode_ok for a whole file and then track_body for the events of one track, so
 * their expected lists hold no chunk heads. In an encode_smf file the tempo track comes first and
 * the note tracks follow from index 1. Tests near the end also call push_track_event and
 * write_smf_chunks directly, to check delta splitting and running status on chosen events.
 */
#include "midi/smf_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "midi/smf_reader.h"

namespace midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fields are end tick, microseconds per quarter and ticks per quarter: 1920 is four quarters,
// and every track's End of Track is expected at that tick.
const SmfExportHeader kHeader{1920, 500'000, 480};

// Uses channel 0 and no program, so the track body holds just the name, the notes and the end.
std::vector<ExportTrack> one_track(std::vector<SmfNote> notes) {
  return {ExportTrack{"Piano", std::move(notes), std::nullopt, 0}};
}

// A refusal is recorded with its text and an empty file is returned. The default arguments leave
// tempo to the header and add no meter change.
Bytes encode_ok(const SmfExportHeader& header, const std::vector<ExportTrack>& tracks,
                const ExportTempos& tempos = {}, const std::vector<Meter>& meters = {}) {
  auto bytes = encode_smf(header, tracks, tempos, meters);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : error_text(bytes.error()));
  return bytes ? *bytes : Bytes{};
}

// The event bytes of track `index` (0 = the tempo track).
Bytes track_body(const Bytes& file, std::size_t index) {
  // Skips the header chunk: 4 bytes of id, 4 of length and 6 of data.
  std::size_t pos = 14;
  for (;;) {
    // Chunk lengths are stored with the high byte first.
    const std::uint32_t length = (std::uint32_t{file[pos + 4]} << 24) |
                                 (std::uint32_t{file[pos + 5]} << 16) |
                                 (std::uint32_t{file[pos + 6]} << 8) | file[pos + 7];
    // The test sees the index before it is lowered, so index 0 returns the first track. The index
    // must name a track the file has.
    if (index-- == 0)
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                   file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    pos += 8 + length;
  }
}

TEST(SmfWriter, EmptyExportMatchesTheCommittedFile) {
  std::ifstream in(MIDI_CORE_FIXTURES_DIR "/empty_export.mid", std::ios::binary);
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const Bytes fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One empty track is passed because an export without note tracks is refused.
  const std::vector<ExportTrack> tracks = {ExportTrack{"", {}, std::nullopt, 0}};
  EXPECT_EQ(encode_ok(SmfExportHeader{0, 500'000, 480}, tracks), fixture);
}

TEST(SmfWriter, NoteOffBeforeNoteOnAtOneTickAndRunningStatus) {
  const Bytes file = encode_ok(kHeader, one_track({{0, 480, 60, 100}, {480, 960, 60, 90}}));
  // 0x83 0x60 is 480 ticks, and 0x87 0x40 is 7 × 128 + 64 = 960, from the last Note Off at 960 to
  // the end at 1920. Were the second Note On written before the Note Off at 480, that Note Off
  // would cut the new note short.
  const Bytes expected = {
      0x00, 0xFF, 0x03, 0x05, 'P', 'i',  'a',  'n',  'o',  0x00,
      0x90, 60,   100,            // Note On with its status
      0x83, 0x60, 0x80, 60,   0,  // Note Off at 480 writes its own status
      0x00, 0x90, 60,   90,       // then the second Note On
      0x83, 0x60, 0x80, 60,   0,   0x87, 0x40, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(track_body(file, 1), expected);
}

TEST(SmfWriter, ConsecutiveNoteOnsShareTheirStatusByte) {
  std::vector<ExportTrack> tracks = {
      ExportTrack{"", {{0, 960, 60, 100}, {0, 960, 64, 101}}, 40, 3}};
  const Bytes file = encode_ok(kHeader, tracks);
  // Program 40 on channel 3 becomes 0xC3 40 before the notes. The second Note On and the second
  // Note Off each omit the status they share with the message before. An empty name still writes
  // its event, with length 0.
  const Bytes expected = {
      0x00, 0xFF, 0x03, 0x00, 0x00, 0xC3, 40, 0x00, 0x93, 60,   100,  0x00, 64,   101,
      0x87, 0x40, 0x83, 60,   0,    0x00, 64, 0,    0x87, 0x40, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(track_body(file, 1), expected);
}

TEST(SmfWriter, TempoTrackOrdersTempoChangesBeforeMeters) {
  const ExportTempos tempos{{{0, 400'000}, {960, 600'000}}, TimeSignature{6, 8}};
  const std::vector<Meter> meters = {{960, 3, 4}};
  const Bytes file = encode_ok(kHeader, one_track({}), tempos, meters);
  // 0x061A80 is 400,000 and 0x0927C0 is 600,000; the header's 500,000 does not appear because the
  // list gives its own opening tempo. Units are written as powers of two, so 6/8 gives 6, 3 and
  // 3/4 gives 3, 2.
  const Bytes expected = {
      0x00, 0xFF, 0x03, 0x05, 'T',  'e',  'm', 'p', 'o', 0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A,
      0x80, 0x00, 0xFF, 0x58, 0x04, 6,    3,   24,  8,   0x87, 0x40, 0xFF, 0x51, 0x03, 0x09,
      0x27, 0xC0, 0x00, 0xFF, 0x58, 0x04, 3,   2,   24,  8,    0x87, 0x40, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(track_body(file, 0), expected);
  // An opening that is not a signature writes none.
  const Bytes plain = encode_ok(kHeader, one_track({}), ExportTempos{{}, TimeSignature{0, 4}});
  // The name takes 9 bytes, the header's tempo 7 and the end 5, of which 2 are the delta 1920. A
  // signature would add 8.
  EXPECT_EQ(track_body(plain, 0).size(), 9u + 7u + 5u);
}

TEST(SmfWriter, LongDeltasAreBridgedWithEmptyTexts) {
  const SmfExportHeader header{1ull << 29, 500'000, 480};
  const Bytes file = encode_ok(header, one_track({}));
  // A delta of at most four bytes reaches 268,435,455. The end at 2^29 = 536,870,912 needs two of
  // those, and the remaining 2 ticks go on End of Track.
  const Bytes tail = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00,  // delta 268,435,455
                      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00, 0x02, 0xFF, 0x2F, 0x00};
  const Bytes body = track_body(file, 0);
  ASSERT_GE(body.size(), tail.size());
  EXPECT_EQ(Bytes(body.end() - static_cast<std::ptrdiff_t>(tail.size()), body.end()), tail);
  EXPECT_EQ(body.size(), 9u + 7u + tail.size());
}

TEST(SmfWriter, RefusesBadExportsWithTheirText) {
  struct Case {
    const char* what;
    SmfExportHeader header;
    std::vector<ExportTrack> tracks;
    ExportTempos tempos;
    std::vector<Meter> meters;
    std::string text;
  };
  std::vector<ExportTrack> many(129, ExportTrack{"", {}, std::nullopt, 0});
  // Each track stays below the limit, but together they hold 262,146 notes, so the limit is on the
  // sum over tracks.
  std::vector<ExportTrack> crowded(
      2, ExportTrack{"", std::vector<SmfNote>(131'073, SmfNote{0, 1, 60, 1}), std::nullopt, 0});
  const std::string meter_order =
      "invalid SMF export: meter changes must follow the opening in tick order within the file";
  const std::string bad_note = "invalid SMF export: invalid note pitch, velocity or tick interval";
  const std::string size = "SMF export exceeds its supported size bounds";
  // Limits are tested one step outside: 1921 against an end of 1920, or 129 tracks against 128.
  // Ticks must rise strictly, so two meters at 960 or two tempos at 0 are refused. A tempo list
  // must open at 0, whereas a meter change may not be there because the opening signature travels
  // with the tempos. PPQ stops at 32,767, since the top bit of the division marks SMPTE time.
  const Case cases[] = {
      {"meter change at 0", kHeader, one_track({}), {}, {{0, 3, 4}}, meter_order},
      {"meter changes out of order",
       kHeader,
       one_track({}),
       {},
       {{960, 3, 4}, {960, 4, 4}},
       meter_order},
      {"meter change after the end", kHeader, one_track({}), {}, {{1921, 3, 4}}, meter_order},
      {"meter unit 3",
       kHeader,
       one_track({}),
       {},
       {{480, 3, 3}},
       "invalid SMF export: unrepresentable time signature"},
      {"meter beats 0",
       kHeader,
       one_track({}),
       {},
       {{480, 0, 4}},
       "invalid SMF export: unrepresentable time signature"},
      {"ppq 0",
       {1920, 500'000, 0},
       one_track({}),
       {},
       {},
       "invalid SMF export: tempo or PPQ outside SMF bounds"},
      {"ppq 32768",
       {1920, 500'000, 32768},
       one_track({}),
       {},
       {},
       "invalid SMF export: tempo or PPQ outside SMF bounds"},
      {"base micros 0",
       {1920, 0, 480},
       one_track({}),
       {},
       {},
       "invalid SMF export: tempo or PPQ outside SMF bounds"},
      {"no note track", kHeader, {}, {}, {}, size},
      {"129 note tracks", kHeader, many, {}, {}, size},
      {"end tick 2^32", {1ull << 32, 500'000, 480}, one_track({}), {}, {}, size},
      {"more than 262,144 notes", kHeader, crowded, {}, {}, size},
      {"a name of 1,025 bytes",
       kHeader,
       {ExportTrack{std::string(1025, 'a'), {}, std::nullopt, 0}},
       {},
       {},
       size},
      {"channel 16",
       kHeader,
       {ExportTrack{"", {}, std::nullopt, 16}},
       {},
       {},
       "invalid SMF export: channel or program outside MIDI bounds"},
      {"program 128",
       kHeader,
       {ExportTrack{"", {}, 128, 0}},
       {},
       {},
       "invalid SMF export: channel or program outside MIDI bounds"},
      {"velocity 0", kHeader, one_track({{0, 10, 60, 0}}), {}, {}, bad_note},
      {"velocity 128", kHeader, one_track({{0, 10, 60, 128}}), {}, {}, bad_note},
      {"start = end", kHeader, one_track({{10, 10, 60, 1}}), {}, {}, bad_note},
      {"key 128", kHeader, one_track({{0, 10, 128, 1}}), {}, {}, bad_note},
      {"note past the end", kHeader, one_track({{0, 1921, 60, 1}}), {}, {}, bad_note},
      {"tempo 0",
       kHeader,
       one_track({}),
       {{{0, 0}}, {}},
       {},
       "invalid SMF export: tempo outside 1..=0xffffff"},
      {"tempo past the end",
       kHeader,
       one_track({}),
       {{{0, 1}, {1921, 1}}, {}},
       {},
       "invalid SMF export: a tempo change lies past the end of the file"},
      {"tempos out of order",
       kHeader,
       one_track({}),
       {{{0, 1}, {0, 2}}, {}},
       {},
       "invalid SMF export: a tempo map is not in tick order"},
      {"first tempo at tick 10",
       kHeader,
       one_track({}),
       {{{10, 500'000}}, {}},
       {},
       "invalid SMF export: a tempo map opens at the first tick"},
  };
  for (const Case& c : cases) {
    auto bytes = encode_smf(c.header, c.tracks, c.tempos, c.meters);
    // The error may only be read when there is no value, so an accepted case ends the test here.
    ASSERT_FALSE(bytes.has_value()) << c.what;
    EXPECT_EQ(error_text(bytes.error()), c.text) << c.what;
  }
  // At the bounds the export is accepted.
  std::vector<ExportTrack> full(128, ExportTrack{std::string(1024, 'a'), {}, 127, 15});
  // All the permitted notes go into one track, which shows that there is no smaller limit per
  // track. They are also identical, so notes stacked on one key are accepted.
  full[0].notes.assign(262'144, SmfNote{0, 1, 127, 127});
  EXPECT_TRUE(encode_smf({(1ull << 32) - 1, 0xFFFFFF, 32767}, full, {}, {}).has_value());
}

TEST(SmfWriter, PushTrackEventSplitsOnlyBeyondFourBytes) {
  TrackEvents track;
  // The delta given here does not matter: push_track_event works it out from the two ticks it is
  // passed.
  TrackEvent on{0, TrackEventKind::NoteOn, 0, 60, 1, 0, {}};
  // The distance between the ticks counts, not their size: 0x0FFFFFFF from 100 onwards still fits
  // one delta.
  ASSERT_TRUE(push_track_event(track, 100, 100 + 0x0FFFFFFF, on));
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(track[0].delta, 0x0FFFFFFFu);
  ASSERT_TRUE(push_track_event(track, 0, 0x10000000, on));
  // 0x10000000 is one more than a delta holds, so an empty Text takes 0x0FFFFFFF and the event
  // keeps the remaining 1.
  ASSERT_EQ(track.size(), 3u);
  EXPECT_EQ(track[1].kind, TrackEventKind::Text);
  EXPECT_EQ(track[1].delta, 0x0FFFFFFFu);
  EXPECT_EQ(track[2].delta, 1u);
}

// A meta event between two channel messages of one status ends running status:
// the second message writes its status again, and the reader reads both notes.
TEST(SmfWriter, AMarkerOrTextBetweenNotesEndsRunningStatus) {
  for (const TrackEventKind meta : {TrackEventKind::Marker, TrackEventKind::Text}) {
    const TrackEvents events = {
        {0, TrackEventKind::NoteOn, 0, 60, 100, 0, {}},
        {0, meta, 0, 0, 0, 0, "A"},
        {0, TrackEventKind::NoteOn, 0, 64, 90, 0, {}},
        {480, TrackEventKind::NoteOff, 0, 60, 0, 0, {}},
        {0, TrackEventKind::NoteOff, 0, 64, 0, 0, {}},
        {0, TrackEventKind::EndOfTrack, 0, 0, 0, 0, {}},
    };
    const std::uint8_t type = meta == TrackEventKind::Marker ? 0x06 : 0x01;
    // The span covers a single track, so the file has no tempo track and index 0 below is this
    // one.
    auto file = write_smf_chunks(0, 480, std::span(&events, 1));
    ASSERT_TRUE(file.has_value()) << file.error();
    // The second Note On repeats 0x90 after the meta event, while the second Note Off, with
    // nothing between, leaves out 0x80.
    const Bytes expected = {
        0x00, 0x90, 60,   100, 0x00, 0xFF, type, 0x01, 'A',  0x00, 0x90, 64,   90,
        0x83, 0x60, 0x80, 60,  0,    0x00, 64,   0,    0x00, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(track_body(*file, 0), expected);
    auto imported = parse_smf(*file);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    ASSERT_EQ(imported->tracks.size(), 1u);
    const std::vector<SmfNote> notes = {{0, 480, 60, 100}, {0, 480, 64, 90}};
    EXPECT_EQ(imported->tracks[0].notes, notes);
  }
}

// A tick far away would be bridged by billions of Text events; from 2^32 on, the
// end tick no writer allows, the event is refused and the track left as it was.
TEST(SmfWriter, PushTrackEventRefusesTicksFromTwoToThe32) {
  TrackEvents track;
  const TrackEvent on{0, TrackEventKind::NoteOn, 0, 60, 1, 0, {}};
  // 16 × 268,435,455 = 4,294,967,280, which leaves 15 ticks for the note itself.
  ASSERT_TRUE(push_track_event(track, 0, (1ull << 32) - 1, on));
  EXPECT_EQ(track.size(), 17u);  // 16 bridges of 0x0FFFFFFF, then the note
  for (const std::uint64_t tick : {std::uint64_t{1} << 32, std::uint64_t{UINT64_MAX}}) {
    const auto pushed = push_track_event(track, 0, tick, on);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().kind, SmfExportError::Kind::SizeBounds);
    // The refusal must come before the first bridge is added, or the track would keep stray Text
    // events.
    EXPECT_EQ(track.size(), 17u);
  }
}

TEST(SmfWriter, WrittenFileReadsBackThroughTheReader) {
  const std::vector<ExportTrack> tracks = {
      ExportTrack{"Right hand", {{0, 480, 72, 90}, {480, 960, 72, 80}, {480, 1440, 76, 70}}, 0, 0},
      ExportTrack{"Left hand", {{0, 1920, 48, 60}, {960, 1920, 55, 61}}, 0, 1},
  };
  const ExportTempos tempos{{{0, 500'000}, {960, 250'000}}, TimeSignature{3, 4}};
  const std::vector<Meter> meters = {{1440, 2, 4}};
  auto imported = parse_smf(encode_ok(kHeader, tracks, tempos, meters));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  // The tempo track comes back as a record of its own, without notes or channel, which is why the
  // note tracks are compared from index 1.
  ASSERT_EQ(imported->tracks.size(), 3u);
  EXPECT_EQ(imported->tracks[0].name, "Tempo");
  EXPECT_EQ(imported->tracks[0].channel, std::nullopt);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const ImportedTrack& t = imported->tracks[i + 1];
    EXPECT_EQ(t.name, tracks[i].name);
    EXPECT_EQ(t.channel, tracks[i].channel);
    EXPECT_EQ(t.program, tracks[i].program);
    // The notes above are listed by start, then key, the order in which the reader returns them.
    EXPECT_EQ(t.notes, tracks[i].notes);
  }
  EXPECT_EQ(imported->end_tick, 1920u);
  // The opening 3/4 comes back as the meter point at tick 0, joined with the change at 1440, which
  // is one 3/4 bar of 3 × 480 ticks.
  auto expected = TempoMap::create(480, tempos.tempos, std::vector<Meter>{{0, 3, 4}, {1440, 2, 4}});
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(imported->tempo_map, *expected);
}

}  // namespace
}  // namespace midi
