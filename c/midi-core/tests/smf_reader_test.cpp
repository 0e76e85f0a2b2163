/*
 * Builds small MIDI files byte by byte, passes them to parse_smf and checks the notes, names,
 * channels, tempo map or refusal text that come back. Files that must parse go through parse_ok
 * and files that must not go through parse_error, so a test body compares only contents or
 * messages. Event lists start with a delta, a quantity of seven bits per byte whose high bit says
 * that more bytes follow: 0x83 0x60 is 3 × 128 + 96 = 480 ticks. Expected notes are written as
 * start, end, key and velocity, in absolute ticks.
 */
#include "midi/smf_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "smf_bytes.h"

namespace midi {
namespace {

using test::Bytes;
using test::cat;
using test::end_of_track;
using test::smf;

// A refusal is recorded with its reason, but the test goes on with an import that has no tracks.
// Callers therefore assert the number of tracks before they index them.
SmfImport parse_ok(const Bytes& bytes) {
  auto result = parse_smf(bytes);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  return result ? std::move(*result) : SmfImport{{}, *TempoMap::create(1, {}, {}), 0};
}

// If the file parses after all, the empty string returned here also fails the comparison with the
// expected message.
std::string parse_error(const Bytes& bytes) {
  auto result = parse_smf(bytes);
  EXPECT_FALSE(result.has_value());
  return result ? std::string() : result.error();
}

TEST(SmfReader, ReStruckKeyEndsTheSoundingNote) {
  // On C4 at 0, on again at 480 (running status), off at 960.
  Bytes file = smf(0, 480,
                   {cat({{0x00, 0x90, 60, 100},
                         {0x83, 0x60, 60, 90},
                         {0x83, 0x60, 0x80, 60, 0},
                         end_of_track()})});
  SmfImport imported = parse_ok(file);
  ASSERT_EQ(imported.tracks.size(), 1u);
  // The second Note On closes the first note at 480 with velocity 100 and opens its own with
  // velocity 90; the Note Off at 960 then ends only the second.
  EXPECT_EQ(imported.tracks[0].notes,
            (std::vector<SmfNote>{{0, 480, 60, 100}, {480, 960, 60, 90}}));
  EXPECT_EQ(imported.tracks[0].channel, 0);
  EXPECT_EQ(imported.end_tick, 960u);
  EXPECT_EQ(imported.tempo_map.ppq(), 480);
}

TEST(SmfReader, ChannelsOfOneTrackBecomeRecordsInOrderOfFirstNotes) {
  // Channel 10 sounds after channel 1 but its note starts ... later; a velocity-0
  // Note On ends a note; a note left sounding ends at the end of the track.
  Bytes file = smf(0, 96,
                   {cat({{0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'},
                         {0x00, 0x90, 64, 80},
                         {0x10, 0x99, 36, 127},
                         {0x10, 0x90, 64, 0},
                         {0x00, 0xC0, 40},               // program after the channel's first note
                         {0x00, 0xC0, 41},               // ignored
                         {0x00, 0xFF, 0x03, 0x01, 'X'},  // a second name is ignored
                         {0x00, 0x90, 62, 70},
                         end_of_track(0x40)})});
  // The deltas add up to absolute ticks: 0 for key 64, 16 for the drum, 32 for the end of key 64
  // and the start of key 62, and 32 + 64 = 96 for the end of the track.
  SmfImport imported = parse_ok(file);
  ASSERT_EQ(imported.tracks.size(), 2u);
  const ImportedTrack& lead = imported.tracks[0];
  EXPECT_EQ(lead.channel, 0);
  EXPECT_FALSE(lead.drum);
  // The first program of the channel counts even though it comes after the channel's first note.
  EXPECT_EQ(lead.program, 40);
  EXPECT_EQ(lead.name, "Lead");
  EXPECT_EQ(lead.notes, (std::vector<SmfNote>{{0, 32, 64, 80}, {32, 96, 62, 70}}));
  // The drum record takes its name from the shared track but no program, because the program
  // changes were on the other channel. Its note has no Note Off and is closed at 96.
  const ImportedTrack& drums = imported.tracks[1];
  EXPECT_EQ(drums.channel, 9);
  // Channels count from 0 here, so status 0x99 gives 9, the channel users know as 10.
  EXPECT_TRUE(drums.drum);
  EXPECT_EQ(drums.program, std::nullopt);
  EXPECT_EQ(drums.name, "Lead");
  EXPECT_EQ(drums.notes, (std::vector<SmfNote>{{16, 96, 36, 127}}));
  EXPECT_EQ(imported.end_tick, 96u);
}

TEST(SmfReader, OneDataByteMessagesAndRunningStatusKeepEveryNotesTicks) {
  // Program Change (Cn) and Channel Pressure (Dn) carry one data byte, pitch bend two;
  // reading one with the wrong count shifts every later delta, merges C4 with E4 or
  // loses E4. Each file sounds C4 over 0..96 and E4 over 96..192.
  struct Case {
    const char* name;
    Bytes events;
  };
  // In the first case, a reader taking two data bytes for 0xD0 would swallow the delta 0x60 and
  // then read 0x80 60 as a delta of 60. In the second, 0x10 0x30 is a delta of 16 with a running
  // pressure value, and 16 + 16 + 64 = 96 ends C4. The later cases do the same with programs and
  // with a mix of one-byte and two-byte messages.
  const Case cases[] = {
      {"pressure between the notes", cat({{0x00, 0x90, 60, 100},
                                          {0x00, 0xD0, 0x40},
                                          {0x60, 0x80, 60, 0},
                                          {0x00, 0x90, 64, 90},
                                          {0x60, 0x80, 64, 0}})},
      {"running pressure, then running notes", cat({{0x00, 0x90, 60, 100},
                                                    {0x00, 0xD0, 0x20},
                                                    {0x10, 0x30},
                                                    {0x10, 0x40},
                                                    {0x40, 0x90, 60, 0},
                                                    {0x00, 64, 90},
                                                    {0x60, 64, 0}})},
      {"running program changes around the notes", cat({{0x00, 0xC0, 10},
                                                        {0x00, 11},
                                                        {0x00, 0x90, 60, 100},
                                                        {0x30, 0xC0, 12},
                                                        {0x10, 13},
                                                        {0x20, 0x80, 60, 0},
                                                        {0x00, 0x90, 64, 90},
                                                        {0x60, 0x80, 64, 0}})},
      {"pitch bend, running bend, pressure", cat({{0x00, 0xE0, 0x00, 0x40},
                                                  {0x00, 0x90, 60, 100},
                                                  {0x20, 0xE0, 0x10, 0x40},
                                                  {0x10, 0x20, 0x40},
                                                  {0x10, 0xD0, 0x50},
                                                  {0x20, 0x80, 60, 0},
                                                  {0x00, 0x90, 64, 90},
                                                  {0x00, 0xD0, 0x10},
                                                  {0x30, 0x08},
                                                  {0x30, 0x80, 64, 0}})},
  };
  for (const Case& c : cases) {
    // Names the case in failures reported inside parse_ok too.
    SCOPED_TRACE(c.name);
    SmfImport imported = parse_ok(smf(0, 96, {cat({c.events, end_of_track()})}));
    // Checks the sum of all deltas, so a delta misread after the last note start shows up as well.
    EXPECT_EQ(imported.end_tick, 192u);
    // An ASSERT would leave the whole test and hide the remaining cases; this records the failure
    // and moves to the next one.
    if (imported.tracks.size() != 1u) {
      ADD_FAILURE() << imported.tracks.size() << " tracks";
      continue;
    }
    EXPECT_EQ(imported.tracks[0].notes,
              (std::vector<SmfNote>{{0, 96, 60, 100}, {96, 192, 64, 90}}));
  }
}

TEST(SmfReader, NotesSortByStartThenKey) {
  Bytes file = smf(0, 96,
                   {cat({{0x00, 0x90, 67, 1},
                         {0x00, 0x90, 60, 2},
                         {0x10, 0x80, 60, 0},
                         {0x00, 0x80, 67, 0},
                         end_of_track()})});
  SmfImport imported = parse_ok(file);
  ASSERT_EQ(imported.tracks.size(), 1u);
  // Key 67 was struck first and released last, yet key 60 leads. The velocities 2 and 1 show that
  // each note kept its own data while being sorted.
  EXPECT_EQ(imported.tracks[0].notes, (std::vector<SmfNote>{{0, 16, 60, 2}, {0, 16, 67, 1}}));
}

TEST(SmfReader, TrackWithoutNotesGivesOneEmptyRecord) {
  // The second track holds only a velocity-0 Note On for a key that is not sounding, which starts
  // no note.
  Bytes file = smf(1, 480,
                   {cat({{0x00, 0xFF, 0x03, 0x02, 0xC3, 0x28}, end_of_track(0x10)}),
                    cat({{0x00, 0x90, 60, 0}, end_of_track()})});
  SmfImport imported = parse_ok(file);
  ASSERT_EQ(imported.tracks.size(), 2u);
  EXPECT_TRUE(imported.tracks[0].notes.empty());
  EXPECT_EQ(imported.tracks[0].channel, std::nullopt);
  // 0xC3 announces a two-byte character, but 0x28 cannot continue it. Only the 0xC3 is replaced,
  // and 0x28 stays as an opening parenthesis.
  EXPECT_EQ(imported.tracks[0].name, "\xEF\xBF\xBD(");  // invalid UTF-8 replaced
  EXPECT_EQ(imported.tracks[1].name, std::nullopt);
  // The end comes from the longest track: the first ends at 16, the second at 0.
  EXPECT_EQ(imported.end_tick, 16u);
}

TEST(SmfReader, TempoAndMeterEventsOfEveryTrackBuildTheMap) {
  Bytes tempo_track = cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},        // 500,000
                           {0x00, 0xFF, 0x58, 0x04, 0x00, 0x02, 24, 8},       // numerator 0: 4/4
                           {0x83, 0x60, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00},  // tempo 0 skipped
                           end_of_track()});
  Bytes notes = cat({{0x00, 0x90, 60, 100},
                     {0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90},  // 250,000 at 480
                     {0x00, 0xFF, 0x58, 0x04, 0x03, 0x09, 24, 8},       // power 9: unit 128
                     {0x83, 0x60, 0x80, 60, 0},
                     end_of_track()});
  SmfImport imported = parse_ok(smf(1, 480, {tempo_track, notes}));
  auto tempos = imported.tempo_map.tempo_points();
  // Three tempo events were valid in form, but the zero one at 480 is dropped, so the change at
  // 480 is the one from the note track.
  ASSERT_EQ(tempos.size(), 2u);
  EXPECT_EQ(tempos[0].micros, 500'000u);
  EXPECT_EQ(tempos[1].tick, 480u);
  EXPECT_EQ(tempos[1].micros, 250'000u);
  auto meters = imported.tempo_map.meter_points();
  ASSERT_EQ(meters.size(), 2u);
  EXPECT_EQ(meters[0].beats, 4);
  EXPECT_EQ(meters[0].unit, 4);
  EXPECT_EQ(meters[1].tick, 480u);
  EXPECT_EQ(meters[1].beats, 3);
  // Power 9 would mean a unit of 512; it is held at 128, which is 2 to the power 7.
  EXPECT_EQ(meters[1].unit, 128);
  EXPECT_EQ(imported.end_tick, 960u);
  // The first 480 ticks take 0.5 s and the next 480 take 0.25 s at the doubled speed.
  EXPECT_EQ(imported.tempo_map.seconds_at_tick(960), 0.75);
}

TEST(SmfReader, RiffCopyReadsLikeTheBareFile) {
  Bytes file = smf(1, 480,
                   {cat({{0x00, 0xFF, 0x03, 0x03, 'a', 'b', 'c'},
                         {0x00, 0x90, 60, 100},
                         {0x60, 0x80, 60, 0},
                         end_of_track()})});
  SmfImport bare = parse_ok(file);
  // The wrapper must leave no trace: notes, name, tempo map and end tick are compared with those
  // of the bare file.
  SmfImport wrapped = parse_ok(test::riff_wrapped(file));
  ASSERT_EQ(wrapped.tracks.size(), bare.tracks.size());
  EXPECT_EQ(wrapped.tracks[0].notes, bare.tracks[0].notes);
  EXPECT_EQ(wrapped.tracks[0].name, bare.tracks[0].name);
  EXPECT_EQ(wrapped.tempo_map, bare.tempo_map);
  EXPECT_EQ(wrapped.end_tick, bare.end_tick);
}

TEST(SmfReader, RefusesBadFilesWithTheirReason) {
  const Bytes good_track = cat({{0x00, 0x90, 60, 100}, end_of_track(0x10)});
  Bytes truncated_chunk = smf(0, 480, {good_track});
  // The chunk still declares its full length, now one byte more than the file holds.
  truncated_chunk.pop_back();
  Bytes bad_header_length = smf(0, 480, {good_track});
  // Bytes 4 to 7 hold the header length with the high byte first, so this turns 6 into 5.
  bad_header_length[7] = 5;
  struct Case {
    const char* what;
    Bytes bytes;
    // The whole text is compared, so rewording a reason in the reader means changing it here too.
    std::string message;
  };
  // Four quantity bytes carry 4 × 7 = 28 bits, so a fifth is refused. A meta event clears running
  // status, which leaves the 60 after it without a status. For SMPTE the high byte of the division
  // is a negative frame rate: 0xE7 is -25 and 0x28 is 40 subframes, while 0xE3 is -29 and 0x50 is
  // 80. Format 2 is a known format with its own message; format 3 counts as invalid data.
  const Case cases[] = {
      {"foreign magic", Bytes{'X', 'X', 'X', 'X', 0, 0, 0, 6},
       "invalid SMF data: invalid midi: not a midi file"},
      {"shorter than four bytes", Bytes{'M', 'T', 'h'},
       "invalid SMF data: invalid midi: not a midi file"},
      {"empty", Bytes{}, "invalid SMF data: invalid midi: not a midi file"},
      {"header length 5", bad_header_length, "invalid SMF data: invalid midi: invalid midi header"},
      {"header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1},
       "invalid SMF data: invalid midi: invalid midi header"},
      {"format 3", smf(3, 480, {good_track}), "invalid SMF data: invalid midi: invalid smf format"},
      {"chunk length past the end", truncated_chunk,
       "invalid SMF data: malformed midi: chunk length exceeds the file"},
      {"chunk id cut short", cat({smf(0, 480, {good_track}), Bytes{'M', 'T'}}),
       "invalid SMF data: malformed midi: failed to read chunkid"},
      {"chunk length cut short", cat({smf(0, 480, {good_track}), Bytes{'M', 'T', 'r', 'k', 0}}),
       "invalid SMF data: malformed midi: failed to read chunklen"},
      {"truncated quantity", smf(0, 480, {Bytes{0x81}}),
       "invalid SMF data: malformed midi: failed to read the expected integer"},
      {"five-byte quantity", smf(0, 480, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}),
       "invalid SMF data: malformed midi: varlen slice exceeds 28 bits"},
      {"data byte without running status", smf(0, 480, {Bytes{0x00, 60, 100}}),
       "invalid SMF data: malformed midi: invalid running status without top bit set"},
      {"running status after a meta event",
       smf(0, 480, {Bytes{0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0x00, 0x00, 60, 0}}),
       "invalid SMF data: malformed midi: invalid running status without top bit set"},
      {"note cut short", smf(0, 480, {Bytes{0x00, 0x90, 60}}),
       "invalid SMF data: malformed midi: failed to read the expected integer"},
      {"meta length past the track", smf(0, 480, {Bytes{0x00, 0xFF, 0x03, 0x10, 'a'}}),
       "invalid SMF data: malformed midi: event length exceeds the track"},
      {"riff without data", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
       "invalid SMF data: invalid midi: no midi header chunk"},
      {"riff data holding a track", test::riff_wrapped(test::chunk("MTrk", end_of_track())),
       "invalid SMF data: invalid midi: expected header, found track"},
      {"format 2", smf(2, 480, {good_track}),
       "SMF format 2 (sequential independent tracks) is not supported; re-export as format 0 or 1"},
      {"SMPTE 25 fps, 40 ticks", smf(1, 0xE728, {good_track}),
       "SMPTE timecode division (Fps25, 40 subframes) is not supported; only metrical "
       "ticks-per-beat files can be imported"},
      {"SMPTE 29.97 fps", smf(1, 0xE350, {good_track}),
       "SMPTE timecode division (Fps29, 80 subframes) is not supported; only metrical "
       "ticks-per-beat files can be imported"},
      {"division 0", smf(1, 0, {good_track}), "metrical division declares zero ticks per beat"},
  };
  for (const Case& c : cases) {
    // A mismatch prints the case name and lets the other cases run.
    EXPECT_EQ(parse_error(c.bytes), c.message) << c.what;
  }
}

TEST(SmfReader, SkipsForeignChunksAndIgnoresBytesAfterEndOfTrack) {
  // The two bytes after End of Track lie inside the chunk's declared length. Read as events they
  // would be a delta and a data byte without a status, and the file would be refused. The header
  // announces one track, although the file holds two chunks after it.
  Bytes file =
      cat({test::header(0, 1, 480), test::chunk("XFIH", Bytes{1, 2, 3}),
           test::chunk("MTrk", cat({{0x00, 0x90, 60, 100}, end_of_track(0x10), {0x55, 0x66}}))});
  SmfImport imported = parse_ok(file);
  ASSERT_EQ(imported.tracks.size(), 1u);
  // The note has no Note Off and ends with the track at 16, not at some later tick taken from the
  // extra bytes.
  EXPECT_EQ(imported.tracks[0].notes, (std::vector<SmfNote>{{0, 16, 60, 100}}));
}

}  // namespace
}  // namespace midi
