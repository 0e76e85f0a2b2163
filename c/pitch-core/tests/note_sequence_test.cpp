// The note sequence: its checks, memory estimate, selection expansion, region
// replacement with id inheritance, and the note edits, each of which must leave
// the sequence exactly as it was when it fails.

#include "pitch/notes/sequence/note_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include "pitch/notes/analysis/note_segmentation.h"
#include "pitch_test/note_tracks.h"

namespace pitch {
namespace {

using pitch_test::at_frame;
using pitch_test::TrackBuilder;

// The largest 64-bit value. As next_id it means that no id is left: handing it out would wrap the
// counter to 0, which validate refuses.
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

// A hand-made note without curve points.
Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
  // The source curve is left empty, which validate accepts, so tests about ranges and ids need no
  // pitch track. The dereference relies on 220 Hz being a valid pitch.
  return Note{NoteId{id}, {start, end}, *PitchHz::from_hz(220.0f), 0.5f, {}, {}};
}

// Performs no checks, so it can also build the broken sequences that the tests need. The caller
// must pass a next_id above the ids used if the sequence is meant to be valid.
NoteSequence sequence(std::vector<Note> notes, std::uint64_t next_id,
                      std::uint64_t source_frames = 10000) {
  return NoteSequence{16000, source_frames, std::move(notes), next_id};
}

// Maps success to "ok" and failure to its message, so one expected string per row covers both
// outcomes.
std::string text_of(const std::expected<void, NoteAnalysisError>& r) {
  return r ? "ok" : error_text(r.error());
}

// The invalid and spectrum kinds carry a detail that is put after a fixed prefix, while the other
// four have a fixed text. Many tests compare these strings, so a change of wording shows up here
// first.
TEST(NoteAnalysisError, DisplayTextsAndDebugNames) {
  struct Case {
    NoteAnalysisError error;
    const char* text;
    const char* name;
  } cases[] = {
      {NoteAnalysisError::invalid("x"), "invalid vocal note input: x", "Invalid"},
      {NoteAnalysisError::missing(), "note ID or range does not exist", "Missing"},
      {NoteAnalysisError::overlap(), "vocal notes overlap", "Overlap"},
      {NoteAnalysisError::exhausted(), "vocal note ID range exhausted", "Exhausted"},
      {NoteAnalysisError::cancelled(), "note analysis cancelled", "Cancelled"},
      {NoteAnalysisError::spectrum("FFT failed: y"), "note spectrum analysis failed: FFT failed: y",
       "Spectrum"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(c.error), c.text);
    EXPECT_EQ(debug_name(c.error.kind), c.name);
  }
  std::ostringstream os;
  os << NoteId{17};
  EXPECT_EQ(os.str(), "NoteId(17)");
  // The largest id must print as an unsigned number in full, without a sign or loss of digits.
  EXPECT_EQ(debug_text(NoteId{kLast}), "NoteId(18446744073709551615)");
}

// Ranges are half-open: a note may start at sample 100 where the last one ended, but not at 99.
// The same holds for curve points, where 199 is inside [100, 200) and 200 is not. Ids must be
// unique and below next_id, and a next_id of 0 is refused even without notes.
TEST(NoteSequence, ValidateChecksEachNoteThenOrder) {
  const char* kInvalid = "invalid vocal note input: invalid note, analysis data or identifier";
  // Builds a valid note over [100, 200) whose curve has points at the given positions, so the
  // positions alone decide the outcome. They must increase strictly, which is why {120, 120}
  // fails.
  const auto with_curve = [](std::vector<std::uint64_t> positions) {
    Note n = note(1, 100, 200);
    for (std::uint64_t p : positions) n.source_curve.push_back({p, PitchHz::from_hz(220.0f)});
    return sequence({n}, 2);
  };
  // Starts from a valid note and lets the row change one field, so a failure can come from that
  // field alone.
  const auto spoiled = [](std::function<void(Note&)> spoil) {
    Note n = note(1, 100, 200);
    spoil(n);
    return sequence({n}, 2);
  };
  struct Case {
    const char* name;
    NoteSequence s;
    std::string text;
  } cases[] = {
      {"empty, next id 1", sequence({}, 1), "ok"},
      {"empty, next id 0", sequence({}, 0), "vocal note ID range exhausted"},
      {"second note starts at the first's end", sequence({note(1, 0, 100), note(2, 100, 200)}, 3),
       "ok"},
      {"one sample of overlap", sequence({note(1, 0, 100), note(2, 99, 200)}, 3),
       "vocal notes overlap"},
      {"note ending at the source end", sequence({note(1, 9000, 10000)}, 2), "ok"},
      {"note ending past the source end", sequence({note(1, 9000, 10001)}, 2), kInvalid},
      {"empty range", sequence({note(1, 100, 100)}, 2), kInvalid},
      {"confidence NaN",
       spoiled([](Note& n) { n.confidence = std::numeric_limits<float>::quiet_NaN(); }), kInvalid},
      {"confidence above 1", spoiled([](Note& n) { n.confidence = 1.01f; }), kInvalid},
      {"drift infinite",
       spoiled([](Note& n) { n.expression.drift_cents = std::numeric_limits<float>::infinity(); }),
       kInvalid},
      {"modulation NaN", spoiled([](Note& n) {
         // Drift is tested with infinity and modulation with NaN, so both kinds of non-finite
         // value are covered.
         n.expression.modulation_rms_cents = std::numeric_limits<float>::quiet_NaN();
       }),
       kInvalid},
      {"id equal to next id", sequence({note(2, 0, 100)}, 2), kInvalid},
      {"repeated id", sequence({note(1, 0, 100), note(1, 100, 200)}, 3), kInvalid},
      {"curve inside the range", with_curve({100, 150, 199}), "ok"},
      {"curve point at the range end", with_curve({100, 200}), kInvalid},
      {"curve point before the range", with_curve({99, 150}), kInvalid},
      {"two points at one position", with_curve({120, 120}), kInvalid},
      // A note's own fault is found before the order of the notes.
      {"overlapping note with a bad id", sequence({note(1, 0, 100), note(5, 50, 200)}, 3),
       kInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(c.s.validate()), c.text) << c.name;
  }
}

// The estimate goes by capacity, not size: 104 bytes for each allocated note slot and 16 for each
// allocated curve slot. Memory that is reserved but unused therefore counts too.
TEST(NoteSequence, RetainedBytesCountAllocatedSlots) {
  NoteSequence empty = sequence({}, 1);
  empty.notes.reserve(4);
  // reserve may allocate more than it was asked for, so the exact number below needs this check.
  // Four slots of 104 bytes make 416, although the sequence holds no note.
  ASSERT_EQ(empty.notes.capacity(), 4u);
  EXPECT_EQ(empty.retained_bytes(), 416u);

  NoteSequence s = sequence({}, 3);
  s.notes.reserve(2);
  s.notes.push_back(note(1, 0, 100));
  s.notes.push_back(note(2, 100, 200));
  // Reserved on the notes already in the vector, because copying a note need not keep the spare
  // capacity of its curve.
  s.notes[0].source_curve.reserve(3);
  s.notes[1].source_curve.reserve(5);
  // Uses the real capacities in place of the requested 3 and 5. If the library allocates exactly
  // what was asked, the total is 2 * 104 + 8 * 16 = 336 bytes.
  const std::uint64_t curves =
      s.notes[0].source_curve.capacity() + s.notes[1].source_curve.capacity();
  EXPECT_EQ(s.retained_bytes(), 104u * s.notes.capacity() + 16u * curves);
}

// A selection grows until it cuts through no note, and it never shrinks. Touching does not count
// as overlap: {200, 300} fits exactly between the two notes and stays as it is, while {150, 350}
// cuts both and becomes {100, 400}.
TEST(NoteSequence, ExpandSelectionToWholeNotes) {
  const NoteSequence s = sequence({note(1, 100, 200), note(2, 300, 400)}, 3, 1000);
  struct Case {
    const char* name;
    SampleSpan selection;
    SampleSpan expanded;
  } cases[] = {
      {"touching the first note's end", {200, 300}, {200, 300}},
      {"touching the second note's start", {250, 300}, {250, 300}},
      {"inside one note", {120, 150}, {100, 200}},
      {"across both", {150, 350}, {100, 400}},
      {"wider than a note", {50, 250}, {50, 250}},
      {"ending at the source end", {900, 1000}, {900, 1000}},
  };
  for (const Case& c : cases) {
    auto e = s.expand_selection(c.selection);
    ASSERT_TRUE(e) << c.name << ": " << e.error();
    EXPECT_EQ(*e, c.expanded) << c.name;
  }
  // One sample past the source, an empty span and a reversed span get the same refusal.
  for (SampleSpan bad : {SampleSpan{900, 1001}, SampleSpan{500, 500}, SampleSpan{600, 500}}) {
    auto e = s.expand_selection(bad);
    ASSERT_FALSE(e);
    EXPECT_EQ(error_text(e.error()),
              "invalid vocal note input: note analysis selection is outside the source");
  }
  // The sequence is checked first.
  EXPECT_EQ(sequence({note(1, 0, 10)}, 1).expand_selection({0, 5}).error().text,
            "invalid note, analysis data or identifier");
}

// Lists ids in sequence order, so comparing the result also checks where a new note was put.
std::vector<std::uint64_t> ids_of(const NoteSequence& s) {
  std::vector<std::uint64_t> ids;
  for (const Note& n : s.notes) ids.push_back(n.id.value);
  return ids;
}

// A new note takes over an old id when the overlap is at least half of the shorter of the two
// notes. With a shorter length of 100, 50 samples are enough and 49 are not. With 99, 49 samples
// still fail, since twice 49 is 98, so the half must not be rounded down.
TEST(NoteSequence, ReplacedNotesInheritIdsByOverlap) {
  struct Case {
    const char* name;
    std::vector<Note> old_notes;
    // Ids in the replacement are local to it and are not carried over. A note that inherits
    // nothing takes its id from the existing sequence's counter.
    std::vector<Note> new_notes;
    // An old note that overlaps the region is removed whole, even where it reaches beyond it:
    // [1000, 1400) disappears for a region ending at 1200.
    SampleSpan region;
    std::vector<std::uint64_t> ids;  // of the notes after the replacement
    // Rises by one for each fresh id and stays at 10 when ids are inherited or notes are just
    // removed, so a removed note's id is not handed out again.
    std::uint64_t next_id;
  } cases[] = {
      {"200 over 100 by 50: inherits",
       {note(5, 1000, 1100)},
       {note(1, 1050, 1250)},
       {1000, 1300},
       {5},
       10},
      {"200 over 100 by 49: fresh id",
       {note(5, 1000, 1100)},
       {note(1, 1051, 1251)},
       {1000, 1300},
       {10},
       11},
      {"200 over 99 by 50: inherits",
       {note(5, 1000, 1099)},
       {note(1, 1049, 1249)},
       {1000, 1300},
       {5},
       10},
      {"200 over 99 by 49: fresh id",
       {note(5, 1000, 1099)},
       {note(1, 1050, 1250)},
       {1000, 1300},
       {10},
       11},
      {"equal overlaps: the later id",
       {note(5, 1000, 1100), note(6, 1100, 1200)},
       {note(1, 1050, 1150)},
       {1000, 1200},
       {6},
       10},
      {"the larger overlap wins",
       {note(5, 1000, 1100), note(6, 1100, 1200)},
       {note(1, 1040, 1150)},
       {1000, 1200},
       {5},
       10},
      {"a used-up id is not offered again",
       {note(5, 1000, 1100)},
       {note(1, 1000, 1060), note(2, 1060, 1100)},
       {1000, 1100},
       {5, 10},
       11},
      {"notes outside the region stay",
       {note(4, 0, 500), note(5, 1000, 1100), note(6, 2000, 2100)},
       {note(1, 1000, 1100)},
       {900, 1500},
       {4, 5, 6},
       10},
      {"an old note reaching past the region goes whole",
       {note(5, 1000, 1400)},
       {},
       {1000, 1200},
       {},
       10},
      {"an empty replacement removes the region's notes",
       {note(4, 0, 500), note(5, 1000, 1100)},
       {},
       {900, 1200},
       {4},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter starts at 10, well above the old ids 4 to 6, so a fresh id cannot be mistaken
    // for an inherited one.
    NoteSequence s = sequence(c.old_notes, 10, 5000);
    // The replacement has to be valid by itself. Its ids are 1 and 2 at most, so a counter of 3
    // suits all rows.
    const NoteSequence replacement = sequence(c.new_notes, 3, 5000);
    auto r = s.replace_region(c.region, replacement);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ids_of(s), c.ids);
    EXPECT_EQ(s.next_id, c.next_id);
    // Checks that the spliced sequence is still ordered, free of overlaps and free of repeated
    // ids.
    EXPECT_TRUE(s.validate());
  }
}

// Covers refusals found by checking the inputs as well as one that depends on the matching of ids,
// where no id is left for a note that inherits none.
TEST(NoteSequence, ReplaceRegionRefusesMismatchesAndChangesNothing) {
  const NoteSequence before = sequence({note(5, 1000, 1100)}, 10, 5000);
  NoteSequence other_rate = sequence({}, 1, 5000);
  // The length still matches, so the rate is the sole difference in that row.
  other_rate.rate = 44100;
  struct Case {
    const char* name;
    // Stored per row because the last one needs a counter at its limit. There the new note [1100,
    // 1200) only touches the old [1000, 1100), so it inherits nothing and needs a fresh id.
    NoteSequence before;
    SampleSpan region;
    NoteSequence replacement;
    std::string text;
  } cases[] = {
      {"another rate",
       before,
       {1000, 1200},
       other_rate,
       "invalid vocal note input: replacement note region does not match existing analysis"},
      {"another length",
       before,
       {1000, 1200},
       sequence({}, 1, 4000),
       "invalid vocal note input: replacement note region does not match existing analysis"},
      {"a new note outside the region",
       before,
       {1000, 1200},
       sequence({note(1, 1150, 1250)}, 2, 5000),
       "invalid vocal note input: replacement note region does not match existing analysis"},
      {"region past the source",
       before,
       {4000, 5001},
       sequence({}, 1, 5000),
       "invalid vocal note input: note range must be inside the source"},
      {"empty region",
       before,
       {1000, 1000},
       sequence({}, 1, 5000),
       "invalid vocal note input: note range must be inside the source"},
      {"invalid replacement",
       before,
       {1000, 1200},
       sequence({note(3, 1000, 1100)}, 3, 5000),
       "invalid vocal note input: invalid note, analysis data or identifier"},
      {"no id left for a fresh note",
       sequence({note(5, 1000, 1100)}, kLast, 5000),
       {1000, 1300},
       sequence({note(1, 1100, 1200)}, 2, 5000),
       "vocal note ID range exhausted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteSequence s = c.before;
    auto r = s.replace_region(c.region, c.replacement);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), c.text);
    // Compares notes and counter together, so a partly finished replacement or a consumed id would
    // fail here.
    EXPECT_EQ(s, c.before);
  }
}

// Notes at frames [0, 30), [40, 70), [70, 100) of a 16 kHz track: 220 Hz, unvoiced
// gap, 330 Hz, 440 Hz.
struct EditFixture {
  // Must be declared before notes: members are initialised in order of declaration, and the
  // initialiser of notes reads this track.
  PitchTrack track =
      TrackBuilder().hold(30, 220.0f).silence(10).hold(30, 330.0f).hold(30, 440.0f).build();
  // The notes come from the real analysis and so agree with the track on rate and length, which
  // the edits require. The step from 330 to 440 Hz is about 498 cents, far above the threshold of
  // 75, so the last two notes are cut apart although no gap separates them.
  NoteSequence notes = [this] {
    auto s =
        analyze_notes(track, nullptr, nullptr, std::nullopt, {3, 75.0f, 7.0f}, pcm::CancelToken());
    // A failed analysis gives an empty sequence. Tests that need the notes must check for them
    // first.
    return s ? *s : NoteSequence{};
  }();
};

// Each block edits its own copy of the fixture's notes, so the blocks do not depend on each other
// or on their order.
TEST(NoteEdits, SucceedWithNotesRebuiltFromTheTrack) {
  EditFixture f;
  // These three checks confirm the starting state. The ids, indexes and counters expected below
  // are wrong without it.
  ASSERT_EQ(f.notes.notes.size(), 3u);
  ASSERT_EQ(f.notes.notes[1].range, (SampleSpan{at_frame(40), at_frame(70)}));
  ASSERT_EQ(f.notes.next_id, 4u);

  {
    SCOPED_TRACE("split returns the former next id");
    NoteSequence s = f.notes;
    auto right = s.split_note(f.track, NoteId{2}, at_frame(50));
    ASSERT_TRUE(right) << right.error();
    // The left half keeps id 2 and the right half takes the counter's value, 4.
    EXPECT_EQ(*right, NoteId{4});
    EXPECT_EQ(s.next_id, 5u);
    // Notes are ordered by position and not by id, so the new id 4 stands between 2 and 3.
    EXPECT_EQ(ids_of(s), (std::vector<std::uint64_t>{1, 2, 4, 3}));
    EXPECT_EQ(s.notes[1].range, (SampleSpan{at_frame(40), at_frame(50)}));
    EXPECT_EQ(s.notes[2].range, (SampleSpan{at_frame(50), at_frame(70)}));
    // The right half's curve is cut down to its own frames, 50 to 69.
    EXPECT_EQ(s.notes[2].source_curve.size(), 20u);
    EXPECT_TRUE(s.validate());
  }
  {
    SCOPED_TRACE("merge takes the gap and the first id");
    NoteSequence s = f.notes;
    // The ids must name neighbours in source order. The unvoiced gap between them, frames 30 to
    // 39, becomes part of the merged note.
    ASSERT_TRUE(s.merge_notes(f.track, NoteId{1}, NoteId{2}));
    EXPECT_EQ(ids_of(s), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(s.notes[0].range, (SampleSpan{0, at_frame(70)}));
    // 70 points for 60 voiced frames: the curve has a point for each unvoiced frame too.
    EXPECT_EQ(s.notes[0].source_curve.size(), 70u);
    // The centre is taken over voiced frames. With 60 sorted values, the upper of the two middle
    // ones is the 31st, which is the first 330.
    EXPECT_EQ(s.notes[0].center.hz(), 330.0f);  // upper median of 30 x 220 and 30 x 330
    // Merging creates no id and does not give back the dropped id 2, so the counter stays where it
    // was.
    EXPECT_EQ(s.next_id, 4u);
  }
  {
    SCOPED_TRACE("resize rebuilds under the same id");
    NoteSequence s = f.notes;
    // The new range holds 20 voiced frames and 10 unvoiced ones. It ends exactly where note 2
    // starts, which is not an overlap.
    ASSERT_TRUE(s.resize_note(f.track, NoteId{1}, at_frame(10), at_frame(40)));
    EXPECT_EQ(s.notes[0].id, NoteId{1});
    EXPECT_EQ(s.notes[0].range, (SampleSpan{at_frame(10), at_frame(40)}));
    EXPECT_EQ(s.notes[0].source_curve.size(), 30u);
    // Unvoiced frames count as zero in the mean: 0.95 * 20 / 30 is about 0.633. Stretching a note
    // over a gap therefore lowers its confidence.
    EXPECT_NEAR(s.notes[0].confidence, 0.95f * 20.0f / 30.0f, 1e-6f);
  }
  {
    SCOPED_TRACE("insert into the gap, ending where the next note starts");
    NoteSequence s = f.notes;
    // The gap has no voiced frame to take a pitch from, so the caller has to supply the centre.
    // Without one, an insert over unvoiced frames is refused.
    auto id = s.insert_note(f.track, at_frame(30), at_frame(40), PitchHz::from_hz(250.0f));
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, NoteId{4});
    EXPECT_EQ(ids_of(s), (std::vector<std::uint64_t>{1, 4, 2, 3}));
    EXPECT_EQ(s.notes[1].center.hz(), 250.0f);
    // No frame in the range is voiced, so the confidence is 0 even though the centre was given.
    EXPECT_EQ(s.notes[1].confidence, 0.0f);
    EXPECT_EQ(s.next_id, 5u);
  }
  {
    SCOPED_TRACE("remove keeps the order and the counter");
    NoteSequence s = f.notes;
    ASSERT_TRUE(s.remove_note(NoteId{2}));
    EXPECT_EQ(ids_of(s), (std::vector<std::uint64_t>{1, 3}));
    // A counter that went back after a removal could give an old id to a different note, so it
    // stays at 4.
    EXPECT_EQ(s.next_id, 4u);
  }
}

// Each row runs one failing edit and then compares the whole sequence with its state before. The
// rows also fix which check answers first when more than one could fail.
TEST(NoteEdits, FailuresLeaveTheSequenceAsItWas) {
  EditFixture f;
  const PitchTrack& t = f.track;
  // A consistent track at 44.1 kHz, not just a copy with another number in it. Positions and
  // length are converted as well, so the edit is refused for its rate and not because the track is
  // invalid.
  PitchTrack other_rate = t;
  other_rate.source_rate = 44100;
  for (PitchFrame& fr : other_rate.frames) {
    // Recomputes the frame's position in the source from its 16 kHz analysis position, since the
    // copied values still count 16 kHz samples.
    fr.source_position = *source_position_of(fr.analysis_position, 44100, 16000);
  }
  other_rate.source_frames = *source_position_of(at_frame(100), 44100, 16000);
  PitchTrack other_length = t;
  // One extra sample is enough to make it a different source.
  ++other_length.source_frames;
  PitchTrack broken = t;
  // Confidence may not exceed 1, so this single frame makes the track invalid.
  broken.frames[3].confidence = 2.0f;
  NoteSequence exhausted = f.notes;
  // The notes stay valid and the counter is at its limit, so edits that need a new id are the ones
  // that fail.
  exhausted.next_id = kLast;
  NoteSequence invalid = f.notes;
  invalid.notes[0].confidence = -1.0f;

  using Edit = std::function<std::expected<void, NoteAnalysisError>(NoteSequence&)>;
  // Inserts and splits return the new id, while the other edits return nothing. This drops the
  // value and passes the error on, so one function type can hold them all.
  const auto done = [](auto r) -> std::expected<void, NoteAnalysisError> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const char* kDifferent = "invalid vocal note input: edit uses a different source pitch track";
  const char* kOutside = "invalid vocal note input: note range must be inside the source";
  const char* kSplit = "invalid vocal note input: split point must be inside the note";
  const char* kMerge = "invalid vocal note input: merge requires consecutive notes in source order";
  const char* kUnvoiced =
      "invalid vocal note input: note range needs voiced analysis or a manually chosen center";
  struct Case {
    const char* name;
    // Points at one of the three starting sequences above, which are shared between rows and must
    // stay unchanged while the table runs.
    const NoteSequence* before;
    Edit edit;
    std::string text;
  } cases[] = {
      {"insert overlapping by one sample", &f.notes,
       [&](NoteSequence& s) { return done(s.insert_note(t, at_frame(30), at_frame(40) + 1, {})); },
       "vocal notes overlap"},
      {"insert overlapping the note before", &f.notes,
       [&](NoteSequence& s) { return done(s.insert_note(t, at_frame(30) - 1, at_frame(35), {})); },
       "vocal notes overlap"},
      {"insert past the source", &f.notes,
       [&](NoteSequence& s) {
         // The range starts on the last valid sample and ends one past the source, the smallest
         // possible overrun.
         return done(s.insert_note(t, t.source_frames - 1, t.source_frames + 1, {}));
       },
       kOutside},
      {"insert an empty range", &f.notes,
       [&](NoteSequence& s) { return done(s.insert_note(t, at_frame(32), at_frame(32), {})); },
       kOutside},
      {"insert over unvoiced frames without a centre", &f.notes,
       [&](NoteSequence& s) { return done(s.insert_note(t, at_frame(31), at_frame(39), {})); },
       kUnvoiced},
      {"insert with no id left", &exhausted,
       [&](NoteSequence& s) {
         // The range is free and a centre is given, so the missing id is the one thing left to
         // refuse.
         return done(s.insert_note(t, at_frame(31), at_frame(39), PitchHz::from_hz(200.0f)));
       },
       "vocal note ID range exhausted"},
      {"insert with another track's rate", &f.notes,
       [&](NoteSequence& s) {
         // Samples 32 to 33 lie inside note 1, so this range would also overlap. The expected text
         // shows that the track is compared with the sequence before overlaps are looked for. The
         // next two rows use the same range.
         return done(s.insert_note(other_rate, 32, 33, PitchHz::from_hz(200.0f)));
       },
       kDifferent},
      {"insert with another track's length", &f.notes,
       [&](NoteSequence& s) {
         return done(s.insert_note(other_length, 32, 33, PitchHz::from_hz(200.0f)));
       },
       kDifferent},
      {"insert with a broken track", &f.notes,
       [&](NoteSequence& s) {
         // The invalid track is reported here too in place of the overlap, so its own checks also
         // run earlier.
         return done(s.insert_note(broken, 32, 33, PitchHz::from_hz(200.0f)));
       },
       "invalid vocal note input: invalid source pitch track"},
      {"insert into an invalid sequence", &invalid,
       [&](NoteSequence& s) { return done(s.insert_note(t, 32, 33, PitchHz::from_hz(200.0f))); },
       "invalid vocal note input: invalid note, analysis data or identifier"},
      {"remove a missing id", &f.notes, [&](NoteSequence& s) { return s.remove_note(NoteId{9}); },
       "note ID or range does not exist"},
      {"split at the note's start", &f.notes,
       [&](NoteSequence& s) { return done(s.split_note(t, NoteId{2}, at_frame(40))); }, kSplit},
      {"split at the note's end", &f.notes,
       [&](NoteSequence& s) { return done(s.split_note(t, NoteId{2}, at_frame(70))); }, kSplit},
      {"split a missing id", &f.notes,
       [&](NoteSequence& s) { return done(s.split_note(t, NoteId{9}, at_frame(50))); },
       "note ID or range does not exist"},
      {"split with another track's rate", &f.notes,
       [&](NoteSequence& s) { return done(s.split_note(other_rate, NoteId{2}, at_frame(50))); },
       kDifferent},
      {"split with no id left", &exhausted,
       [&](NoteSequence& s) { return done(s.split_note(t, NoteId{2}, at_frame(50))); },
       "vocal note ID range exhausted"},
      {"merge with a note that does not follow", &f.notes,
       [&](NoteSequence& s) { return s.merge_notes(t, NoteId{1}, NoteId{3}); }, kMerge},
      {"merge in reverse order", &f.notes,
       [&](NoteSequence& s) { return s.merge_notes(t, NoteId{2}, NoteId{1}); }, kMerge},
      {"merge the last note", &f.notes,
       [&](NoteSequence& s) { return s.merge_notes(t, NoteId{3}, NoteId{4}); }, kMerge},
      {"merge a missing id", &f.notes,
       [&](NoteSequence& s) { return s.merge_notes(t, NoteId{8}, NoteId{1}); },
       "note ID or range does not exist"},
      {"merge with another track's length", &f.notes,
       [&](NoteSequence& s) { return s.merge_notes(other_length, NoteId{1}, NoteId{2}); },
       kDifferent},
      {"resize over the next note", &f.notes,
       [&](NoteSequence& s) { return s.resize_note(t, NoteId{1}, 0, at_frame(40) + 1); },
       "vocal notes overlap"},
      {"resize over the previous note", &f.notes,
       [&](NoteSequence& s) { return s.resize_note(t, NoteId{3}, at_frame(69), at_frame(100)); },
       "vocal notes overlap"},
      {"resize past the source", &f.notes,
       [&](NoteSequence& s) {
         // The last note already ends at the source end, so moving its end by one sample leaves
         // the source.
         return s.resize_note(t, NoteId{3}, at_frame(70), t.source_frames + 1);
       },
       kOutside},
      {"resize onto unvoiced frames", &f.notes,
       [&](NoteSequence& s) { return s.resize_note(t, NoteId{2}, at_frame(31), at_frame(39)); },
       kUnvoiced},
      {"resize a missing id", &f.notes,
       [&](NoteSequence& s) { return s.resize_note(t, NoteId{9}, 0, 10); },
       "note ID or range does not exist"},
      {"resize with another track's rate", &f.notes,
       [&](NoteSequence& s) { return s.resize_note(other_rate, NoteId{1}, 0, 10); }, kDifferent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so one row cannot hide or cause a failure in another.
    NoteSequence s = *c.before;
    const auto r = c.edit(s);
    EXPECT_EQ(text_of(r), c.text);
    // Checks the counter along with the notes: an id taken before the failure was noticed would
    // show up here.
    EXPECT_EQ(s, *c.before);
  }
}

// The left part can be rebuilt from voiced frames and the right part cannot. The split must have
// both halves ready before it changes anything, or the note would be left shortened.
TEST(NoteEdits, ASplitWithAnUnvoicedHalfChangesNothing) {
  // The right half of note [0, 40) lies in the unvoiced frames 30..40 of a note
  // resized over them.
  EditFixture f;
  NoteSequence s = f.notes;
  ASSERT_TRUE(s.remove_note(NoteId{2}));
  // Succeeds because 30 of the 40 frames are voiced. A note may cover unvoiced frames as long as
  // some voiced ones remain to give it a centre.
  ASSERT_TRUE(s.resize_note(f.track, NoteId{1}, 0, at_frame(40)));
  const NoteSequence before = s;
  // Leaves frames 31 to 39 for the right half, with no voiced frame among them, while the left
  // half keeps the 30 voiced ones.
  auto r = s.split_note(f.track, NoteId{1}, at_frame(31));
  ASSERT_FALSE(r);
  // Reads the detail text directly, so the "invalid vocal note input: " prefix that error_text
  // adds is absent.
  EXPECT_EQ(r.error().text, "note range needs voiced analysis or a manually chosen center");
  EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace pitch
