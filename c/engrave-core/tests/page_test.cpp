/*
 * Lays out small scores as pages and checks the resulting marks as numbers: positions, line
 * widths, glyph codes and texts. Most tests build measures, wrap them with part_of, run
 * engrave_score_pages with a simple text width function, and then filter the marks by kind, code
 * or line width. Staff spaces are 6 points, so a step from line to space is 3, and many expected
 * values follow from that. The last tests call the small drawing helpers directly and check which
 * scores render_score_pdf accepts.
 */
#include "engrave/staff/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "score/grand_staff.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::note;
using testing::rest;

// Every character one point wide at size 1.
float unit_width(std::string_view s) {
  return static_cast<float>(s.size());
}

score::Measure four_quarters(std::uint64_t id, Step step = Step::C, std::int8_t octave = 5) {
  score::Measure m = testing::measure(1);
  // The notes take id to id + 3 and the rest id + 10, so starting ids within one part must be
  // spaced out: 1 and 20 give 1 to 4 and 11, then 20 to 23 and 30.
  for (std::uint32_t i = 0; i < 4; ++i) m.events.emplace_back(note(id + i, i, 1, step, octave));
  m.events.emplace_back(rest(id + 10, 0, 4, 2));
  return m;
}

score::ScorePart part_of(std::vector<score::Measure> measures) {
  score::ScorePart part;
  part.id = "P1";
  // Measures are numbered afresh from 1, whatever they carried before. The vector is a copy, so a
  // caller can change its own and call again.
  for (std::size_t i = 0; i < measures.size(); ++i) measures[i].number = std::to_string(i + 1);
  part.measures = std::move(measures);
  return part;
}

std::vector<const PageMark*> marks_of(const ScorePage& page, PageMark::Kind kind) {
  // The pointers refer into page.marks and hold only while the page lives and its list does not
  // grow. Drawing order is kept, which the tests rely on when they take the first text or the last
  // line.
  std::vector<const PageMark*> out;
  for (const PageMark& m : page.marks) {
    if (m.kind == kind) out.push_back(&m);
  }
  return out;
}

std::vector<const PageMark*> glyphs(const ScorePage& page, char32_t code) {
  std::vector<const PageMark*> out;
  for (const PageMark* m : marks_of(page, PageMark::Kind::Glyph)) {
    if (m->code == code) out.push_back(m);
  }
  return out;
}

TEST(PageSystems, MeasuresFillSystemsOfAtMostFive) {
  std::vector<score::Measure> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(four_quarters(100 * i));
  const auto systems = page_system_widths(part_of(twelve));
  ASSERT_EQ(systems.size(), 3u);
  EXPECT_EQ(systems[0].size(), 5u);
  EXPECT_EQ(systems[1].size(), 5u);
  EXPECT_EQ(systems[2].size(), 2u);
  // The initial 0.0f makes the sum a float; an int 0 would cut off the fraction at each addition.
  // The short third system must reach full width too.
  for (const auto& widths : systems) {
    EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0f), kPageSystemWidth, 1e-3f);
  }
  // 120 for the first measure, 78 for the others, stretched alike.
  EXPECT_NEAR(systems[0][0] / systems[0][1], 120.0f / 78.0f, 1e-5f);

  // The flag breaks before the measure that carries it, and the count of five starts again: 12
  // measures become 2, 5 and 5.
  twelve[2].new_system = true;
  const auto broken = page_system_widths(part_of(twelve));
  EXPECT_EQ(broken[0].size(), 2u);
  EXPECT_EQ(broken[1].size(), 5u);

  const auto one = page_system_widths(part_of({four_quarters(1)}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0][0], kPageSystemWidth, 1e-3f);
}

TEST(PageLayout, OneMeasureIsOnePageWithAClosingBarline) {
  const auto pages = engrave_score_pages(part_of({four_quarters(1)}), "Song", {}, unit_width);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].systems.size(), 1u);
  const PageSystem& system = pages[0].systems[0];
  EXPECT_FLOAT_EQ(system.top_y, 66);
  const auto lines = marks_of(pages[0], PageMark::Kind::Line);
  // The closing barline is expected to be the last line drawn. Its x is the page width less 38,
  // 595.28 - 38, and it ends 24 below the lower staff's top, four spaces of 6.
  const PageMark& barline = *lines.back();
  EXPECT_FLOAT_EQ(barline.x[0], 557.28f);
  EXPECT_FLOAT_EQ(barline.y[0], system.upper_top);
  EXPECT_FLOAT_EQ(barline.y[1], system.lower_top + 24);
  EXPECT_FLOAT_EQ(barline.width, 1.45f);
  const auto texts = marks_of(pages[0], PageMark::Kind::Text);
  EXPECT_EQ(texts[0]->text, "Song");
  EXPECT_FLOAT_EQ(texts[0]->size, 22);
  EXPECT_EQ(texts[1]->text, "1");
  EXPECT_FLOAT_EQ(texts[1]->x[0], 547.28f);
  // Staff lines of both staves, the left line and two brace curves.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const PageMark* m) { return m->width == 0.52f; }),
            10);
  EXPECT_EQ(marks_of(pages[0], PageMark::Kind::Curve).size(), 2u);
}

TEST(PageLayout, TimeSignaturesAdvanceByTheirDigits) {
  struct Case {
    std::uint8_t beats, beat_type;
    float advance;
  };
  // The longer of the two numbers sets the advance: two digits in either row give 17, one digit 9.
  // In 12/8 the head stands at 38 + 25 + 17 + 12 = 92, in 3/4 at 84.
  for (const Case& c : {Case{12, 8, 17}, Case{3, 4, 9}, Case{4, 16, 17}}) {
    score::Measure m = testing::measure(2, c.beats, c.beat_type);
    m.events.emplace_back(note(1, 0, 1, Step::C, 5));
    const auto pages = engrave_score_pages(part_of({m}), "", {}, unit_width);
    const auto heads = glyphs(pages[0], 0xE0A4);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_FLOAT_EQ(heads[0]->x[0], 38 + 25 + c.advance + 12) << int(c.beats);
  }
}

TEST(PageLayout, KeyChangesDrawTheNewKeyOnly) {
  // G is unaltered in all three keys, so no note needs a sign of its own and the sharps and flats
  // counted below belong to key signatures alone.
  score::Measure d_major = four_quarters(1, Step::G, 4);
  d_major.attributes.fifths = 2;
  score::Measure f_major = four_quarters(20, Step::G, 4);
  f_major.attributes.fifths = -1;
  score::Measure c_major = four_quarters(40, Step::G, 4);
  const auto pages = engrave_score_pages(part_of({d_major, f_major, c_major}), "", {}, unit_width);
  const auto sharps = glyphs(pages[0], 0xE262);
  const auto flats = glyphs(pages[0], 0xE260);
  ASSERT_EQ(sharps.size(), 4u);  // two on each staff
  ASSERT_EQ(flats.size(), 2u);   // one on each staff
  const PageSystem& system = pages[0].systems[0];
  // B flat sits on the middle line in the treble, two spaces of 6 below the top, and on the second
  // line from below in the bass, three spaces down.
  EXPECT_FLOAT_EQ(flats[0]->y[0], system.upper_top + 12);
  EXPECT_FLOAT_EQ(flats[1]->y[0], system.lower_top + 18);
  EXPECT_EQ(glyphs(pages[0], 0xE261).size(), 0u);  // no naturals for C major
}

TEST(PageLayout, LedgerLinesSecondsAndAccidentals) {
  score::Measure m = testing::measure(1);
  // D6 lies five steps of 3 above the top line, so it needs ledger lines for A5 and C6, at 6 and
  // 12 above; the head itself sits at 15.
  m.events.emplace_back(note(1, 0, 1, Step::D, 6));
  m.events.emplace_back(note(2, 1, 1, Step::E, 5));
  // E5 and F5 share onset 1, so one head must move aside. The F sharp at onset 2 repeats one
  // already marked in the measure and gets no sign, while the F at onset 3 needs a natural.
  m.events.emplace_back(note(3, 1, 1, Step::F, 5, 1));
  m.events.emplace_back(note(4, 2, 1, Step::F, 5, 1));
  m.events.emplace_back(note(5, 3, 1, Step::F, 5, 0));
  const auto pages = engrave_score_pages(part_of({m}), "", {}, unit_width);
  const PageSystem& system = pages[0].systems[0];
  const float t = system.upper_top;
  std::vector<float> ledgers;
  for (const PageMark* line : marks_of(pages[0], PageMark::Kind::Line)) {
    if (line->width == 0.55f) ledgers.push_back(line->y[0]);
  }
  EXPECT_EQ(ledgers, (std::vector<float>{t - 6, t - 12}));
  const auto heads = glyphs(pages[0], 0xE0A4);
  ASSERT_EQ(heads.size(), 5u);
  EXPECT_NEAR(heads[2]->x[0] - heads[1]->x[0], 4.8f, 1e-4f);  // F5 beside E5
  EXPECT_FLOAT_EQ(heads[1]->y[0] - heads[2]->y[0], 3);
  // The sharp once, then the natural.
  EXPECT_EQ(glyphs(pages[0], 0xE262).size(), 1u);
  EXPECT_EQ(glyphs(pages[0], 0xE261).size(), 1u);
}

TEST(PageLayout, SystemsThatNoLongerFitStartAPage) {
  std::vector<score::Measure> measures;
  for (int i = 0; i < 30; ++i) {
    // C7 is eleven steps, or 33 points, above the top line, and the forced break gives each
    // measure its own system, so thirty tall systems need more than one page.
    score::Measure m = four_quarters(100 * i, Step::C, 7);  // far above the staff
    m.new_system = true;
    measures.push_back(m);
  }
  const auto pages = engrave_score_pages(part_of(measures), std::string(60, 'T'), {}, unit_width);
  ASSERT_GT(pages.size(), 1u);
  for (const ScorePage& page : pages) {
    ASSERT_FALSE(page.systems.empty());
    const PageSystem& last = page.systems.back();
    if (&page != &pages.back()) {
      // the next page's first system would not have fitted below this one
      EXPECT_LT(last.top_y, 799.89f);
    }
  }
  const auto texts = marks_of(pages[1], PageMark::Kind::Text);
  // Later pages repeat the title, cut to 53 characters and set at 12 instead of 22, and their
  // first system starts at 54 instead of 66.
  EXPECT_EQ(texts[0]->text, std::string(53, 'T'));
  EXPECT_FLOAT_EQ(texts[0]->size, 12);
  EXPECT_FLOAT_EQ(texts[0]->y[0], 38);
  EXPECT_EQ(texts[1]->text, "2");
  EXPECT_FLOAT_EQ(pages[1].systems[0].top_y, 54);
}

TEST(PageLayout, ChordNamesTempoAndTies) {
  score::Measure m = testing::measure(1);
  score::ScoreNote tied = note(1, 2, 2, Step::G, 4);
  tied.tie_start = true;
  m.events.emplace_back(tied);
  score::MeasureDirection tempo;
  tempo.beat_unit = "quarter";
  tempo.per_minute = "120";
  m.directions.push_back(tempo);
  score::Measure next = testing::measure(1);
  score::ScoreNote arriving = note(2, 0, 4, Step::G, 4);
  arriving.tie_stop = true;
  next.events.emplace_back(arriving);
  // Two names share measure 0, position 0, so the second moves to a row 12 lower; Am belongs to
  // the next measure and returns to the upper row.
  const std::vector<ChordLabel> chords{{"Cmaj7", 0, 0}, {"G7", 0, 0}, {"Am", 1, 2}};
  const auto pages = engrave_score_pages(part_of({m, next}), "", chords, unit_width);
  std::vector<std::string> texts;
  for (const PageMark* t : marks_of(pages[0], PageMark::Kind::Text)) texts.push_back(t->text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "120 BPM"), texts.end());
  const auto find = [&](std::string_view s) {
    for (const PageMark* t : marks_of(pages[0], PageMark::Kind::Text)) {
      if (t->text == s) return t;
    }
    // Both returns must have one type for the lambda's return type to be deduced, so the null
    // pointer is cast.
    return static_cast<const PageMark*>(nullptr);
  };
  ASSERT_TRUE(find("Cmaj7") && find("G7") && find("Am"));
  EXPECT_FLOAT_EQ(find("Cmaj7")->y[0], 66 + 10);
  EXPECT_FLOAT_EQ(find("G7")->y[0], 66 + 22);  // the upper row is taken at that x
  EXPECT_FLOAT_EQ(find("Am")->y[0], 66 + 10);
  // A tie out of the first measure and one into the second.
  EXPECT_EQ(marks_of(pages[0], PageMark::Kind::Curve).size(), 2u + 2u);
}

// However many names crowd a measure, none is drawn over another.
TEST(PageLayout, ChordNamesNeverOverlap) {
  const std::vector<ChordLabel> crowded{{"Cmaj7", 0, 0}, {"G7sus4", 0, 1}, {"Am7b5", 0, 2},
                                        {"Fmaj9", 0, 3}, {"Dm7", 0, 4},    {"E7", 0, 6}};
  std::vector<score::Measure> bars;
  // Five measures share one system, which leaves the first only 120 of 432 parts of the width;
  // alone it would get all of it and the names would be less crowded.
  for (int i = 0; i < 5; ++i) bars.push_back(four_quarters(1 + 20 * i));
  // About a real font's average advance.
  const auto width = [](std::string_view text) { return 0.55f * static_cast<float>(text.size()); };
  const auto pages = engrave_score_pages(part_of(bars), "", crowded, width);
  struct Drawn {
    float left, right, y;
  };
  std::vector<Drawn> drawn;
  for (const PageMark* t : marks_of(pages[0], PageMark::Kind::Text)) {
    for (const ChordLabel& c : crowded) {
      if (t->text != c.text) continue;
      drawn.push_back({t->x[0], t->x[0] + t->size * width(t->text), t->y[0]});
      EXPECT_GE(t->size, 4.0f) << t->text;
    }
  }
  // Names may shrink, though not below size 4, and up to two of the six may be left out; those
  // that are drawn must not collide.
  ASSERT_GE(drawn.size(), 4u);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      const bool apart = drawn[i].y != drawn[j].y || drawn[i].right <= drawn[j].left ||
                         drawn[j].right <= drawn[i].left;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

// Beams are the strokes as thick as half a staff space; flags the glyphs U+E240..E247.
std::vector<const PageMark*> beams_of(const ScorePage& page) {
  std::vector<const PageMark*> out;
  for (const PageMark* m : marks_of(page, PageMark::Kind::Line))
    if (std::abs(m->width - 3.0f) < 1e-4f) out.push_back(m);
  return out;
}

std::size_t flags_of(const ScorePage& page) {
  std::size_t n = 0;
  for (const PageMark* m : marks_of(page, PageMark::Kind::Glyph))
    n += m->code >= 0xE240 && m->code <= 0xE247;
  return n;
}

// Eighths and shorter are beamed in the groups the screen beams them in (one staff
// and voice, alike in value, one after another inside a beat); every beamed stem
// ends on its beam, none shorter than a stem of its own.
TEST(PageLayout, EighthsAreBeamedAsOnScreen) {
  struct Case {
    const char* name;
    score::Measure measure;
    std::size_t beams, flags;
  };
  const auto eighths = [](std::uint8_t beats, std::uint8_t beat_type, std::uint32_t count) {
    score::Measure m = testing::measure(2, beats, beat_type);
    const Step steps[] = {Step::C, Step::E, Step::G, Step::E};
    for (std::uint32_t i = 0; i < count; ++i)
      m.events.emplace_back(note(i + 1, i, 1, steps[i % 4], 5));
    return m;
  };
  score::Measure gap = testing::measure(2);
  gap.events.emplace_back(note(1, 0, 1, Step::C, 5));
  gap.events.emplace_back(rest(2, 1, 1));
  gap.events.emplace_back(note(3, 2, 1, Step::D, 5));
  // At 4 divisions this is an eighth and two sixteenths, filling one quarter. The eighth is not
  // joined to the shorter notes and keeps its flag, while the sixteenth pair counts as two beams
  // because strokes are counted, not groups.
  score::Measure mixed = testing::measure(4);
  mixed.events.emplace_back(note(1, 0, 2, Step::C, 5));
  mixed.events.emplace_back(note(2, 2, 1, Step::D, 5));
  mixed.events.emplace_back(note(3, 3, 1, Step::E, 5));
  score::Measure chords = testing::measure(2);
  for (std::uint32_t i = 0; i < 2; ++i) {
    chords.events.emplace_back(note(10 + i, i, 1, Step::A, 4));
    chords.events.emplace_back(note(20 + i, i, 1, Step::C, 5));
    chords.events.emplace_back(note(30 + i, i, 1, Step::E, 5));
  }
  const Case cases[] = {
      {"four eighths in 4/4: one beam a beat", eighths(4, 4, 4), 2, 0},
      {"six eighths in 6/8: two groups of three", eighths(6, 8, 6), 2, 0},
      {"eighth, rest, eighth: flags", std::move(gap), 0, 2},
      {"an eighth and two sixteenths: the sixteenths beamed twice", std::move(mixed), 2, 1},
      {"two chords of eighths", std::move(chords), 1, 0},
  };
  for (const Case& c : cases) {
    const auto pages = engrave_score_pages(part_of({c.measure}), "", {}, unit_width);
    const ScorePage& page = pages.at(0);
    const auto beams = beams_of(page);
    EXPECT_EQ(beams.size(), c.beams) << c.name;
    EXPECT_EQ(flags_of(page), c.flags) << c.name;
    // Stems (0.82 wide) of beamed notes end on a beam's line, at least 18.6 from a head.
    for (const PageMark* stem : marks_of(page, PageMark::Kind::Line)) {
      if (std::abs(stem->width - 0.82f) > 1e-4f) continue;
      const float x = stem->x[0], end = stem->y[1];
      EXPECT_GE(std::abs(end - stem->y[0]), 18.6f - 1e-3f) << c.name;
      // Stays infinite for a stem that no beam spans, and the last check is then skipped, so
      // flagged notes only need the minimum length.
      float nearest = INFINITY;
      for (const PageMark* beam : beams) {
        if (x < beam->x[0] || x > beam->x[1]) continue;
        // The fraction t is the stem's place along the beam. For a beam from (100, 50) to (120,
        // 46) and a stem at 105 it is 0.25, and the beam's height there is 50 - 0.25 * 4 = 49.
        // With doubled beams the smallest distance picks the outer one.
        const float t = (x - beam->x[0]) / (beam->x[1] - beam->x[0]);
        nearest = std::min(nearest, std::abs(beam->y[0] + t * (beam->y[1] - beam->y[0]) - end));
      }
      // A beamed stem ends on the outer beam's edge, half its thickness from its middle.
      if (std::isfinite(nearest)) {
        EXPECT_NEAR(nearest, 1.5f, 1e-3f) << c.name;
      }
    }
  }
}

TEST(PageHelpers, DotsTiesTitlesAndTypes) {
  ScorePage page;
  pdf_dots(page, 10, 20, 2);
  ASSERT_EQ(page.marks.size(), 2u);
  // Dot distances are fractions of a 6 point staff space: the dots stand at x 15.22 and 18.52,
  // raised by 1.32 from y 20.
  EXPECT_FLOAT_EQ(page.marks[0].x[0], 10 + 0.87f * 6);
  EXPECT_FLOAT_EQ(page.marks[1].x[0], 10 + 1.42f * 6);
  EXPECT_FLOAT_EQ(page.marks[1].y[0], 20 - 1.32f);
  // A tie one point long is dropped, so the count stays at 2. One of ten points adds a single
  // curve whose second point lies 28% along, at 10 + 2.8, with a y 4 greater than the given 5.
  pdf_tie(page, 10, 11, 5);
  EXPECT_EQ(page.marks.size(), 2u);
  pdf_tie(page, 10, 20, 5);
  ASSERT_EQ(page.marks.size(), 3u);
  EXPECT_FLOAT_EQ(page.marks[2].x[1], 12.8f);
  EXPECT_FLOAT_EQ(page.marks[2].y[1], 9);

  EXPECT_EQ(page_title(std::string(60, 'a')), std::string(53, 'a'));
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "\u00E9";
  const std::string cut = page_title(wide);
  // The cut counts characters, not bytes: 53 letters of two bytes each. Cutting at 53 bytes would
  // split a letter.
  EXPECT_EQ(cut.size(), 106u);
  EXPECT_EQ(page_title("short"), "short");

  score::Measure m = testing::measure(3);
  const score::ScoreEvent eighth_triplet{note(1, 0, 1, Step::C, 5)};
  const score::ScoreEvent odd{note(2, 0, 5, Step::C, 5)};
  // At 3 divisions a duration of 1 is a third of a quarter, which is named an eighth as in a
  // triplet.
  EXPECT_EQ(note_type_name(m, eighth_triplet, 1).name, "eighth");
  EXPECT_EQ(note_type_name(m, odd, 5).name, "quarter");
  // The third argument decides, not the event's own duration of 5: 9 units at 3 per quarter make
  // three quarters, a dotted half.
  EXPECT_EQ(note_type_name(m, odd, 9).name, "half");
  EXPECT_EQ(note_type_name(m, odd, 9).dots, 1);
}

TEST(RenderScorePdf, NeedsTwoStaves) {
  score::ScoreTimeline score = score::ScoreTimeline::new_timeline(0);
  auto none = render_score_pdf(score, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kTwoStaffScoreRequired);
  score.parts.push_back(part_of({}));
  EXPECT_EQ(render_score_pdf(score, {}).error(), kTwoStaffScoreRequired);
  score::Measure single = four_quarters(1);
  // Only the clef list shrinks while the events stay, so the refusal follows from the clef count.
  single.attributes.clefs.resize(1);
  score.parts[0] = part_of({single});
  EXPECT_EQ(render_score_pdf(score, {}).error(), kTwoStaffScoreRequired);
  score.parts[0] = part_of({four_quarters(1)});
  const auto bytes = render_score_pdf(score, {});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "%PDF-1.7");
}

}  // namespace
}  // namespace engrave
