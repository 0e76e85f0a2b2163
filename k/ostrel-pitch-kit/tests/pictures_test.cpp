// Pictures to look at (written into the build tree): the canvas during a pitch drag,
// with its overlay and label, above the expression lane; every layer at once (grid with
// the spectrum and range, ruler, curves, chips, guides, voices, markers, bars) above
// the pitch-class ribbon; and the empty canvas; in both palettes.

#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/pitch/canvas/expression_lane.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "ostrel/pitch/ribbon/pitch_class_ribbon.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// Builds synthetic takes, runs them through the canvas with scripted pointer input and saves the
// frames as pictures, with a few checks that the intended state is on screen. Each test repeats
// everything for the dark and the light palette with fresh input and view. The view must outlive
// the steps of a pass, since it carries the drag and the scroll state from one frame to the next.
// A picture shows the latest step, so input has to be followed by a step before saving.
TEST(PitchCanvasPictures, PitchDragOverTheLane) {
  for (bool dark : {true, false}) {
    testing::CanvasFrame f{{760.0f, 560.0f}, dark};
    CanvasInput input;
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 6.0;
    input.playhead = 3.4;
    input.scale = {};
    for (int pc : {0, 2, 4, 5, 7, 9, 11}) input.scale.in_scale[pc] = true;
    const float pitches[] = {60, 62, 64, 65, 67, 65, 64, 62};
    // Notes start every 0.65 s and last 0.58 s, leaving gaps of 0.07 s; the last ends at 5.43 s,
    // inside the 6 s total. Every third note is detected half a semitone off its target, the
    // others barely.
    for (int i = 0; i < 8; ++i) {
      CanvasNote n;
      n.id = static_cast<NoteId>(i + 1);
      n.start = 0.3 + i * 0.65;
      n.end = n.start + 0.58;
      n.target_pitch = pitches[i];
      n.detected_pitch = pitches[i] + (i % 3 == 0 ? 0.5f : 0.05f);
      n.level = 0.25f + 0.09f * static_cast<float>(i);
      n.levels = {0.5f, 0.9f, 0.7f, 0.4f};
      n.gain = static_cast<float>(i) - 3.0f;
      input.notes.push_back(n);
    }
    for (int k = 0; k < 600; ++k) {
      const double t = k * 0.01;
      // Clamped because the frames run past the notes at the end: at t = 5.99 the quotient is
      // 8.75, which becomes 8 and is held at 7.
      const int i = std::max(0, std::min(7, static_cast<int>((t - 0.3) / 0.65)));
      input.corrected_frames.push_back(
          {true, pitches[i] + 0.3f * std::sin(static_cast<float>(t) * 28.0f), t});
    }
    input.selection = {3, 4};
    CanvasView view;
    ExpressionLane lane;
    lane.notes = input.notes;
    lane.selection = input.selection;
    lane.playhead = input.playhead;
    CanvasResponse out;
    auto build = [&](ui::Ui& ui) {
      ui::Ui top = ui.child({{0, 0}, {760, 400}}, ui::Layout::top_down());
      // The canvas comes first because the lane takes its visible range from the response of the
      // same frame.
      out = PitchCanvas::show(input, top, view);
      lane.visible_start = out.visible_start;
      lane.visible_span = out.visible_end - out.visible_start;
      ui::Ui bottom = ui.child({{0, 404}, {760, 554}}, ui::Layout::top_down());
      lane.show(bottom);
    };
    for (int i = 0; i < 3; ++i) f.step(build);
    const auto grid = f.h.widget(input.base_id.with("grid"));
    ASSERT_TRUE(grid);
    // Uses the same rectangle, range and row height as the canvas, so the computed point falls on
    // the drawn blob of note 3, which is one of the selected notes.
    const CanvasLayout l = CanvasLayout::over(grid->rect, out.visible_start,
                                              out.visible_end - out.visible_start, view.row_height);
    const ui::Vec2 p = note_blob_rect(input.notes[2], l, std::nullopt, input.scale).rect.center();
    f.h.move_to(p);
    f.step(build);
    f.h.press();
    f.step(build);
    // Four steps of 9 points, 36 upwards in all, with a frame after each so that the canvas sees a
    // continuous drag.
    for (int i = 1; i <= 4; ++i) {
      f.h.move_to(p + ui::Vec2{0.0f, -9.0f * static_cast<float>(i)});
      f.step(build);
    }
    // Checked before saving, while the button is still down, because the release below ends the
    // drag and its preview.
    ASSERT_TRUE(view.drag && view.drag->get<DragPreview::Pitch>());
    f.save(dark ? "pitch-canvas-drag-dark.png" : "pitch-canvas-drag-light.png");
    f.h.release();
    f.step(build);
    EXPECT_FALSE(view.drag);
  }
}

TEST(PitchCanvasPictures, EveryLayerAboveTheRibbon) {
  for (bool dark : {true, false}) {
    testing::CanvasFrame f{{760.0f, 520.0f}, dark};
    CanvasInput input;
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 8.0;
    input.playhead = 2.6;
    input.range = TimeRange{3.1, 4.6};
    input.scale = {};
    for (int pc : {2, 4, 6, 7, 9, 11, 1}) input.scale.in_scale[pc] = true;
    input.scale.tonic = 2;  // D major
    const float pitches[] = {62, 64, 66, 67, 69, 71, 69, 66};
    for (int i = 0; i < 8; ++i) {
      CanvasNote n;
      n.id = static_cast<NoteId>(i + 1);
      n.start = 0.4 + i * 0.9;
      n.end = n.start + (i % 2 == 0 ? 0.8 : 0.6);
      n.target_pitch = pitches[i];
      n.detected_pitch = pitches[i] + (i % 3 == 0 ? 0.4f : 0.08f);
      n.level = 0.35f + 0.07f * static_cast<float>(i);
      n.levels = {0.4f, 0.9f, 0.8f, 0.5f};
      // Only note 3 has a gain and a formant shift. It is also the selected note, and its gain
      // text is looked for below.
      n.gain = i == 2 ? 2.5f : 0.0f;
      n.formant = i == 2 ? -1.5f : 0.0f;
      input.notes.push_back(n);
    }
    for (int k = 0; k < 800; ++k) {
      const double t = k * 0.01;
      const int i = std::max(0, std::min(7, static_cast<int>((t - 0.4) / 0.9)));
      // Each 0.9 s period is voiced for its first 0.82 s, which breaks the curves between notes.
      // The test on 0.35 silences the lead-in: at t = 0.2 fmod gives -0.2, which would pass the
      // second test.
      const bool voiced = t > 0.35 && std::fmod(t - 0.4, 0.9) < 0.82;
      const float wobble = 0.25f * std::sin(static_cast<float>(t) * 30.0f);
      // The detected curve lies 0.3 above the target with the full wobble and the corrected one on
      // the target with 40% of it, so the two can be told apart.
      input.frames.push_back({voiced, pitches[i] + 0.3f + wobble, t});
      input.corrected_frames.push_back({voiced, pitches[i] + 0.4f * wobble, t});
    }
    GuideTrack guide;
    guide.active = true;
    for (int i = 0; i < 8; ++i)
      guide.segments.push_back({0.4 + i * 0.9, 1.1 + i * 0.9, pitches[i] - 12.0f});
    input.guides = {guide};
    // Takes every second note: from note 1 at 62, one voice runs at 66 for 1.5 s and the other at
    // 59 for 0.8 s.
    for (int i = 0; i < 4; ++i) {
      input.voices.push_back({0.4 + i * 1.8, 1.9 + i * 1.8, pitches[2 * i] + 4.0f, 0});
      input.voices.push_back({0.4 + i * 1.8, 1.2 + i * 1.8, pitches[2 * i] - 3.0f, 2});
    }
    input.warp_markers = {{1, 1.3, 1.3}, {2, 4.1, 4.1}};
    SpectrumGrid spectrum;
    spectrum.start = 0.0;
    spectrum.end = 8.0;
    spectrum.frames = 160;
    spectrum.bins = 96;
    spectrum.low_hz = 60.0f;
    spectrum.high_hz = 1200.0f;
    // Values are stored frame by frame, all 96 bins of one frame before the next. A frame is 8 s /
    // 160 = 0.05 s, hence the factor in the note index.
    for (std::uint32_t k = 0; k < spectrum.frames; ++k) {
      const int i = std::max(0, std::min(7, static_cast<int>((k * 0.05 - 0.4) / 0.9)));
      const float f0 = 440.0f * std::exp2((pitches[i] - 69.0f) / 12.0f);
      for (std::uint32_t j = 0; j < spectrum.bins; ++j) {
        // Bins are spaced evenly by 12 Hz, from 60 Hz at bin 0 to 1200 Hz at bin 95.
        const float hz = 60.0f + static_cast<float>(j) / 95.0f * 1140.0f;
        float v = 0.0f;
        // Three harmonics at strengths 1, 1/2 and 1/3. Taking the maximum instead of the sum keeps
        // values at or below 1 where peaks overlap.
        for (int h = 1; h <= 3; ++h)
          v = std::max(v, std::exp(-std::pow((hz - f0 * h) / 14.0f, 2.0f)) / static_cast<float>(h));
        // An accompaniment's drone on A3 and F sharp 3, swelling.
        const float swell = 0.5f + 0.5f * std::sin(static_cast<float>(k) * 0.08f);
        for (float drone : {220.0f, 185.0f})
          v = std::max(v, swell * std::exp(-std::pow((hz - drone) / 10.0f, 2.0f)));
        spectrum.values.push_back(v);
      }
    }
    // The input holds a pointer, so the spectrum has to live as long as the steps below.
    input.spectrum = &spectrum;
    input.selection = {3};
    CanvasView view;
    view.show_guides = true;
    PitchClassRibbon ribbon;
    ribbon.id = ui::Id::from("ribbon");
    ribbon.in_scale = input.scale.in_scale;
    ribbon.tonic = input.scale.tonic;
    ribbon = ribbon.with_height(28.0f);
    auto build = [&](ui::Ui& ui) {
      ui::Ui top = ui.child({{0, 0}, {760, 470}}, ui::Layout::top_down());
      PitchCanvas::show(input, top, view);
      ui::Ui bottom = ui.child({{10, 480}, {750, 515}}, ui::Layout::top_down());
      ribbon.show(bottom);
    };
    for (int i = 0; i < 3; ++i) f.step(build);
    f.h.move_to({300.0f, 200.0f});
    f.step(build);
    // Whole strings are compared, so an octave label such as that of a voice at 63 does not count
    // as the bare name.
    const auto s = f.strings();
    EXPECT_NE(std::find(s.begin(), s.end(), "+2.5dB"), s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), "E\u266D"), s.end());
    f.save(dark ? "pitch-canvas-layers-dark.png" : "pitch-canvas-layers-light.png");

    // The empty canvas gets its own frame and view, so no hover or scroll state from the full one
    // reaches it.
    testing::CanvasFrame e{{600.0f, 320.0f}, dark};
    CanvasInput empty;
    empty.base_id = ui::Id::from("pitch-canvas");
    empty.total = 12.0;
    CanvasView empty_view;
    for (int i = 0; i < 3; ++i)
      e.step([&](ui::Ui& ui) { PitchCanvas::show(empty, ui, empty_view); });
    e.save(dark ? "pitch-canvas-empty-dark.png" : "pitch-canvas-empty-light.png");
  }
}

}  // namespace
}  // namespace ostrel::pitch
