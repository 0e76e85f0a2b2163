// Note blobs: the body's sampling, curve following, vibrato scaling and thickness, the
// blob rectangle, connectors, deviation marks and grips as painted shapes, the key
// column's labels, and a few pixels through the rasterizer.

#include "ostrel/pitch/canvas/note_blob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/pitch/canvas/key_column.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"

namespace ostrel::pitch {
namespace {

// Detected and target pitch start out equal, so no deviation mark appears unless a test sets the
// detected pitch apart.
CanvasNote note(NoteId id, double start, double end, float pitch, float level = 0.6f) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = level;
  return n;
}

// 10 s on 500 points with pitch 60 near the middle of an 800 x 500 frame.
CanvasLayout layout(float row = 22.0f) {
  // Pitch 96 is the centre of the top row, so pitch 60 lies 36.5 rows below the top. Working back
  // from y 253 keeps it there for every row height: at 22 points the top is 253 - 803 = -550.
  const float top = 253.0f - (96.0f - 60.0f + 0.5f) * row;
  return CanvasLayout::over({{0, top}, {578, top + 73.0f * row}}, 0.0, 10.0, row);
}

// The rectangle is centred on y 253, where layout() puts pitch 60. Its width is set apart from the
// times, so a test can vary the sampling without changing the note's length.
NoteBlobInput body(float width, double start = 1.0, double end = 2.0) {
  NoteBlobInput in;
  in.rect = {{100.0f, 240.0f}, {100.0f + width, 266.0f}};
  in.start = start;
  in.end = end;
  in.pitch = 60.0f;
  in.level = 0.6f;
  return in;
}

// The largest vertical distance of the centre line from its resting height; 0 means a straight
// line.
float max_deviation(const NoteBlobShape& s) {
  float d = 0.0f;
  for (const ui::Vec2& p : s.centre) d = std::max(d, std::fabs(p.y - s.base_y));
  return d;
}

TEST(NoteBlobBody, SampleCountFollowsTheWidth) {
  // The counts fit one sample per 4 points, held between 10 and 64: 100 points give 25, 400 would
  // give 100 and stop at 64, and 3 points still get 10.
  struct Case {
    float width;
    std::size_t samples;
  } cases[] = {{40.0f, 10}, {400.0f, 64}, {100.0f, 25}, {3.0f, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(note_blob_shape(layout(), body(c.width)).centre.size(), c.samples) << c.width;
  // Narrower than 8 points it is laid out 8 wide.
  EXPECT_FLOAT_EQ(note_blob_shape(layout(), body(3.0f)).centre.back().x, 108.0f);
}

TEST(NoteBlobBody, CentreFollowsTheVoicedCurveOnly) {
  NoteBlobInput in = body(200.0f);
  // At 64 these frames lie four semitones off the note, so the line would bend visibly if unvoiced
  // frames counted.
  const std::vector<PitchFrame> unvoiced = {{false, 64.0f, 1.2}, {false, 64.0f, 1.5}};
  in.frames = unvoiced;
  EXPECT_FLOAT_EQ(max_deviation(note_blob_shape(layout(), in)), 0.0f);

  // Voiced frames 0.15 s apart: the blob holds the earlier pitch until the next frame.
  const std::vector<PitchFrame> sparse = {{true, 60.0f, 1.0}, {true, 62.0f, 1.15}};
  in.frames = sparse;
  const NoteBlobShape s = note_blob_shape(layout(), in);
  for (std::size_t i = 0; i < s.centre.size(); ++i) {
    // Samples are spread evenly over the note's second. A width of 200 gives 50 of them, about
    // 0.02 s apart, so samples 0 to 7 come before the frame at 1.15 s.
    const double t = 1.0 + static_cast<double>(i) / static_cast<double>(s.centre.size() - 1);
    if (t < 1.15) {
      EXPECT_FLOAT_EQ(s.centre[i].y, s.base_y) << t;
    }
  }
  // 0.1 s apart they are interpolated.
  const std::vector<PitchFrame> dense = {{true, 60.0f, 1.0}, {true, 60.4f, 1.1}};
  in.frames = dense;
  const NoteBlobShape d = note_blob_shape(layout(), in);
  // Sample 3 lies at about 1.06 s, partway from 60 to 60.4. Higher pitch means smaller y, so it is
  // above the base but below the last sample, which comes after the second frame.
  EXPECT_LT(d.centre[3].y, d.base_y);
  EXPECT_GT(d.centre[3].y, d.centre.back().y);
}

TEST(NoteBlobBody, VibratoScalesTheDeviation) {
  // The frames are 0.6 s apart and therefore held: 70 until 1.5 s, then 50. Both are ten semitones
  // off, enough to reach the limit at each vibrato setting.
  const std::vector<PitchFrame> far = {{true, 70.0f, 0.9}, {true, 50.0f, 1.5}, {true, 70.0f, 2.1}};
  const float row = 22.0f;
  // At a row of 22 the limits are 0, 3.465 and 6.93 points: vibrato 0 flattens the curve, and 2
  // doubles the reach of 1.
  struct Case {
    float vibrato, limit;
  } cases[] = {{0.0f, 0.0f}, {1.0f, 0.35f * 0.45f * row}, {2.0f, 0.7f * 0.45f * row}};
  for (const Case& c : cases) {
    NoteBlobInput in = body(200.0f);
    in.frames = far;
    in.vibrato = c.vibrato;
    const float d = max_deviation(note_blob_shape(layout(row), in));
    EXPECT_LE(d, c.limit + 1e-3f) << c.vibrato;
    EXPECT_NEAR(d, c.limit, 1e-3f) << c.vibrato;  // the curve is far enough to reach it
  }
}

TEST(NoteBlobBody, ThinnestBodyKeepsItsFloor) {
  NoteBlobInput in = body(200.0f);
  // Lowest gain, a level of 0.04 and a row of just 12 points together press the body to its
  // smallest, so its floors decide the result.
  in.gain = -24.0f;
  in.level = 0.04f;
  const std::vector<float> full = {1.0f};
  in.levels = full;
  const NoteBlobShape s = note_blob_shape(layout(12.0f), in);
  // The tapered ends are included here: 2.2 points is the least half thickness at any sample.
  for (std::size_t i = 0; i < s.centre.size(); ++i)
    EXPECT_GE(s.lower[i].y - s.centre[i].y, 2.2f - 1e-5f);
  // The untapered middle at full envelope shows the 2.4-point floor of the body.
  const std::size_t mid = s.centre.size() / 2;
  EXPECT_NEAR(s.lower[mid].y - s.centre[mid].y, 2.4f, 1e-4f);
}

TEST(NoteBlobRect, WidthFloorAndHalfHeightByLevelAndGain) {
  const CanvasLayout l = layout();
  // The note lasts 0.01 s, half a point at 50 points per second, and is still given 10 points.
  const BlobRect short_note =
      note_blob_rect(note(1, 1.0, 1.01, 60.0f), l, std::nullopt, ScaleMask::chromatic());
  EXPECT_FLOAT_EQ(short_note.rect.width(), 10.0f);

  for (float row : {22.0f, 44.0f}) {
    CanvasNote quiet = note(2, 1.0, 2.0, 60.0f, 0.0f);
    quiet.gain = -24.0f;
    const CanvasLayout lr = layout(row);
    // Level 0 at the lowest gain does not vanish: the value stops at 0.04, so a silent note keeps
    // a body.
    EXPECT_FLOAT_EQ(level_value(quiet, std::nullopt), 0.04f);
    const float half =
        note_blob_rect(quiet, lr, std::nullopt, ScaleMask::chromatic()).rect.height() / 2;
    // The scaled half height is 4.2 points at a row of 22, where the 7-point floor wins, and 8.5
    // at a row of 44, where it does not. Both sides of the floor are thus covered.
    EXPECT_NEAR(half, std::max(7.0f, 0.19296f * row), 1e-3f) << row;
    CanvasNote loud = note(3, 1.0, 2.0, 60.0f, 1.0f);
    loud.gain = 12.0f;
    // Full level with the highest gain gives 1.55, for a half height of 0.88 rows: 19.4 points at
    // a row of 22.
    EXPECT_FLOAT_EQ(level_value(loud, std::nullopt), 1.55f);
    EXPECT_NEAR(note_blob_rect(loud, lr, std::nullopt, ScaleMask::chromatic()).rect.height() / 2,
                0.88f * row, 1e-4f);
  }

  // A note without a usable pitch is placed on row 60, so NaN never gets into the rectangle.
  CanvasNote lost = note(4, 1.0, 2.0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(note_blob_rect(lost, l, std::nullopt, ScaleMask::chromatic()).rect.center().y,
                  l.y_of(60.0f));
}

TEST(NoteBlobRect, PreviewsMoveNotesOnlyAsTheirKindSays) {
  const CanvasNote n = note(5, 1.0, 2.0, 60.0f);
  // A formant drag changes a value that has no height on the canvas, so the note must stay on its
  // row.
  const std::optional<DragPreview> formant{
      DragPreview{DragPreview::Property{{{5, 0.0f}}, 5, 3.0f, 0.0f, false, PropertyKind::Formant}}};
  EXPECT_FLOAT_EQ(effective_note(n, formant, ScaleMask::chromatic()).pitch, 60.0f);
  const std::optional<DragPreview> fine{
      DragPreview{DragPreview::Property{{{5, 0.0f}}, 5, 37.4f, 0.0f, false, PropertyKind::Fine}}};
  EXPECT_FLOAT_EQ(effective_note(n, fine, ScaleMask::chromatic()).pitch, 60.37f);
}

TEST(DragEntries, IndexedLookupsGiveWhatSearchingTheListGives) {
  // Note 3 listed twice (the first entry counts), 9 listed without a note, 5 not listed.
  std::vector<CanvasNote> notes = {note(1, 0.0, 0.4, 60.0f), note(2, 0.5, 0.9, 61.5f),
                                   note(3, 1.0, 1.4, 63.2f), note(4, 1.5, 1.9, 58.7f),
                                   note(5, 2.0, 2.4, 60.0f)};
  // Gain and fine match the start values in the lists below, as they would at the start of a real
  // drag.
  notes[1].gain = -3.0f;
  notes[2].fine = 20.0f;
  ScaleMask major = ScaleMask::chromatic();
  // Taking out five pitch classes leaves C major, so the snapping drag meets notes that the scale
  // can shift.
  for (int pc : {1, 3, 6, 8, 10}) major.in_scale[static_cast<std::size_t>(pc)] = false;
  DragPreview::Time time;
  // The time drag names note 2 alone, so the other notes also check that both forms leave
  // unrelated notes in place.
  time.note = 2;
  time.new_start = 0.6;
  time.new_end = 1.1;
  const std::vector<NotePitch> pitches = {{4, 58.7f}, {3, 63.2f}, {1, 60.0f}, {3, 70.0f}, {9, 50.0f}};
  const std::vector<NoteValue> values = {{2, -3.0f}, {3, 20.0f}, {3, -80.0f}, {9, 1.0f}};
  // No drag, a snapped and a fine pitch drag, three property drags and a time drag. The loop
  // reports the index in this list when a comparison fails.
  const std::optional<DragPreview> drags[] = {
      std::nullopt,
      DragPreview{DragPreview::Pitch{pitches, 3, 1.3f, 0.0f, true, false}},
      DragPreview{DragPreview::Pitch{pitches, 3, -0.4f, 0.0f, false, true}},
      DragPreview{DragPreview::Property{values, 3, 37.4f, 0.0f, false, PropertyKind::Fine}},
      DragPreview{DragPreview::Property{values, 2, 4.6f, 0.0f, false, PropertyKind::Gain}},
      DragPreview{DragPreview::Property{values, 2, 0.5f, 0.0f, false, PropertyKind::Vibrato}},
      DragPreview{time},
  };
  const CanvasLayout l = layout();
  // Comparing bits is stricter than comparing floats: 0 and -0 differ, and a NaN matches itself
  // when its bits are the same. Both lookups must give identical results, not just close ones.
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (std::size_t d = 0; d < std::size(drags); ++d) {
    // The index is built once for a drag and then serves all the notes, while the other form gets
    // the plain drag for each note.
    const DragEntries indexed(drags[d]);
    for (const CanvasNote& n : notes) {
      // The per-note forms search the lists.
      const EffectiveNote a = effective_note(n, indexed, major);
      const EffectiveNote b = effective_note(n, drags[d], major);
      EXPECT_EQ(a.start, b.start) << d << " " << n.id;
      EXPECT_EQ(a.end, b.end) << d << " " << n.id;
      EXPECT_EQ(bits(a.pitch), bits(b.pitch)) << d << " " << n.id;
      const ui::Rect ra = note_blob_rect(n, l, indexed, major).rect;
      const ui::Rect rb = note_blob_rect(n, l, drags[d], major).rect;
      // The bytes of both rectangles are compared, so all four edges must agree to the last bit.
      EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << d << " " << n.id;
      EXPECT_EQ(bits(level_value(n, indexed)), bits(level_value(n, drags[d]))) << d << " " << n.id;
      for (PropertyKind k : {PropertyKind::Gain, PropertyKind::Fine, PropertyKind::Vibrato}) {
        const std::optional<float> pa = property_preview(n, indexed, k);
        const std::optional<float> pb = property_preview(n, drags[d], k);
        // Whether there is a preview at all is compared first. The values are read when both
        // exist, so a mismatch is reported without reading an empty optional.
        EXPECT_EQ(pa.has_value(), pb.has_value()) << d << " " << n.id;
        if (pa && pb) { EXPECT_EQ(bits(*pa), bits(*pb)) << d << " " << n.id; }
      }
    }
  }
  // The first of two entries counts: note 3 moves from 63.2, not from 70.
  EXPECT_FLOAT_EQ(effective_note(notes[2], DragEntries(drags[2]), major).pitch, 62.8f);
  // 20 + 37.4 = 57.4 cents, rounded to 57. The second entry, which starts at -80, would have given
  // -43.
  EXPECT_FLOAT_EQ(*property_preview(notes[2], DragEntries(drags[3]), PropertyKind::Fine), 57.0f);
}

// The blob pass as painted shapes.
struct Pass {
  testing::CanvasFrame f;
  std::vector<CanvasNote> notes;
  NoteSelection selection;
  std::optional<NoteId> hovered;
  std::optional<DragPreview> drag;
  CanvasLayout l = layout();
  void paint() {
    f.step([&](ui::Ui& ui) {
      // The input points at the rig's own selection and drag, which outlive the frame. It is built
      // anew for each paint and so picks up what a test has changed.
      BlobPassInput in;
      in.notes = notes;
      in.selection = &selection;
      in.hovered = hovered;
      in.drag = &drag;
      paint_note_blobs(ui.painter(), l, true, in);
    });
  }
  // Line kinds are told apart by exact stroke width: 1.3 for connectors, 2.0 for grips and 0.85
  // for the centre line. A change to one of these widths in the painter has to be made in the
  // tests too.
  std::size_t lines_of_width(float w) {
    std::size_t n = 0;
    for (const auto& s : f.shapes_of<ui::LineSegmentShape>()) n += s.stroke.width == w;
    return n;
  }
};

TEST(NoteBlobPass, ConnectsNeighboursThatNearlyTouch) {
  // End and start chosen so that their difference is exactly the gap named.
  struct Case {
    double end, next_start;  // gap
    bool connected;
  } cases[] = {{0.35, 0.70, true},   // 0.35 s
               {0.04, 0.02, true},   // -0.02 s
               {0.35, 0.71, false},  // 0.36 s
               {0.04, 0.01, false},  // -0.03 s
               {1.0, 1.0, true}};
  for (const Case& c : cases) {
    Pass p;
    p.notes = {note(1, 0.0, c.end, 60.0f), note(2, c.next_start, 3.0, 62.0f)};
    p.paint();
    EXPECT_EQ(p.lines_of_width(1.3f), c.connected ? 1u : 0u) << c.end << " " << c.next_start;
  }
  // A note without a neighbour must not get a connector.
  Pass single;
  single.notes = {note(1, 1.0, 2.0, 60.0f)};
  single.paint();
  EXPECT_EQ(single.lines_of_width(1.3f), 0u);
}

TEST(NoteBlobPass, GripsOnlyOnWideEnoughNotes) {
  for (double end : {1.46, 1.5}) {  // 23 and 25 points wide
    Pass p;
    p.notes = {note(1, 1.0, end, 60.0f)};
    // Grips belong to the hovered note, so without this the wide note could not show its two
    // either.
    p.hovered = 1;
    p.paint();
    // Half a second is 25 points and gets a grip line at each end; 0.46 s is 23 points and gets
    // none.
    EXPECT_EQ(p.lines_of_width(2.0f), end > 1.48 ? 2u : 0u) << end;
    EXPECT_EQ(p.lines_of_width(0.85f), 1u);  // the centre line
  }
}

TEST(NoteBlobPass, DeviationMarkWhereTheSungPitchDiffers) {
  // Without a drag one semitone is marked and 0.2 is not, although 0.2 already makes 4.4 points at
  // a row of 22. A NaN detected pitch gives no mark.
  struct Case {
    float detected;
    bool marked;
  } cases[] = {{61.0f, true}, {60.2f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    Pass p;
    p.notes = {note(1, 1.0, 2.0, 60.0f)};
    p.notes[0].detected_pitch = c.detected;
    p.paint();
    EXPECT_EQ(p.f.shapes_of<ui::CircleShape>().size(), c.marked ? 1u : 0u) << c.detected;
  }
  // A pitch drag of 0.2 semitones moves the rows apart by more than 2 points.
  Pass p;
  p.notes = {note(1, 1.0, 2.0, 60.0f)};
  // The detected pitch stays at 60 while the note moves to 60.2. The same 4.4 points that went
  // unmarked at rest now give a mark.
  p.drag = DragPreview{DragPreview::Pitch{{{1, 60.0f}}, 1, 0.2f, 0.0f, false, false}};
  p.paint();
  EXPECT_EQ(p.f.shapes_of<ui::CircleShape>().size(), 1u);
}

TEST(KeyColumn, LabelsDependOnTheRowHeight) {
  ScaleMask scale = ScaleMask::chromatic();
  // The tonic counts semitones from C, so its label appears on G1 to G6 whatever the row height.
  scale.tonic = 7;  // G
  for (float row : {22.0f, 23.0f}) {
    // The frame is tall enough for 73 rows at the larger height, so no label is lost to clipping
    // in either case.
    testing::CanvasFrame f{{200.0f, 73.0f * 23.0f + 20.0f}};
    const CanvasLayout l = CanvasLayout::over({{0, 0}, {578, 73.0f * row}}, 0.0, 10.0, row);
    f.step([&](ui::Ui& ui) {
      // 65 is the hovered pitch, F4. It is neither a C nor the tonic, so at a row of 22 its label
      // can come from the hover alone.
      paint_key_column(ui.painter(), l, f.theme(), scale, 65.0f, std::nullopt);
    });
    const std::vector<std::string> labels = f.strings();
    const bool has_d4 = std::find(labels.begin(), labels.end(), "D4") != labels.end();
    const bool has_f4 = std::find(labels.begin(), labels.end(), "F4") != labels.end();
    const bool has_g4 = std::find(labels.begin(), labels.end(), "G4") != labels.end();
    // D4 is a white key that is neither C, tonic nor hovered, so it shows whether plain white keys
    // get labels: not at 22, but at 23.
    EXPECT_EQ(has_d4, row >= 23.0f) << row;
    EXPECT_TRUE(has_f4) << row;  // hovered
    EXPECT_TRUE(has_g4) << row;  // tonic
    // C1..C7 (7), tonics G1..G6 (6) and the hovered F4; at 23 every white key (43).
    EXPECT_EQ(labels.size(), row >= 23.0f ? 43u : 14u) << row;
  }
}

TEST(PitchCanvasPicture, NotesAndKeysReachThePixels) {
  testing::CanvasFrame f{{640.0f, 420.0f}};
  CanvasInput input;
  input.base_id = ui::Id::from("pitch-canvas");
  input.total = 6.0;
  input.playhead = 2.2;
  const float pitches[] = {60, 62, 64, 65, 67, 65, 64, 62};
  // Each note lasts 0.6 s and the next starts 0.05 s after its end, close enough for the
  // connectors to be in the picture as well.
  for (int i = 0; i < 8; ++i) {
    CanvasNote n = note(static_cast<NoteId>(i + 1), 0.3 + i * 0.65, 0.9 + i * 0.65, pitches[i],
                        0.2f + 0.1f * static_cast<float>(i));
    // Notes 1, 4 and 7 are sung 0.6 semitones off and the others 0.1, which mixes clear and slight
    // deviations.
    n.detected_pitch = pitches[i] + (i % 3 == 0 ? 0.6f : 0.1f);
    n.levels = {0.4f, 0.9f, 0.7f, 0.3f};
    input.notes.push_back(n);
  }
  for (int k = 0; k < 600; ++k) {
    const double t = k * 0.01;
    // Finds the note for time t. Before 0.3 s the quotient is negative and truncates to 0. From
    // 5.5 s on it would be 8, past the end of the array, and is held at 7.
    const int i = std::min(7, static_cast<int>((t - 0.3) / 0.65));
    input.corrected_frames.push_back(
        {true, pitches[std::max(i, 0)] + 0.4f * std::sin(static_cast<float>(t) * 30.0f), t});
  }
  input.selection = {3};
  CanvasView view;
  // The view carries over from frame to frame, so the three frames build on one another and its
  // row height can be read afterwards.
  for (int i = 0; i < 3; ++i) f.step([&](ui::Ui& ui) { PitchCanvas::show(input, ui, view); });
  f.save("pitch-canvas-notes.png");

  const auto grid = f.h.widget(input.base_id.with("grid"));
  ASSERT_TRUE(grid);
  // The layout is rebuilt from the grid's real rectangle and the view's row height, so the probed
  // points follow wherever the canvas put its notes.
  const CanvasLayout l = CanvasLayout::over(grid->rect, 0.0, 6.0, view.row_height);
  const ostrel::testing::FramePixels px = f.probe();
  // Coordinates are truncated to whole pixels and must not be negative, since the conversion to
  // unsigned would then be undefined.
  auto pixel = [&](float x, float y) {
    return px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  };
  // A white key of the dark key column, clear of its label.
  const auto key = pixel(l.key.min.x + 4.0f, l.y_of(60.0f));
  EXPECT_EQ(key, (std::array<std::uint8_t, 4>{212, 217, 228, 255}));
  // The selected note's body: the warm loudness ramp over the dark background.
  const auto blob = pixel(l.x_of(1.75), l.y_of(64.0f) + 4.0f);
  const ui::Color32 bg = f.theme().background;
  EXPECT_NE(blob, (std::array<std::uint8_t, 4>{bg.r, bg.g, bg.b, bg.a}));
  // Warm means that red clearly exceeds blue. The bytes are widened to int for the sum, so adding
  // 40 cannot wrap around.
  EXPECT_GT(blob[0], blob[2] + 40);
}

}  // namespace
}  // namespace ostrel::pitch
