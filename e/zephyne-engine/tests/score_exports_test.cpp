/*
 * Checks the MIDI and PDF exports of a drum score down to the bytes and the files they leave on
 * disk. The DrumMidi tests build the expected file by hand from chunk and conductor and compare it
 * with what render_drum_midi returns, or look at fixed offsets in it. The ExportFiles tests go
 * through export_midi_file, export_pdf_file and write_export_file in a temporary folder, where
 * they check the name, the mode, the content and the number of entries. A failed export must leave
 * the target as it was and nothing beside it.
 */
#include "zephyne/service/score_exports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engrave/percussion/drum_sheet.h"
#include "testing/temp_dir.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using onset::DrumScore;
using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The left side is taken by value and grown, so a chain of + builds a message without changing the
// named parts.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The length is big-endian and counts the body alone, without the eight bytes of tag and length.
Bytes chunk(std::string_view tag, const Bytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return text_bytes(tag) +
         Bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
               std::uint8_t(n)} +
         body;
}

const Bytes kHeader = chunk("MThd", {0, 1, 0, 2, 0x01, 0xE0});  // format 1, 2 tracks, 480

// The conductor track at 120 BPM in 4/4 ending at `end` (as a variable-length quantity).
Bytes conductor(const Bytes& end, Bytes tempo = {0x07, 0xA1, 0x20}, std::uint8_t num = 4,
                std::uint8_t exp = 2) {
  // Holds track name, tempo, metre and end of track, each led by its delta time: 0 for the first
  // three, `end` for the last. The body is 29 bytes plus `end`, so a one-byte `end` makes the
  // chunk 38 bytes long and a two-byte one 39, which matters to the offsets used further down.
  return chunk("MTrk", Bytes{0x00, 0xFF, 0x03, 0x07} + text_bytes("Zephyne") +
                           Bytes{0x00, 0xFF, 0x51, 0x03} + tempo +
                           Bytes{0x00, 0xFF, 0x58, 0x04, num, exp, 24, 8} + end +
                           Bytes{0xFF, 0x2F, 0x00});
}

onset::DrumScoreEvent hit(std::uint64_t ms, std::uint64_t length, DrumPiece piece, Articulation art,
                          std::uint8_t velocity) {
  onset::DrumScoreEvent e;
  // Two hits of one piece at the same time would share an id.
  e.id = "h" + std::to_string(ms) + "-" + std::to_string(int(piece));
  e.timestampMs = ms;
  e.durationMs = length;
  e.piece = piece;
  e.articulation = art;
  e.velocity = velocity;
  return e;
}

DrumScore score_with(std::vector<onset::DrumScoreEvent> events, float tempo = 120.0f,
                     std::uint64_t duration = 2000) {
  DrumScore s;
  s.tempoBpm = tempo;
  s.durationMs = duration;
  s.events = std::move(events);
  return s;
}

TEST(DrumMidi, AScoreWithoutHitsEndsBothTracksAtItsLength) {
  const auto bytes = render_drum_midi(score_with({}));
  ASSERT_TRUE(bytes);
  // 1920 = 15 × 128 + 0, so the first byte is 15 with the continuation bit set, 0x8F, and the
  // second is 0x00.
  const Bytes end = {0x8F, 0x00};  // 2000 ms at 120 BPM = 1920 ticks
  const Bytes drums = chunk(
      "MTrk", Bytes{0x00, 0xFF, 0x03, 0x05} + text_bytes("Drums") + end + Bytes{0xFF, 0x2F, 0x00});
  EXPECT_EQ(*bytes, kHeader + conductor(end) + drums);
}

TEST(DrumMidi, NotesOffBeforeNotesOnAtOneTick) {
  const DrumScore score = score_with({
      hit(500, 250, DrumPiece::closed_hat, Articulation::normal, 100),
      hit(500, 250, DrumPiece::kick, Articulation::normal, 200),  // sorted before the hat
      hit(750, 90, DrumPiece::snare, Articulation::rimshot, 90),
  });
  const auto bytes = render_drum_midi(score);
  ASSERT_TRUE(bytes);
  // 500 ms is tick 480 = 3 × 128 + 96, written 0x83 0x60. The snare ends at 840 ms, 806.4 ticks,
  // cut to 806; the track's end lies 1920 - 806 = 1114 = 8 × 128 + 90 ticks later, 0x88 0x5A. Offs
  // go first because an off written after an on at the same tick could silence a key just struck
  // again.
  const Bytes drums =
      chunk("MTrk", Bytes{0x00, 0xFF, 0x03, 0x05} + text_bytes("Drums") +
                        Bytes{0x83, 0x60, 0x99, 36,   127,     // tick 480: kick on, velocity capped
                              0x00, 42,   100,                 // hat on (running status)
                              0x81, 0x70, 0x89, 36,   0,       // tick 720: both offs first
                              0x00, 42,   0,                   //
                              0x00, 0x99, 37,   90,            // then the rimshot on
                              0x56, 0x89, 37,   0,             // tick 806
                              0x88, 0x5A, 0xFF, 0x2F, 0x00});  // end at 1920
  EXPECT_EQ(*bytes, kHeader + conductor({0x8F, 0x00}) + drums);
  EXPECT_EQ(score.events[0].piece, DrumPiece::closed_hat);  // the caller's copy is untouched
}

TEST(DrumMidi, ATooShortNoteEndsOneTickLater) {
  // At 20 BPM a millisecond is 0.16 ticks: the note's end tick equals its start.
  const auto bytes = render_drum_midi(
      score_with({hit(0, 1, DrumPiece::kick, Articulation::normal, 64)}, 20.0f, 0));
  ASSERT_TRUE(bytes);
  const Bytes drums =
      chunk("MTrk", Bytes{0x00, 0xFF, 0x03, 0x05} + text_bytes("Drums") +
                        Bytes{0x00, 0x99, 36, 64, 0x01, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00});
  // The score's length is 0, yet both tracks end at tick 1, where the note stops. The tempo bytes
  // are 3,000,000 microseconds a beat, for 20 BPM.
  EXPECT_EQ(*bytes, kHeader + conductor({0x01}, {0x2D, 0xC6, 0xC0}) + drums);
}

TEST(DrumMidi, TempoAndMetre) {
  struct Case {
    float tempo;
    std::uint8_t num, den;
    Bytes micros;
    std::uint8_t out_num, out_exp;
  };
  // Microseconds a beat are 60,000,000 / tempo, rounded: 126.6 gives 473,933.6 and so 473,934. NaN
  // is read as 120. The metre's denominator is stored as a power of two, 8 as 3 and 16 as 4; 6 is
  // not one, so 5/6 falls back to 4/4.
  const Case cases[] = {
      {500.0f, 4, 4, {0x02, 0xDC, 0x6C}, 4, 2},  // 320 BPM: 187,500
      {std::nanf(""), 4, 4, {0x07, 0xA1, 0x20}, 4, 2},
      {120.0f, 7, 8, {0x07, 0xA1, 0x20}, 7, 3},
      {120.0f, 5, 6, {0x07, 0xA1, 0x20}, 4, 2},
      {126.6f, 3, 16, {0x07, 0x3B, 0x4E}, 3, 4},  // 473,934
  };
  for (const Case& c : cases) {
    DrumScore s = score_with({}, c.tempo, 0);
    s.timeSignature = {c.num, c.den};
    const auto bytes = render_drum_midi(s);
    ASSERT_TRUE(bytes);
    // Offset 37 is 14 for the header chunk, 8 for the track's tag and length, 11 for the name
    // event and 4 before the tempo value. Three tempo bytes and four more lead to the metre at 44.
    EXPECT_EQ(Bytes(bytes->begin() + 37, bytes->begin() + 40), c.micros) << c.tempo;
    EXPECT_EQ((*bytes)[44], c.out_num);
    EXPECT_EQ((*bytes)[45], c.out_exp);
  }
}

// Every piece under every articulation, against the General MIDI percussion map
// written out here rather than read from the kit's table: both the piece's key
// and the key the exported file holds.
TEST(DrumMidi, EveryPieceAndArticulationWritesItsGeneralMidiKey) {
  struct Row {
    DrumPiece piece;
    // normal, ghost, accent, rimshot, side_stick, bell, choke
    std::array<std::uint8_t, onset::kArticulationCount> keys;
  };
  const Row rows[] = {
      {DrumPiece::kick, {36, 36, 36, 36, 36, 36, 36}},        // Bass Drum 1
      {DrumPiece::snare, {38, 38, 38, 37, 37, 38, 38}},       // Acoustic Snare, Side Stick
      {DrumPiece::closed_hat, {42, 42, 42, 42, 42, 42, 42}},  // Closed Hi-Hat
      {DrumPiece::open_hat, {46, 46, 46, 46, 46, 46, 46}},    // Open Hi-Hat
      {DrumPiece::pedal_hat, {44, 44, 44, 44, 44, 44, 44}},   // Pedal Hi-Hat
      {DrumPiece::ride, {51, 51, 51, 51, 51, 53, 51}},        // Ride Cymbal 1, Ride Bell
      {DrumPiece::crash, {49, 49, 49, 49, 49, 49, 49}},       // Crash Cymbal 1
      {DrumPiece::low_tom, {45, 45, 45, 45, 45, 45, 45}},     // Low Tom
      {DrumPiece::mid_tom, {47, 47, 47, 47, 47, 47, 47}},     // Low-Mid Tom
      {DrumPiece::high_tom, {50, 50, 50, 50, 50, 50, 50}},    // High Tom
  };
  // A new piece without a row stops the build. A new articulation does not: its keys would be
  // filled with 0, and the comparison below is left to catch it.
  static_assert(std::size(rows) == onset::kDrumPieceCount);
  for (const Row& row : rows) {
    for (std::size_t a = 0; a < onset::kArticulationCount; ++a) {
      const auto art = static_cast<Articulation>(a);
      const std::string label = std::string(onset::kDrumPieceNames[std::size_t(row.piece)]) + " " +
                                std::string(onset::kArticulationNames[a]);
      // The casts to int make a failed comparison print numbers, not characters.
      EXPECT_EQ(int(onset::gm_note(row.piece, art)), int(row.keys[a])) << label;
      const auto bytes = render_drum_midi(score_with({hit(0, 100, row.piece, art, 80)}));
      ASSERT_TRUE(bytes) << label;
      // The Note On follows the header, the conductor (39 bytes) and the drum
      // track's header and name: status 0x99 (channel 10), key, velocity.
      const std::size_t on = 14 + 39 + 8 + 9 + 1;
      ASSERT_GT(bytes->size(), on + 2);
      EXPECT_EQ((*bytes)[on], 0x99) << label;
      EXPECT_EQ(int((*bytes)[on + 1]), int(row.keys[a])) << label;
      EXPECT_EQ((*bytes)[on + 2], 80) << label;
    }
  }
}

TEST(DrumMidi, PositionsBeyondTheTickRangeFail) {
  struct Case {
    std::uint64_t ms;
    float tempo;
    bool ok;
    std::uint32_t ticks;
  };
  // At 320 BPM a millisecond is 2.56 ticks. 1,677,721,599 ms gives 4,294,967,293.44, which fits 32
  // bits; one more gives exactly 2^32, which does not. Tempo 10 is raised to 20: 1000 × 0.16 =
  // 160.
  const Case cases[] = {
      {1'677'721'599, 320.0f, true, 4'294'967'293u},
      {1'677'721'600, 320.0f, false, 0},
      {1'677'721'599, 500.0f, true, 4'294'967'293u},  // tempo clamped to 320
      {1000, std::nanf(""), true, 960},
      {1000, 10.0f, true, 160},
      {std::numeric_limits<std::uint64_t>::max(), 20.0f, false, 0},
  };
  for (const Case& c : cases) {
    const auto ticks = ms_to_midi_ticks(c.ms, c.tempo);
    ASSERT_EQ(ticks.has_value(), c.ok) << c.ms;
    if (c.ok) {
      EXPECT_EQ(*ticks, c.ticks) << c.ms;
    } else {
      EXPECT_EQ(ticks.error().text(),
                "drum score export failed: drum score position exceeds supported MIDI tick bounds");
    }
  }
  testing_support::TempDir dir;
  const auto far = export_midi_file(
      score_with({hit(1'677'721'600, 90, DrumPiece::kick, Articulation::normal, 100)}, 320.0f),
      dir / "far.mid");
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error(),
            "drum score export failed: drum score position exceeds supported MIDI tick bounds");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ExportFiles, ExtensionsAreForced) {
  struct Case {
    const char* in;
    const char* ext;
    const char* out;
  };
  // A matching extension is kept in whatever case it was typed. Another one is replaced from the
  // last dot of the file name, so my.take loses its ending while the dot in the folder b.c stays.
  // An extension that is not valid UTF-8 counts as no match.
  const Case cases[] = {
      {"take.MID", "mid", "take.MID"},   {"take.wav", "mid", "take.mid"},
      {"groove", "pdf", "groove.pdf"},   {"my.take", "pdf", "my.pdf"},
      {"Sheet.PDF", "pdf", "Sheet.PDF"}, {"a/b.c/groove.txt", "pdf", "a/b.c/groove.pdf"},
      {"a.b.txt", "mid", "a.b.mid"},     {"take.\xff", "mid", "take.mid"}};
  for (const Case& c : cases) EXPECT_EQ(ensure_extension(c.in, c.ext), c.out) << c.in;
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ExportFiles, WritesNewAndReplacedFilesWithTheirModes) {
  testing_support::TempDir dir;
  // A new file's mode depends on the process's umask, so the mask is set for this call and then
  // put back: 0666 without 022 is 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(export_midi_file(score_with({}), dir / "take.wav"));
  ::umask(old_mask);
  const auto written = dir / "take.mid";
  ASSERT_TRUE(std::filesystem::is_regular_file(written));
  struct stat st {};
  ASSERT_EQ(::stat(written.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(read_text(written),
            std::string(reinterpret_cast<const char*>(render_drum_midi(score_with({}))->data()),
                        render_drum_midi(score_with({}))->size()));

  // 0600 differs from the 0644 above, so the check below shows that replacing a file keeps its
  // mode.
  ASSERT_EQ(::chmod(written.c_str(), 0600), 0);
  const Bytes replacement = text_bytes("new");
  ASSERT_TRUE(write_export_file(written, replacement));
  EXPECT_EQ(read_text(written), "new");
  ASSERT_EQ(::stat(written.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry means that no temporary stayed beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A bare name lands in the current folder.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto bare = export_midi_file(score_with({}), "Bare");
  // The working folder is put back before the assertion, which returns at once on failure and
  // would leave the process inside a temporary folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Bare.mid"));
}

TEST(ExportFiles, TheDrumSheetIsWrittenAsPdf) {
  testing_support::TempDir dir;
  struct Case {
    const char* asked;
    const char* written;
  };
  for (const Case& c : {Case{"Sheet.PDF", "Sheet.PDF"}, Case{"groove.txt", "groove.pdf"}}) {
    ASSERT_TRUE(export_pdf_file(
        score_with({hit(0, 90, DrumPiece::kick, Articulation::normal, 100)}), dir / c.asked));
    EXPECT_TRUE(read_text(dir / c.written).starts_with("%PDF-1.5\n")) << c.written;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // Written a page at a time, the file is the sheet's bytes: three pages here.
  std::vector<onset::DrumScoreEvent> hits;
  // One hit in each of 45 bars fills the pages, though the score's stated length stays at 2000 ms.
  for (std::uint64_t bar = 0; bar < 45; ++bar)
    hits.push_back(hit(bar * 2000 + 250, 90, DrumPiece::snare, Articulation::accent, 90));
  const DrumScore long_score = score_with(hits);
  ASSERT_TRUE(export_pdf_file(long_score, dir / "long.pdf"));
  const auto bytes = engrave::render_drum_sheet_pdf(long_score);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(read_text(dir / "long.pdf"), std::string(bytes->begin(), bytes->end()));

  // A score beyond the bar bound writes nothing and leaves no temporary.
  const DrumScore endless =
      score_with({hit(10'001 * 2000, 90, DrumPiece::kick, Articulation::normal, 100)});
  EXPECT_EQ(export_pdf_file(endless, dir / "endless.pdf").error(),
            "drum score export failed: drum score is longer than 10000 bars");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(ExportFiles, FailuresLeaveTheTargetAndNoTemporary) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "folder.mid");
  std::ofstream(dir / "plain") << "keep";
  struct Case {
    std::filesystem::path path;
    std::string text;
  };
  // The paths fail for different reasons: the target is a folder, a parent is a plain file, a
  // parent is absent, a name holds a NUL. The explicit length 6 is needed to get the NUL and what
  // follows it into the string.
  const Case cases[] = {
      {dir / "folder.mid", "output must name a regular file"},
      {dir / "plain" / "inside.mid", "Not a directory"},
      {dir / "missing" / "inside.mid", "No such file or directory"},
      // Cut at the NUL, this wrote "plain" and reported success.
      {(dir / "plain").string() + std::string("\0b.mid", 6), "Invalid argument"},
  };
  for (const Case& c : cases) {
    const auto out = write_export_file(c.path, text_bytes("bytes"));
    ASSERT_FALSE(out) << c.path;
    EXPECT_EQ(out.error(), c.text) << c.path;
  }
  // Forcing the extension turns folder into folder.mid, the directory made above. A file error
  // comes back without the export prefix that a refused score carries.
  EXPECT_EQ(export_midi_file(score_with({}), dir / "folder").error(),
            "output must name a regular file");
  // Appending an empty name gives a path that ends in a separator and has no file name.
  EXPECT_EQ(write_export_file(dir.path() / "", text_bytes("x")).error(),
            "export output must name a file");
  // The byte 0xFF never occurs in UTF-8, and such a name is refused like a missing one.
  EXPECT_EQ(write_export_file(dir / "\xff.mid", text_bytes("x")).error(),
            "export output must name a file");
  EXPECT_EQ(read_text(dir / "plain"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  if (::geteuid() != 0) {  // permissions do not bind the superuser
    std::filesystem::create_directory(dir / "locked");
    std::ofstream(dir / "locked" / "take.mid") << "old";
    ::chmod((dir / "locked").c_str(), 0555);
    // Mode 0555 forbids new entries in the folder, although take.mid itself stays writable, so the
    // failure shows that the target is not overwritten in place. The mode goes back to 0755 before
    // the assertions, so the folder can be emptied even when one of them fails.
    const auto locked = write_export_file(dir / "locked" / "take.mid", text_bytes("new"));
    ::chmod((dir / "locked").c_str(), 0755);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), "Permission denied");
    EXPECT_EQ(read_text(dir / "locked" / "take.mid"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "locked"), {}), 1);
  }
}

}  // namespace
}  // namespace zephyne
