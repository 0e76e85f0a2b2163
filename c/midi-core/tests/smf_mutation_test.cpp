// Seeded byte mutations of valid files: every result is a file or a reason text,
// never a crash or an over-read (the sanitizer build shows the latter).
#include <gtest/gtest.h>

#include "base/splitmix64.h"
#include "midi/smf_reader.h"
#include "smf_bytes.h"

namespace midi {
namespace {

using test::Bytes;
using test::cat;

TEST(SmfReaderMutation, MutatedFilesNeverCrash) {
  // The first seed covers tempo, meter, running status, a system exclusive message, program,
  // control and bend events. The second reaches the RIFF path and the drum channel.
  const Bytes seeds[] = {
      test::smf(1, 480,
                {cat({{0x00, 0xFF, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o'},
                      {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                      {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 24, 8},
                      {0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90},
                      test::end_of_track(0x10)}),
                 cat({{0x00, 0xC1, 5, 0x00, 0x91, 60, 100, 0x60, 62, 90, 0x60, 60, 0},
                      {0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x10, 0x81, 62, 0},
                      {0x00, 0xB1, 7, 100, 0x00, 0xE1, 0, 64},
                      test::end_of_track()})}),
      test::riff_wrapped(test::smf(0, 96,
                                   {cat({{0x00, 0x99, 36, 127, 0x30, 36, 0},
                                         {0x00, 0x90, 72, 50},
                                         test::end_of_track(0x7F)})})),
  };
  // The fixed seed makes every run draw the same edits, so a failing round can be repeated.
  base::SplitMix64 random(0x5EED);
  int parsed = 0;
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes bytes = seeds[round % 2];
    const int edits = 1 + static_cast<int>(random.next() % 4);
    for (int e = 0; e < edits; ++e) {
      // One draw feeds the whole edit: its remainder by the size picks the position, bits 32 and
      // 33 the kind of edit, and the bits from 40 or 48 up the new value.
      const std::uint64_t r = random.next();
      const std::size_t at = static_cast<std::size_t>(r % bytes.size());
      switch ((r >> 32) % 4) {
        case 0:
          bytes[at] = static_cast<std::uint8_t>(r >> 40);
          break;
        case 1:
          // Flipping one bit always changes the byte, while the overwrite above may store the
          // value already there.
          bytes[at] ^= static_cast<std::uint8_t>(1u << ((r >> 40) % 8));
          break;
        case 2:
          bytes.resize(at);
          break;
        default:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       static_cast<std::uint8_t>(r >> 48));
          break;
      }
      // A cut at position 0 leaves nothing, and the next edit would take a remainder by zero. The
      // empty input still goes to the parser.
      if (bytes.empty()) break;
    }
    auto result = parse_smf(bytes);
    if (result) {
      ++parsed;
      for (const ImportedTrack& t : result->tracks) {
        for (const SmfNote& n : t.notes) {
          // Equal ends are allowed, since a mutated delta can put a note's start and end on one
          // tick.
          EXPECT_LE(n.start, n.end);
          EXPECT_LE(n.end, result->end_tick);
          EXPECT_LT(n.key, 128);
        }
      }
    } else {
      ++refused;
      EXPECT_FALSE(result.error().empty());
    }
  }
  // Both outcomes occur, so the run exercises the readers past the header.
  EXPECT_GT(parsed, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace midi
